// The tax page of the driver sign-up (step 7): the hosted tax form for United States
// residents (start, restart, verify), the local tax table for everyone else, the terms switch
// and the row with back and "Continue To Company". The view draws the state; it rebuilds the
// tax section when the state changes.
#pragma once

#include "auth/pages/driver_registration/driver_step7_consent_state.h"
#include "shared/appearance/app_view.h"
#include "shared/widgets/velkaro_icons.h"

#include <QPointer>

class QVBoxLayout;
class VelkaroButton;
class VelkaroSurface;
class VelkaroSwitch;
class VelkaroText;

class DriverStep7Consent final : public AppView {
    Q_OBJECT

public:
    DriverStep7Consent(std::function<void()> onNext, std::function<void()> onBack, DriverRegistrationRecord initialData,
                       QWidget *parent = nullptr);
    DriverStep7ConsentState *state() const { return m_state; }

    void _showEmbeddedTaxForm(const QString &address);
    void _showErrorDialog(const QString &message);

private:
    QWidget *_buildStripeTaxSection();
    QWidget *_buildNonUSTaxSection();
    QWidget *_buildCompletionBenefit(VelkaroIcon icon, const QString &title, const QString &subtitle, QWidget *parent);
    QWidget *_buildInfoBullet(const QString &text, QWidget *parent);
    QWidget *_buildConsentItem();
    void showAddressSheet(const QString &address);
    QWidget *urlSheet(const QString &address, const QString &title, const QString &lead, const QString &after,
                      const QString &copiedKey, const QString &copiedText);
    void refresh();

    DriverStep7ConsentState *m_state;
    QVBoxLayout *m_sectionSlot = nullptr;
    QPointer<QWidget> m_section;
    VelkaroSurface *m_consent = nullptr;
    VelkaroSwitch *m_switch = nullptr;
    VelkaroButton *m_continue = nullptr;
    class QGraphicsOpacityEffect *m_continueOpacity = nullptr;
};
