// The sign-in screen: merchant and driver modes, e-mail or user name with password, Google web
// sign-in, the second factor and the password reset in sheets.
#pragma once

#include "auth/pages/login_page_state.h"
#include "shared/appearance/app_view.h"

#include <QPointer>

class QLabel;
class QVBoxLayout;
class QSpacerItem;
class VelkaroButton;
class VelkaroSlider;
class VelkaroTap;
class VelkaroText;
class VelkaroTextField;

class LoginPage final : public AppView {
    Q_OBJECT

public:
    explicit LoginPage(QWidget *parent = nullptr);
    LoginPageState *state() const { return m_state; }
    // The sheet on screen (its content), or nullptr.
    QWidget *openSheet() const { return m_sheet; }

protected:
    void retranslate() override;
    void appearanceChanged() override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    // The texts and the logo of the merchant or driver mode.
    void showMode();
    void syncSheet();
    void updateLogo();
    void openHome(bool driverHome);

    LoginPageState *m_state;
    QWidget *m_column;
    QSpacerItem *m_topGap;
    QLabel *m_logo;
    QWidget *m_modeBox;
    VelkaroSlider *m_mode = nullptr;
    int m_shownMode = 0;
    VelkaroText *m_title;
    VelkaroText *m_subtitle;
    VelkaroTextField *m_identifier;
    VelkaroTextField *m_password;
    VelkaroText *m_forgotText;
    VelkaroButton *m_signIn;
    VelkaroText *m_orText;
    VelkaroTap *m_google;
    VelkaroText *m_googleText;
    VelkaroTap *m_cancelWebSignIn;
    VelkaroText *m_cancelWebText;
    VelkaroText *m_prompt;
    VelkaroButton *m_bottom;

    QPointer<QWidget> m_sheet;
    LoginPageState::Sheet m_sheetKind = LoginPageState::Sheet::None;
    quint64 m_sheetId = 0;
    bool m_argumentsRead = false;
};
