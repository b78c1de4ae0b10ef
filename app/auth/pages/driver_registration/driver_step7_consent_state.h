// The state of the tax page (step 7). For a United States resident: the hosted tax form's
// session (start and restart), opening the form's address (https only, or the loopback
// development server) and the completion check that the driver asks for; for everyone else the
// local tax table of the country. Both must accept the terms. Validity is derived each time
// from the form status and the terms. Starting a form and checking it have busy flags of their
// own, and every request carries a generation: an answer to an older session, or one that
// arrives after the page has gone, changes nothing, writes nothing and shows nothing.
// Continue writes the tax keys into the record and calls `onNext`.
#pragma once

#include "auth/pages/driver_registration/driver_registration_record.h"
#include "auth/pages/driver_registration/driver_tax_rules.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class DriverStep7ConsentState final : public QObject {
    Q_OBJECT

public:
    enum class Banner { Success, Error, Warning, Info };
    enum class TaxSection { NotStarted, InProgress, Complete };

    DriverStep7ConsentState(std::function<void()> onNext, std::function<void()> onBack,
                            DriverRegistrationRecord initialData, QObject *parent = nullptr);

    std::function<void()> onNext;
    std::function<void()> onBack;
    DriverRegistrationRecord initialData;

    bool _isCreatingSession = false;
    bool _isVerifying = false;
    std::optional<QString> _stripeAccountId;
    QString _taxFormStatus = QStringLiteral("pending");
    std::optional<QString> _taxFormUrl;
    bool _agreeTerms = false;

    bool _isUSCountry() const;
    // The record's country, "Unknown" when it has none.
    QString _selectedCountry() const;
    const DriverCountryTaxInfo &_countryTaxInfo() const;
    QString _getCountryCurrency() const;
    // US: the form completed and the terms accepted; elsewhere the terms alone.
    bool isValid() const;
    TaxSection taxSection() const;

    void setAgreeTerms(bool agreed);
    void toggleAgreeTerms() { setAgreeTerms(!_agreeTerms); }
    void _validateForm();

    QCoro::Task<void> _createStripeTaxSession();
    QCoro::Task<void> _openStripeTaxForm(QString address);
    QCoro::Task<void> _verifyTaxFormCompletion();
    void _proceedToVerification();
    // The legal page for drivers at `fragment` ("rovento_terms", "rovento_privacy").
    void openLegalPage(const QString &fragment);

signals:
    void changed();
    void bannerShown(DriverStep7ConsentState::Banner kind, const QString &text);
    // The address to copy by hand (the browser could not take it).
    void manualSheetRequested(const QString &address);
    // The address could not even be read as one: shown to copy, as is.
    void addressSheetRequested(const QString &address);
    void errorSheetRequested(const QString &message);

private:
    void _loadInitialData();

    quint64 m_sessionGeneration = 0;
};
