// The driver's account and security sheet, opened by the account page's "Account Settings"
// row: biometric sign-in, the second factor, the password, the login history, the waiting-time
// charges, the AI order suggestions and the account's deletion. The state
// (`AccountSettingsModalState`) holds everything it loads and sends; the sheet draws it and
// opens the smaller sheets on top of itself (driver_security_sheets.cpp).
#pragma once

#include "modules/rovento/account/driver_account_settings_state.h"
#include "shared/navigation/route_result.h"

#include <QJsonObject>
#include <QWidget>

#include <optional>

class RoventoAccountPage;
class VelkaroListTile;
class VelkaroSwitch;
class VelkaroText;
class VelkaroIconView;

class AccountSettingsModal final : public QWidget {
    Q_OBJECT

public:
    AccountSettingsModal(bool isLight, std::optional<QJsonObject> userData,
                         AccountSettingsModalState::SaveAction onSave, QWidget *parent = nullptr);

    // `_showSettingsModal`: the sheet over the page, with the page's large-sheet convention.
    static RouteFuture _showSettingsModal(RoventoAccountPage &page, bool isLight);

    AccountSettingsModalState *state() const { return m_state; }
    bool isLight() const { return m_isLight; }

    // The rows' actions (the smaller sheets open on this sheet; none waits for them).
    void _show2FAModal();
    QCoro::Task<void> _handle2FAToggle();
    void _showChangePasswordModal();
    void _showLoginHistoryModal();
    void _showFreeWaitingTimeSelector();
    void _showWaitingRateSelector();
    void _showAiRadiusSelector();
    void _showDeleteAccountConfirmation();

private:
    void refresh();
    void showNotice(NotificationType type, const QString &message, const QString &title);

    bool m_isLight;
    AccountSettingsModalState *m_state;
    VelkaroListTile *m_biometricRow;
    VelkaroSwitch *m_biometricSwitch;
    VelkaroIconView *m_biometricBlocked;
    VelkaroListTile *m_twoFactorRow;
    VelkaroListTile *m_freeTimeRow;
    VelkaroListTile *m_rateRow;
    VelkaroText *m_waitingNote;
    VelkaroListTile *m_suggestionsRow;
    VelkaroListTile *m_radiusRow;
};
