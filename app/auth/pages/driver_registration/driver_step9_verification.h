// The review, signature and submission page of the driver sign-up (step 9): the two agreement
// cards with their legal texts, the signature in capitals checked against the registered name,
// the date and time of signing, and Submit. The state (driver_step9_verification_state.h) checks
// and submits; this view shows, keeps the loading sheet's handle and, once the registration is
// taken, replaces the wizard's route with the e-mail verification page on the same record.
#pragma once

#include "auth/pages/driver_registration/driver_registration_record.h"
#include "auth/pages/driver_registration/driver_step9_verification_state.h"
#include "shared/appearance/app_view.h"

#include <QPointer>
#include <functional>

class DriverStepCard;
class VelkaroSwitch;
class VelkaroTextField;

class DriverStep9Verification final : public AppView {
    Q_OBJECT

public:
    DriverStep9Verification(DriverRegistrationRecord record, std::function<void()> back, QWidget *parent = nullptr);

    DriverRegistrationRecord initialData;
    std::function<void()> onBack;

    DriverStep9VerificationState *state() const { return m_state; }
    VelkaroTextField *signatureField() const { return m_signature; }
    // The open loading sheet's content, or nullptr.
    QWidget *loadingSheet() const { return m_loadingSheet; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_buildAgreementCard(const QString &name, const QString &title, const QString &sentence, bool terms);
    QWidget *_buildNameReferenceCard();
    QWidget *_buildModernTextField();
    QWidget *_buildDateTimeCard();
    QWidget *_buildLegalNotice();
    void openLoadingSheet();
    void closeLoadingSheet();
    void showVerificationPage();
    void refresh();

    DriverStep9VerificationState *m_state;
    VelkaroTextField *m_signature = nullptr;
    DriverStepCard *m_signatureCard = nullptr;
    DriverStepCard *m_termsCard = nullptr;
    DriverStepCard *m_privacyCard = nullptr;
    DriverStepCard *m_termsRow = nullptr;
    DriverStepCard *m_privacyRow = nullptr;
    VelkaroSwitch *m_termsSwitch = nullptr;
    VelkaroSwitch *m_privacySwitch = nullptr;
    QPointer<QWidget> m_loadingSheet;
};
