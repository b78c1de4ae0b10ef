// The state of the review, signature and submission step: the two agreements, the typed
// signature checked against the registered name, the date and time of signing (taken once when
// the page is made), and the submission of the whole record. A failed check marks its cards and
// sends nothing; a refused or failed submission shows why and keeps everything entered. The
// posted copy carries the birthdate as year-month-day; the record keeps month/day/year. The
// record, which holds the password, is never printed.
#pragma once

#include "auth/pages/driver_registration/driver_registration_record.h"
#include "shared/widgets/text_input_formatter.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

// Whatever is typed shows in capitals at once; the caret stays where the edit left it.
class UpperCaseTextFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;
};

class DriverStep9VerificationState final : public QObject {
    Q_OBJECT

public:
    explicit DriverStep9VerificationState(DriverRegistrationRecord record, QObject *parent = nullptr);

    QString _signature;
    bool _termsAgreed = false;
    bool _privacyAgreed = false;
    QString _currentDateTime;   // "MMMM dd, yyyy - HH:mm:ss"
    QString _currentDate;       // "MMMM dd, yyyy"
    QString _currentTime;       // "HH:mm:ss"
    bool _signatureError = false;
    bool _termsError = false;
    bool _privacyError = false;
    bool _isSubmitting = false;

    // The registered name in capitals; the name card is hidden when it is empty.
    QString expectedName() const;
    void setSignature(const QString &text) { _signature = text; }
    void toggleTerms();
    void togglePrivacy();

    QCoro::Task<void> _validateAndContinue();
    QCoro::Task<void> _submitRegistration();

    const DriverRegistrationRecord &record() const { return m_record; }

signals:
    void changed();
    void errorShown(const QString &text);
    // The loading sheet: opened when the submission starts, closed when its answer is in.
    void loadingSheetRequested();
    void loadingSheetCloseRequested();
    // The registration was taken: the wizard's route becomes the e-mail verification page.
    void submitted();

private:
    void _updateDateTime();
    void _loadInitialData();

    DriverRegistrationRecord m_record;
};
