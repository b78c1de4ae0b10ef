/*
 * Builds the re-authentication sheet and keeps its sub-sheet matched to what the shared modal
 * state asks for. Taps on the options call the state rather than open a panel themselves; when the
 * state emits `changed`, `syncSheet` compares the wanted sub-sheet with the one on screen, then
 * closes, swaps or opens it. A sub-sheet the user closes is reported back through `sheetClosed`,
 * so the two sides stay in step. The code and password fields write straight into the state, which
 * then does the checking when a confirm button is pressed.
 */
#include "auth/pages/auto_login_sheet.h"

#include "auth/auth_widgets.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using ModalSheet = AutoLoginModalState::Sheet;

namespace {

using AccentColors::systemGreen;
using AccentColors::systemBlue;

// Each sub-sheet's buttons: Cancel closes it, the primary one confirms.
void addButtons(AuthSheetFrame *frame, AutoLoginModalState *state, const QString &primary, std::optional<QColor> colour,
                bool followLoading, std::function<void()> onPrimary)
{
    // Closes the panel only and tells the state nothing directly: the state hears of it when the
    // future from `VelkaroBottomSheet::show` in `syncSheet` finishes and calls `sheetClosed`.
    frame->addButton(localizedText(u"cancel", QStringLiteral("Cancel")), [frame] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(frame);
    }, true, 24)->setObjectName(QStringLiteral("cancelButton"));
    auto *confirm = frame->addButton(primary, std::move(onPrimary), false, 12);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    if (colour)
        confirm->setBackgroundColor(*colour);
    // The button is the context of the connection, so the updates end with the button. The direct
    // call is needed because `changed` reports later changes only, and the sheet may be built
    // while a check is already running.
    if (followLoading) {
        const auto update = [confirm, state] { confirm->setLoading(state->_isLoading); };
        QObject::connect(state, &AutoLoginModalState::changed, confirm, update);
        update();
    }
    frame->finish(20);
}

// Each edit reaches the state at once, so the confirm callbacks pass no text along: the state
// already holds the code when it is asked to verify. Both code sheets use this field and so fill
// the same value.
VelkaroTextField *codeInput(AutoLoginModalState *state)
{
    auto *field = VelkaroTextField::code();
    field->setObjectName(QStringLiteral("codeField"));
    QObject::connect(field->lineEdit(), &QLineEdit::textChanged, state, &AutoLoginModalState::setCode);
    return field;
}

} // namespace

// Static, so whoever opens the sheet can ask for the colour without having one. The QRgb
// constructor of QColor ignores the alpha byte, so the dark colour is opaque whatever its top byte
// says.
QColor AutoLoginSheet::backgroundFor(bool isLight)
{
    return isLight ? QColor(Qt::white) : QColor(0xFF0B0B0Du);
}

// Reads the account kind, the handle and the security flags once, here; a later `changed` moves
// the sub-sheets but adds or removes no option. The password option does not depend on a flag, so
// there is a way to confirm even with both flags off.
AutoLoginSheet::AutoLoginSheet(AutoLoginModalState *state, bool isLight, QWidget *parent)
    : QWidget(parent), m_state(state), m_light(isLight)
{
    setObjectName(QStringLiteral("autoLoginSheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the viewport and fill its height when there is room to
    // spare, which is what gives the stretch at the end of the column something to take.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(new DragHandle(content));
    // One flag picks icon, label and colour together: a driver gets the car, "Rovento Label" and
    // green, another account the briefcase, "Ravevidi" and blue.
    const bool driver = state->isDriver();
    auto *heading = new QHBoxLayout;
    heading->setSpacing(12);
    // This stretch and its twin after the title keep icon and title centred as a pair.
    heading->addStretch();
    heading->addWidget(new VelkaroIconView(driver ? AuthIcons::car : AuthIcons::briefcase, 22, content));
    auto *title = new VelkaroText(localizedText(u"welcomeBack", QStringLiteral("Welcome back,")), inkText(22, 700, 1, -0.4), content);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    heading->addWidget(title);
    heading->addStretch();
    column->addLayout(heading);

    const QColor kindColour = driver ? systemGreen : systemBlue;
    auto *kind = new VelkaroText(driver ? localizedText(u"roventoLabel", QStringLiteral("Rovento Label")) : localizedText(u"ravevidi", QStringLiteral("Ravevidi")),
                                 [kindColour](const QWidget *) { return textStyle(15, 500, 0, kindColour); }, content);
    kind->setObjectName(QStringLiteral("accountKind"));
    kind->setAlignment(Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(kind);
    // An empty handle leaves out its spacing as well as its text, so the options then follow the
    // account kind after the 28 points below alone.
    if (const QString handle = state->handle(); !handle.isEmpty()) {
        auto *handleText = new VelkaroText(handle, inkText(15, 400, 0.5), content);
        handleText->setObjectName(QStringLiteral("handle"));
        handleText->setAlignment(Qt::AlignHCenter);
        column->addSpacing(4);
        column->addWidget(handleText);
    }

    column->addSpacing(28);
    // Biometric is the one option without a sub-sheet: the tap starts the check directly. The code
    // and password options ask the state for a sheet, which appears once `syncSheet` sees it in
    // `_sheet`.
    if (state->securityFlags.biometricEnabled) {
        column->addWidget(option(QStringLiteral("biometricOption"), AuthIcons::raisedHand,
                                 localizedText(u"useBiometric", QStringLiteral("Use Biometric")), [this] { m_state->_authenticateWithBiometric(); }));
        column->addSpacing(8);
    }
    if (state->securityFlags.hasTwoFactorEnabled) {
        column->addWidget(option(QStringLiteral("codeOption"), AuthIcons::shield, localizedText(u"twoFactorCode", QStringLiteral("Two Factor Code")),
                                 [this] { m_state->openSheet(ModalSheet::Code); }));
        column->addSpacing(8);
    }
    column->addWidget(option(QStringLiteral("passwordOption"), VelkaroIcons::lock, localizedText(u"usePassword", QStringLiteral("Use Password")),
                             [this] { m_state->openSheet(ModalSheet::Password); }));
    column->addSpacing(8);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Unlike Cancel in a sub-sheet, this one goes to the state and closes nothing here.
    auto *cancel = new VelkaroButton(localizedText(u"cancel", QStringLiteral("Cancel")), [this] { m_state->cancel(); }, content);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setSecondary(true);
    auto *switchAccount = new VelkaroButton(localizedText(u"switchAccount", QStringLiteral("Switch Account")),
                                            [this] { m_state->switchAccount(); },
                                            content);
    switchAccount->setObjectName(QStringLiteral("switchAccountButton"));
    // Full width with equal stretch lets the two buttons share the row evenly, whatever the
    // lengths of their translated labels.
    for (VelkaroButton *button : {cancel, switchAccount}) {
        button->setButtonHeight(48);
        button->setButtonWidth(VelkaroButton::fullWidth);
        buttons->addWidget(button, 1);
    }
    column->addSpacing(24);
    column->addLayout(buttons);
    column->addSpacing(16);
    column->addStretch();

    // There is no first call to `syncSheet`, so a sub-sheet opens only after the state has emitted
    // `changed`.
    connect(state, &AutoLoginModalState::changed, this, &AutoLoginSheet::syncSheet);
    connect(state, &AutoLoginModalState::errorShown, this,
            [this](const QString &text) { TopNotification::show(this, text, NotificationType::error); });
}

// Returns the tap area around the row, not the row, and puts the object name on it, so looking up
// "passwordOption" finds the widget that reacts. The label has the stretch and pushes the chevron
// to the far edge.
QWidget *AutoLoginSheet::option(const QString &name, VelkaroIcon icon, const QString &label, std::function<void()> onTap)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    auto *leading = new VelkaroIconView(icon, 20, box);
    // A colour role is a function of the widget it is given, so the ink is worked out from that
    // widget's theme and not fixed here.
    leading->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.6); });
    row->addWidget(leading);
    row->addWidget(new VelkaroText(label, inkText(16, 500, 1, -0.2), box), 1);
    auto *chevron = new VelkaroIconView(VelkaroIcons::chevronRight, 14, box);
    chevron->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.3); });
    row->addWidget(chevron);
    auto *tap = new VelkaroTap(box);
    tap->setObjectName(name);
    tap->setBorderRadius(20);
    tap->setOnTap(std::move(onTap));
    return tap;
}

// Runs on each `changed`, which also announces loading and other news, so it must do nothing when
// the right sheet is already up; rebuilding it would lose the text being typed.
void AutoLoginSheet::syncSheet()
{
    if (!m_state)
        return;
    const ModalSheet wanted = m_state->_sheet;
    if (m_sheet && m_sheetKind == wanted)
        return;
    // The fields are cleared and the id raised before the close, so that the old sheet's callback
    // finds a foreign id and does not report a user's dismissal. Opened as 1, a replaced sheet
    // leaves the id at 2 and its successor gets 3; the callback holding 1 is then ignored.
    if (m_sheet) {
        QWidget *shown = m_sheet;
        m_sheet = nullptr;
        ++m_sheetId;
        VelkaroBottomSheet::close(shown);
    }
    m_sheetKind = wanted;
    QWidget *content = wanted == ModalSheet::None ? nullptr : buildSheet(wanted);
    if (!content)
        return;
    m_sheet = content;
    const quint64 id = ++m_sheetId;
    SheetOptions options;
    options.maxHeight = 700;
    options.backgroundColor = backgroundFor(m_light);
    VelkaroBottomSheet::show(this, content, options).then(this, [this, id](const QVariant &) {
        // Reached with a matching id only when the sheet went away without `syncSheet` closing it,
        // by its Cancel for instance. The fields are reset before `sheetClosed`, so a `changed`
        // sent from there finds no sheet on screen.
        if (id == m_sheetId && m_state) {
            m_sheet = nullptr;
            m_sheetKind = ModalSheet::None;
            m_state->sheetClosed();
        }
    });
}

QWidget *AutoLoginSheet::buildSheet(ModalSheet sheet)
{
    AutoLoginModalState *state = m_state;
    // The callbacks below are kept by the sheet's widgets, whose lifetime is not tied to the
    // state, so they hold this guard and test it before each use.
    QPointer<AutoLoginModalState> guard(state);
    switch (sheet) {
    case ModalSheet::None:
        return nullptr;
    case ModalSheet::Code: {
        auto *frame = new AuthSheetFrame(AuthIcons::shield, localizedText(u"twoFactorAuthentication", QStringLiteral("Two-Factor Authentication")));
        frame->setObjectName(QStringLiteral("codeSheet"));
        frame->addSubtitle(localizedText(u"enterYour8Digit2faCode", QStringLiteral("Enter Your8 Digit2fa Code")), 0.5);
        frame->addContent(codeInput(state));
        // Like the original, this Verify looks at the busy flag only when the sheet opens.
        const bool busy = state->_isLoading;
        // No colour and no loading display here, unlike the other two sheets. Confirming does not
        // close the panel in any of the three; it goes when the state wants a different sheet.
        addButtons(frame, state, localizedText(u"verify", QStringLiteral("Verify")), std::nullopt, false, [guard, busy] {
            Platform::haptics().lightImpact();
            if (guard && !busy)
                guard->_verify2FAOnly();
        });
        return frame;
    }
    case ModalSheet::Password: {
        auto *frame = new AuthSheetFrame(VelkaroIcons::lock, localizedText(u"enterPassword", QStringLiteral("Enter your password")));
        frame->setObjectName(QStringLiteral("passwordSheet"));
        frame->addSubtitle(localizedText(u"authenticateWithPassword", QStringLiteral("Authenticate With Password")), 0.5);
        auto *field = VelkaroTextField::password(localizedText(u"password", QStringLiteral("Password")), AuthIcons::lockOutline, nullptr, true,
                                                 [guard](const QString &text) {
                                                     if (guard)
                                                         guard->setPassword(text);
                                                 });
        field->setObjectName(QStringLiteral("passwordField"));
        frame->addContent(field);
        // The busy flag is read at the moment of the press, so a second press during a running
        // login does nothing.
        addButtons(frame, state, localizedText(u"login", QStringLiteral("Login")), systemGreen, true, [guard] {
            if (guard && !guard->_isLoading)
                guard->_authenticateWithPassword();
        });
        return frame;
    }
    // Looks like the code sheet but is the step after a password, so it ends in `_verify2FA` and
    // not in `_verify2FAOnly`.
    case ModalSheet::SecondFactorAfterPassword: {
        auto *frame = new AuthSheetFrame(AuthIcons::shield, localizedText(u"twoFactorAuthentication", QStringLiteral("Two-Factor Authentication")));
        frame->setObjectName(QStringLiteral("secondFactorSheet"));
        frame->addSubtitle(localizedText(u"pleaseEnterValid8DigitCode", QStringLiteral("Please Enter Valid8 Digit Code")), 1);
        frame->addContent(codeInput(state));
        addButtons(frame, state, localizedText(u"verify", QStringLiteral("Verify")), systemGreen, true, [guard] {
            if (guard && !guard->_isLoading)
                guard->_verify2FA();
        });
        return frame;
    }
    }
    // Reached only by a value outside the enumeration; `syncSheet` takes nullptr as nothing to
    // show.
    return nullptr;
}
