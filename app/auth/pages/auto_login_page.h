// The first screen with a stored session: a spinner while the automatic login checks, then the
// shell, the re-authentication sheet or the sign-in screen.
#pragma once

#include "auth/pages/auto_login_page_state.h"
#include "shared/appearance/app_view.h"

#include <QPointer>

class AutoLoginPage final : public AppView {
    Q_OBJECT

public:
    explicit AutoLoginPage(QWidget *parent = nullptr);
    AutoLoginPageState *state() const { return m_state; }
    // The re-authentication sheet on screen, or nullptr.
    QWidget *sheet() const { return m_sheet; }

protected:
    void appearanceChanged() override;

private:
    void showSheet(AutoLoginModalState *modal);

    AutoLoginPageState *m_state;
    QPointer<QWidget> m_sheet;
};
