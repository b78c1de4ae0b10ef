// The two-factor set-up sheet: the 8-digit code the login asks for, to type, generate and save.
//
// With the second factor on it opens as "Change 2FA Code" with the code kept on this device
// filled in, masked until the eye reveals it; with it off it opens empty as "Enable
// Two-Factor Authentication". The refresh button fills in a random code (shown, so it can be
// noted down); Save stores exactly 8 digits through the second-factor service and closes the
// sheet with true. Closed any other way (its close button, Esc, a click outside) the result
// is none, so callers tell a save from a cancel:
//
//     const QVariant saved = co_await TwoFactorSetupBottomSheet::show(this, enabled);
//     if (!guard) co_return;
//     reloadSettings();   // whatever happened; `saved.toBool()` says whether a code was saved
#pragma once

#include "shared/appearance/app_view.h"
#include "shared/navigation/route_result.h"
#include "shared/widgets/two_factor_setup_state.h"

#include <QCoroTask>
#include <QPointer>

class VelkaroButton;
class VelkaroText;
class VelkaroTextField;

class TwoFactorSetupBottomSheet : public AppView {
    Q_OBJECT

public:
    static RouteFuture show(const QWidget *context, bool twoFactorEnabled,
                            TwoFactorSetupState::Service service = TwoFactorSetupState::defaultService());

    TwoFactorSetupBottomSheet(bool twoFactorEnabled, TwoFactorSetupState::Service service,
                              const QWidget *caller = nullptr, QWidget *parent = nullptr);

    TwoFactorSetupState *state() const { return m_state; }
    VelkaroTextField *codeField() const { return m_field; }

protected:
    void retranslate() override;

private:
    void followState();
    QCoro::Task<void> _save();

    TwoFactorSetupState *m_state;
    QPointer<const QWidget> m_caller;   // where the success banner goes once this sheet has closed
    VelkaroText *m_title;
    VelkaroTextField *m_field;
    VelkaroButton *m_reveal;
    VelkaroButton *m_generate;
    VelkaroButton *m_save;
};
