// The state of the carrier and company step: whether the applicant drives alone or for a
// company, the company's carrier numbers, legal structure, names, address, e-mail and phone,
// and the nine marks of the fields that must be filled. It restores everything from the record
// when it is made; Continue checks (company drivers only), writes its fifteen keys and moves on.
// A failed check marks the failing fields and writes nothing. The page talks to no server.
#pragma once

#include "auth/pages/driver_registration/driver_registration_record.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class DriverStep8CompanyState final : public QObject {
    Q_OBJECT

public:
    // The ten text fields, in page order.
    enum Field { Usdot, Mc, CompanyName, DbaName, Street, StreetNumber, City, Zip, CompanyEmail, CompanyPhone };
    static constexpr int fieldCount = 10;

    DriverStep8CompanyState(DriverRegistrationRecord record, std::function<void()> onNext, QObject *parent = nullptr);

    bool _isSingleDriver = false;
    QString _companyCountry = QStringLiteral("United States");
    QString _companyState = QStringLiteral("California");
    QString _legalStructure = QStringLiteral("LLC");
    QString _phoneCountryCode = QStringLiteral("+1");

    QString text(Field field) const { return m_texts[field]; }
    void setText(Field field, const QString &text);
    // The DBA name has no mark.
    bool hasError(Field field) const { return m_errors[field]; }

    void setSingleDriver(bool single);
    // The pickers' choices. A new company country brings its state, structure and dial code;
    // a dial code empties the phone (`phoneCleared`).
    void chooseCountry(const QString &country);
    void chooseState(const QString &state);
    void chooseLegalStructure(const QString &structure);
    void chooseDialCode(const QString &code);

    // The language changed (and once after opening): a structure that is no entry of the
    // country's list in this language becomes the country's default.
    void didChangeDependencies();
    void _validateAndContinue();

    bool _isUSCountry() const;
    QString _personalCountry() const;
    QStringList _statesList() const;
    QStringList _legalStructures() const;
    QString _getStateLabel(const QString &country) const;
    QString _getDefaultPhoneCode(const QString &country) const;
    QString _getDefaultState(const QString &country) const;
    QString _getDefaultLegalStructure(const QString &country) const;

    QString subtitle() const;
    QString usdotHint() const;
    // "+1" formats as "(555) 123-4567"; every other code, the empty one too, as "1234 5678901".
    bool usesUsPhoneFormat() const { return _phoneCountryCode == QLatin1String("+1"); }
    QString phoneHint() const;

    const DriverRegistrationRecord &record() const { return m_record; }

signals:
    void changed();
    void phoneCleared();

private:
    void _loadInitialData();
    void clearErrors();

    DriverRegistrationRecord m_record;
    std::function<void()> m_onNext;
    std::array<QString, fieldCount> m_texts;
    std::array<bool, fieldCount> m_errors{};
};
