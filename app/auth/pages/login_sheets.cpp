/*
 * Builds the content of the one sheet that the sign-in screen is to show. buildLoginSheet picks a
 * builder by the Sheet value; the builder reads the page state once for its texts and returns a
 * filled AuthSheetFrame. Typed text goes back to the state's coroutines through the button and
 * submit callbacks, and the `changed` signal then brings the busy buttons up to date. Callbacks
 * that call the state hold it through a QPointer, so a click after its destruction does nothing.
 * In each frame finish() comes last, after the buttons are added.
 */
#include "auth/pages/login_sheets.h"

#include "auth/auth_widgets.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text_field.h"

#include <QPointer>

using Sheet = LoginPageState::Sheet;

namespace {

using AccentColors::systemGreen;

// Keeps `button` showing the loading state while `busy` answers true.
void followBusy(VelkaroButton *button, LoginPageState *state, std::function<bool()> busy)
{
    // The button is also the connection's context object below, so the connection ends with the
    // button and this plain pointer is not used after that.
    const auto update = [button, busy] { button->setLoading(busy()); };
    QObject::connect(state, &LoginPageState::changed, button, update);
    // The signal reports later changes only, so the first state is set by hand.
    update();
}

// Makes the eight-character number field of both second-factor sheets. It has no parent yet; the
// caller gives it to a frame. `onSubmitted` gets the field's text, so submitting from the keyboard
// can do the same as the sheet's button.
VelkaroTextField *codeField(bool focused, std::function<void(const QString &)> onSubmitted)
{
    VelkaroTextField::Options options;
    options.hint = QStringLiteral("00000000");
    options.keyboardType = VelkaroTextField::KeyboardType::Number;
    options.maxLength = 8;
    options.counterText = QString();
    options.textAlign = Qt::AlignHCenter;
    options.autofocus = focused;
    options.onSubmitted = std::move(onSubmitted);
    auto *field = new VelkaroTextField(std::move(options));
    field->setObjectName(QStringLiteral("codeField"));
    return field;
}

// The sheet's "Cancel" text button: closes the sheet through the page state.
void addCancelButton(AuthSheetFrame *frame, QPointer<LoginPageState> state)
{
    // Only tells the state; the sheet is not closed from here, so `_sheet` and the screen change
    // together through the state.
    auto *cancel = frame->addButton(localizedText(u"cancel", QStringLiteral("Cancel")),
                                    [state] {
                                        if (state)
                                            state->sheetClosed();
                                    },
                                    true, 12);
    cancel->setObjectName(QStringLiteral("cancelButton"));
}

AuthSheetFrame *successSheet(LoginPageState *state)
{
    auto *frame = new AuthSheetFrame(VelkaroIcons::checkCircle, localizedText(u"success", QStringLiteral("Success")));
    auto *message = frame->addSubtitle(state->_successMessage);
    message->setObjectName(QStringLiteral("successMessage"));
    // Closes the bottom sheet directly, without a call to the state, so this callback needs no
    // guard; the button lives inside the frame it captures.
    auto *ok = frame->addButton(localizedText(u"ok", QStringLiteral("OK")), [frame] { VelkaroBottomSheet::close(frame); }, false, 24);
    ok->setBackgroundColor(systemGreen);
    frame->finish();
    return frame;
}

AuthSheetFrame *secondFactorSheet(LoginPageState *state)
{
    // Read once for this opening. A change from the static to the mailed code needs a newly built
    // sheet, because the subtitle and the Resend button are not touched by `changed`.
    const bool staticStep = state->_isStaticCodeStep;
    auto *frame = new AuthSheetFrame(AuthIcons::enhancedEncryption,
                                     localizedText(u"twoFactorAuthentication", QStringLiteral("Two-Factor Authentication")));
    frame->addSubtitle(staticStep ? localizedText(u"pleaseEnter8DigitAuthCode", QStringLiteral("Please enter your 8-digit authentication code"))
                                  : localizedText(u"verificationCodeDescription",
                                       QStringLiteral("An 8-digit verification code has been sent to your email")));
    QPointer<LoginPageState> guard(state);
    // Shared by the field's submit and the Verify button, so both send the code the same way. The
    // QCoro task starts at once and runs on although the returned Task is dropped.
    const auto verify = [guard](const QString &text) {
        if (guard)
            guard->_verifySecondFactor(text);
    };
    auto *field = codeField(true, verify);
    frame->addContent(field);
    auto *verifyButton = frame->addButton(localizedText(u"verifyCode", QStringLiteral("Verify Code")),
                                          [verify, field] { verify(field->text()); }, false, 24);
    verifyButton->setObjectName(QStringLiteral("verifyButton"));
    // Follows `_isLoading` and not `_sheetBusy`: this request belongs to the sign-in, while
    // `_sheetBusy` belongs to the reset sheets. The plain `state` pointer is enough here, since
    // the function runs now or from the state's own signal.
    followBusy(verifyButton, state, [state] { return state->_isLoading; });
    if (!staticStep) {
        auto *resend = frame->addButton(localizedText(u"resendEmail", QStringLiteral("Resend email")),
                                        [guard] {
                                            if (guard)
                                                guard->_resendSecondFactorEmail();
                                        },
                                        true, 12);
        resend->setObjectName(QStringLiteral("resendButton"));
    }
    addCancelButton(frame, guard);
    frame->finish();
    return frame;
}

// The driver side's variant: its code goes to `_verifyBeforeLogin`, there is no Resend, and the
// subtitle does not depend on the step.
AuthSheetFrame *beforeLoginSheet(LoginPageState *state)
{
    auto *frame = new AuthSheetFrame(AuthIcons::enhancedEncryption,
                                     localizedText(u"twoFactorAuthentication", QStringLiteral("Two-Factor Authentication")));
    frame->addSubtitle(localizedText(u"pleaseEnter2faCodeToContinue", QStringLiteral("Please enter your 2FA code to continue")));
    QPointer<LoginPageState> guard(state);
    const auto verify = [guard](const QString &text) {
        if (guard)
            guard->_verifyBeforeLogin(text);
    };
    // Passes false, so this field does not take the focus when the sheet opens, unlike the one in
    // secondFactorSheet.
    auto *field = codeField(false, verify);
    frame->addContent(field);
    auto *verifyButton = frame->addButton(localizedText(u"verifyLogin", QStringLiteral("Verify & Login")),
                                          [verify, field] { verify(field->text()); }, false, 24);
    verifyButton->setObjectName(QStringLiteral("verifyButton"));
    verifyButton->setBackgroundColor(systemGreen);
    addCancelButton(frame, guard);
    frame->finish();
    return frame;
}

// The frame of the three reset sheets, with its primary button busy while the sheet's request runs.
AuthSheetFrame *resetSheet(LoginPageState *state, VelkaroIcon icon, const QString &title, const QString &subtitle,
                           qreal subtitleOpacity, const QList<QWidget *> &fields, const QString &primary,
                           std::function<void()> onPrimary, std::function<QString(bool busy)> busyLabel = {})
{
    auto *frame = new AuthSheetFrame(icon, title);
    frame->addSubtitle(subtitle, subtitleOpacity);
    // The first field gets a gap of 24 and each further one 16; the two password fields thus get
    // 24 and 16.
    int gap = 24;
    for (QWidget *field : fields) {
        frame->addContent(field, gap);
        gap = 16;
    }
    auto *button = frame->addButton(primary, std::move(onPrimary), false, 24);
    button->setObjectName(QStringLiteral("primaryButton"));
    // Shows the running request in one of two ways: with a `busyLabel` the button's text changes,
    // without one the button shows its loading state. Disabling it in both cases keeps a second
    // click from sending the request again.
    const auto update = [button, state, busyLabel, primary] {
        if (busyLabel)
            button->setLabel(busyLabel(state->_sheetBusy));
        else
            button->setLoading(state->_sheetBusy);
        // While busy the button has no action.
        button->setEnabled(!state->_sheetBusy);
    };
    QObject::connect(state, &LoginPageState::changed, button, update);
    update();
    QPointer<LoginPageState> guard(state);
    addCancelButton(frame, guard);
    frame->finish();
    return frame;
}

// Sheet 1 of the reset, and the one that passes a `busyLabel`: its button reads "Sending..." while
// the request runs.
AuthSheetFrame *forgotPasswordSheet(LoginPageState *state)
{
    VelkaroTextField::Options options;
    options.hint = localizedText(u"yourEmailCom", QStringLiteral("Your Email Com"));
    options.prefixIcon = VelkaroIcons::email;
    options.keyboardType = VelkaroTextField::KeyboardType::EmailAddress;
    // The callback below captures this as a plain pointer; field and button sit in the same frame.
    auto *email = new VelkaroTextField(std::move(options));
    email->setObjectName(QStringLiteral("emailField"));
    QPointer<LoginPageState> guard(state);
    // Both labels are looked up here and copied into the lambda, which then switches between them
    // at each `changed`.
    const QString send = localizedText(u"sendResetLink", QStringLiteral("Send Reset Code"));
    const QString sending = localizedText(u"sending", QStringLiteral("Sending..."));
    return resetSheet(state, AuthIcons::lockReset, localizedText(u"forgotPassword", QStringLiteral("Forgot Password?")),
                      localizedText(u"enterEmailToResetPassword",
                         QStringLiteral("Enter your email address and we'll send you a code to reset your password")),
                      0.7, {email}, send,
                      [guard, email] {
                          if (guard)
                              guard->_sendResetCode(email->text());
                      },
                      [send, sending](bool busy) { return busy ? sending : send; });
}

// Needs `_resetEmail` to be set before the sheet is built, as the subtitle takes the address now
// and does not follow later changes.
AuthSheetFrame *verifyResetCodeSheet(LoginPageState *state)
{
    auto *code = VelkaroTextField::code();
    code->setObjectName(QStringLiteral("codeField"));
    QPointer<LoginPageState> guard(state);
    return resetSheet(state, AuthIcons::shieldCheck, localizedText(u"verifyCode", QStringLiteral("Verify Code")),
                      localizedText(u"enter8DigitCodeSentTo", QStringLiteral("Enter the 8-digit code sent to")) + u' ' + state->_resetEmail,
                      0.6, {code}, localizedText(u"verifyCode", QStringLiteral("Verify Code")), [guard, code] {
                          if (guard)
                              guard->_verifyResetCode(code->text());
                      });
}

// Both texts go to `_resetPassword` as typed; the sheet does not compare them, so a mismatch has
// to be handled there.
AuthSheetFrame *newPasswordSheet(LoginPageState *state)
{
    auto *first = VelkaroTextField::password(localizedText(u"newPassword", QStringLiteral("New Password")), AuthIcons::lockOutline);
    first->setObjectName(QStringLiteral("newPasswordField"));
    auto *second = VelkaroTextField::password(localizedText(u"confirmNewPassword", QStringLiteral("Confirm new password")),
                                              AuthIcons::lockOutline);
    second->setObjectName(QStringLiteral("confirmPasswordField"));
    QPointer<LoginPageState> guard(state);
    return resetSheet(state, AuthIcons::lockReset, localizedText(u"newPassword", QStringLiteral("New Password")),
                      localizedText(u"enterYourNewPassword", QStringLiteral("Enter your new password")), 0.7, {first, second},
                      localizedText(u"resetPassword", QStringLiteral("Reset Password")), [guard, first, second] {
                          if (guard)
                              guard->_resetPassword(first->text(), second->text());
                      });
}

} // namespace

// Makes new widgets at each call. The content has no parent when it is returned, so the caller has
// to pass it on to the bottom sheet or delete it.
LoginSheet buildLoginSheet(Sheet sheet, LoginPageState *state)
{
    LoginSheet built;
    // Sheets that hold a code or a new password stay until their own buttons close them.
    built.options.isDismissible = sheet == Sheet::Success || sheet == Sheet::ForgotPassword;
    switch (sheet) {
    case Sheet::None:
        // Leaves before the object name is set below, which needs a content. The result has a null
        // content and default options.
        return {};
    case Sheet::Success:
        built.content = successSheet(state);
        break;
    case Sheet::SecondFactor:
        built.content = secondFactorSheet(state);
        break;
    case Sheet::SecondFactorBeforeLogin:
        built.content = beforeLoginSheet(state);
        break;
    case Sheet::ForgotPassword:
        built.content = forgotPasswordSheet(state);
        break;
    case Sheet::VerifyResetCode:
        built.content = verifyResetCodeSheet(state);
        break;
    case Sheet::NewPassword:
        built.content = newPasswordSheet(state);
        break;
    }
    // Indexed by the enum's value, so the order must match Sheet: ForgotPassword is 4 and gives
    // "forgotPasswordSheet". A new enumerator needs its name at the same position. The empty entry
    // fills the place of None, which has already returned.
    static const char *const names[] = {"", "successSheet", "secondFactorSheet", "beforeLoginSheet",
                                        "forgotPasswordSheet", "verifyResetCodeSheet", "newPasswordSheet"};
    built.content->setObjectName(QLatin1String(names[int(sheet)]));
    return built;
}
