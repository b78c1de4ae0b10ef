// The page that ends the driver sign-up: the success circle with its check mark over falling
// confetti, the eight boxes of the e-mailed code, verify and resend, and "Return to Login". The
// state (driver_step10_success_state.h) does the requests and the sign-in; this view draws.
#pragma once

#include "auth/pages/driver_registration/driver_registration_record.h"
#include "auth/pages/driver_registration/driver_step10_success_state.h"
#include "shared/appearance/app_view.h"
#include "shared/widgets/velkaro_icons.h"

#include <QList>

class RegisterCodeBox;
class VelkaroButton;
class QVariantAnimation;

class DriverStep10Success final : public AppView {
    Q_OBJECT

public:
    explicit DriverStep10Success(DriverRegistrationRecord record, QWidget *parent = nullptr);
    ~DriverStep10Success() override;

    DriverRegistrationRecord initialData;
    DriverStep10SuccessState *state() const { return m_state; }
    RegisterCodeBox *codeBox(int box) const { return m_boxes.at(box); }
    // The progress of the three animations (check mark, circle, confetti).
    qreal checkProgress() const;
    qreal confettiProgress() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_buildOtpBox(int box);
    QWidget *_buildInfoCard(const QString &description, VelkaroIcon icon, const QString &title);
    void refresh();

    DriverStep10SuccessState *m_state;
    QList<RegisterCodeBox *> m_boxes;
    QWidget *m_circle = nullptr;
    QWidget *m_codeRow = nullptr;
    VelkaroButton *m_verify = nullptr;
    VelkaroButton *m_resend = nullptr;
    QWidget *m_verifySpinner = nullptr;
    QWidget *m_resendSpinner = nullptr;
    QVariantAnimation *m_check;
    QVariantAnimation *m_scale;
    QVariantAnimation *m_confetti;
};
