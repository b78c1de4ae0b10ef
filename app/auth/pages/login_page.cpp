/*
 * Builds the sign-in page for sellers and drivers and keeps it in step with a LoginPageState,
 * which holds the mode, the loading flags and the wanted sheet. Typing and taps go to the state as
 * calls; it answers with signals, on which refresh, showMode and syncSheet copy its fields into
 * the widgets. The constructor makes most texts empty and has retranslate fill them. retranslate
 * also makes the mode slider, so it has to run before refresh or showMode. The first show adds the
 * entry animation, the route arguments and the keyboard focus.
 */
#include "auth/pages/login_page.h"

#include "auth/auth_widgets.h"
#include "auth/pages/login_sheets.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using Sheet = LoginPageState::Sheet;

namespace {

// In logical pixels. updateLogo multiplies it by the device pixel ratio: at a ratio of 2 the image
// is 96 pixels high and still shows as 48.
constexpr int logoHeight = 48;

// A line of the "or" row.
QWidget *hairline(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    // The line is nothing but its background, filled with the palette's window colour.
    line->setAutoFillBackground(true);
    // appearanceChanged finds the lines by this name to colour them, so both places must use the
    // same one.
    line->setObjectName(QStringLiteral("hairline"));
    return line;
}

// The field has no parent yet; it gets one when the caller adds it to the column. `password`
// switches between the page's two kinds of field: hidden text that ends the input, or an e-mail
// keyboard with a formatter that leads on to the next field.
VelkaroTextField *inputField(const QString &name, std::function<void(const QString &)> onChanged, bool password)
{
    VelkaroTextField::Options options;
    options.style = [](const QWidget *) { return textStyle(16, 500); };
    options.hintStyle = inkText(15, 400, 0.4);
    options.onChanged = std::move(onChanged);
    if (password) {
        options.isPassword = true;
        options.obscureText = true;
        options.textInputAction = VelkaroTextField::InputAction::Done;
    } else {
        options.keyboardType = VelkaroTextField::KeyboardType::EmailAddress;
        options.textInputAction = VelkaroTextField::InputAction::Next;
        options.inputFormatters = {std::make_shared<LowercaseFormatter>()};
    }
    auto *field = new VelkaroTextField(std::move(options));
    field->setObjectName(name);
    return field;
}

} // namespace

// A scroll area holds a canvas, and the canvas centres the column with the form. The column's own
// spacing is 0 and each block brings its gap along, since the gaps differ from block to block.
LoginPage::LoginPage(QWidget *parent)
    : AppView(parent), m_state(new LoginPageState(this)), m_column(new QWidget),
      m_topGap(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed))
{
    setObjectName(QStringLiteral("LoginPage"));
    setAutoFillBackground(true);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The canvas follows the width of the viewport, so the form adapts to narrow windows and
    // scrolls only vertically when it is too high.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto *canvas = new QWidget;
    auto *centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(24, 0, 24, 0);
    centre->addStretch();
    // The column takes the width up to its maximum of 600, and the stretches share the rest. On a
    // canvas 1000 wide, 952 remain inside the margins: 600 for the column and 176 on each side.
    centre->addWidget(m_column, 1);
    centre->addStretch();
    m_column->setMaximumWidth(600);
    scroll->setWidget(canvas);

    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Kept as a member because resizeEvent changes its height; until the first resize it is 0.
    column->addSpacerItem(m_topGap);
    column->addSpacing(20);

    m_logo = new QLabel(m_column);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_logo->setAlignment(Qt::AlignCenter);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);

    // Merchant or driver: the page's two modes, chosen here.
    m_modeBox = new QWidget(m_column);
    // The box keeps the slider's place in the column. retranslate throws the slider away and puts
    // a new one into this layout, without having to find the position again.
    auto *modeLayout = new QHBoxLayout(m_modeBox);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    column->addSpacing(24);
    column->addWidget(m_modeBox, 0, Qt::AlignHCenter);

    m_title = new VelkaroText(QString(), inkText(24, 700, 1, -0.5), m_column);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAlignment(Qt::AlignHCenter);
    column->addSpacing(24);
    column->addWidget(m_title);
    m_subtitle = new VelkaroText(QString(), inkText(15, 400, 0.5), m_column);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setAlignment(Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(m_subtitle);

    m_identifier = inputField(QStringLiteral("identifierField"), [this](const QString &text) { m_state->setIdentifier(text); }, false);
    column->addSpacing(40);
    column->addWidget(m_identifier);
    m_password = inputField(QStringLiteral("passwordField"), [this](const QString &text) { m_state->setPassword(text); }, true);
    column->addSpacing(12);
    column->addWidget(m_password);

    m_forgotText = new VelkaroText(QString(), inkText(13, 500, 0.45), m_column);
    auto *forgot = textLink(QStringLiteral("forgotPasswordLink"), m_forgotText, [this] { m_state->_showForgotPasswordModal(); }, m_column);
    column->addSpacing(14);
    column->addWidget(forgot, 0, Qt::AlignRight);

    m_signIn = new VelkaroButton(QString(), [this] { m_state->_login(); }, m_column);
    m_signIn->setObjectName(QStringLiteral("signInButton"));
    m_signIn->setButtonWidth(VelkaroButton::fullWidth);
    m_signIn->setButtonHeight(42);
    column->addSpacing(24);
    column->addWidget(m_signIn);

    auto *orRow = new QHBoxLayout;
    orRow->setSpacing(16);
    orRow->addWidget(hairline(m_column), 1);
    m_orText = new VelkaroText(QString(), inkText(13, 500, 0.3), m_column);
    orRow->addWidget(m_orText);
    orRow->addWidget(hairline(m_column), 1);
    column->addSpacing(28);
    column->addLayout(orRow);

    auto *googleBox = new VelkaroSurface;
    googleBox->setFixedHeight(42);
    googleBox->setCornerRadius(20);
    googleBox->setPadding(QMarginsF());
    googleBox->setBackground([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.04); });
    auto *googleContent = new QWidget;
    googleBox->setContent(googleContent);
    auto *googleRow = new QHBoxLayout(googleContent);
    googleRow->setSpacing(10);
    googleRow->addStretch();
    googleRow->addWidget(new GoogleMark(googleContent));
    m_googleText = new VelkaroText(QString(), inkText(14, 500), googleContent);
    googleRow->addWidget(m_googleText);
    googleRow->addStretch();
    // Made without an action: refresh sets it, at the end of the constructor and again on every
    // change of the state.
    m_google = new VelkaroTap(googleBox, m_column);
    m_google->setObjectName(QStringLiteral("googleButton"));
    m_google->setBorderRadius(20);
    column->addSpacing(28);
    column->addWidget(m_google);

    // The browser cannot say it was closed: a waiting web sign-in can be given up here.
    m_cancelWebText = new VelkaroText(QString(), inkText(13, 500, 0.45), m_column);
    m_cancelWebSignIn = textLink(QStringLiteral("cancelWebSignIn"), m_cancelWebText, [this] { m_state->cancelWebSignIn(); }, m_column);
    column->addSpacing(8);
    column->addWidget(m_cancelWebSignIn, 0, Qt::AlignHCenter);

    m_prompt = new VelkaroText(QString(), inkText(13, 400, 0.45), m_column);
    m_prompt->setObjectName(QStringLiteral("prompt"));
    m_prompt->setAlignment(Qt::AlignHCenter);
    column->addSpacing(36);
    column->addWidget(m_prompt);
    // The mode is read when the button is pressed, not when it is made, so one button serves both
    // kinds of registration. Without a navigator the press does nothing.
    m_bottom = new VelkaroButton(QString(), [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pushNamed(m_state->_isRoventoMode() ? QStringLiteral("/driver-registration") : QStringLiteral("/register"));
    }, m_column);
    m_bottom->setObjectName(QStringLiteral("bottomButton"));
    m_bottom->setSecondary(true);
    m_bottom->setButtonWidth(VelkaroButton::fullWidth);
    m_bottom->setButtonHeight(38);
    column->addSpacing(8);
    column->addWidget(m_bottom);
    column->addSpacing(40);
    column->addStretch();

    // The signal does not say what changed, so refresh copies all the fields it shows.
    connect(m_state, &LoginPageState::changed, this, &LoginPage::refresh);
    connect(m_state, &LoginPageState::sheetChanged, this, &LoginPage::syncSheet);
    connect(m_state, &LoginPageState::identifierRewritten, this, [this](const QString &text) { m_identifier->setText(text); });
    connect(m_state, &LoginPageState::errorShown, this, [this](const QString &text) { TopNotification::error(this, text); });
    connect(m_state, &LoginPageState::successShown, this, [this](const QString &text) { TopNotification::success(this, text); });
    connect(m_state, &LoginPageState::homeRequested, this, &LoginPage::openHome);
    if (QLineEdit *password = m_password->lineEdit()) {
        connect(password, &QLineEdit::returnPressed, this, [this] { m_state->_login(); });
    }

    // Comes after all the widgets exist, since it sets their texts, and it ends in refresh, which
    // gives the buttons their first state.
    retranslate();
    appearanceChanged();
}

void LoginPage::showEvent(QShowEvent *event)
{
    AppView::showEvent(event);
    // The exchange sets the flag and returns its old value, so everything below runs at the first
    // show only. A page that is hidden and shown again does not replay the entry or read the
    // arguments a second time.
    if (std::exchange(m_argumentsRead, true))
        return;
    // The entry: a fade (150 ms) while the column slides up a tenth of its height (200 ms).
    auto *fade = new QGraphicsOpacityEffect(m_column);
    m_column->setGraphicsEffect(fade);
    auto *entry = new QVariantAnimation(this);
    entry->setStartValue(0.0);
    entry->setEndValue(1.0);
    entry->setDuration(VelkaroTheme::animationMs(std::chrono::milliseconds(200)));
    connect(entry, &QVariantAnimation::valueChanged, this, [this, fade](const QVariant &value) {
        const qreal t = value.toReal();
        // `t` runs over the full 200 ms, so the factor brings the opacity to 1 after 150 ms, at t
        // = 0.75, and the minimum holds it there. At t = 0.375 it is 0.5.
        fade->setOpacity(std::min(1.0, t * 200 / 150));
        // The top margin starts at a tenth of the column's height and eases out to 0: a column 700
        // high starts 70 lower.
        m_column->setContentsMargins(0, qRound((1 - VelkaroTheme::easeOut().valueForProgress(t)) * 0.1 * m_column->height()), 0, 0);
    });
    connect(entry, &QVariantAnimation::finished, this, [this] {
        // Setting null deletes the effect that `fade` points to. This is sound only here, because
        // the last valueChanged comes before finished. It also ends the detour of painting the
        // column through the effect.
        m_column->setGraphicsEffect(nullptr);
        m_column->setContentsMargins(0, 0, 0, 0);
    });
    entry->start(QAbstractAnimation::DeleteWhenStopped);

    // The route's arguments, once the first frame is up.
    QTimer::singleShot(0, this, [this] {
        // The timer fires after control is back in the event loop, and by then another page may be
        // on top. currentRoute would then carry that page's arguments, hence the comparison. If
        // this page is destroyed first, the call is dropped.
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->currentPage() == this)
            m_state->readRouteArguments(navigator->currentRoute()->settings().arguments);
        // Typing can start at once: the first field takes the keyboard unless something on the
        // page already has it.
        if (QWidget *focus = window()->focusWidget(); focus == nullptr || !isAncestorOf(focus))
            m_identifier->lineEdit()->setFocus(Qt::OtherFocusReason);
    });
}

void LoginPage::resizeEvent(QResizeEvent *event)
{
    AppView::resizeEvent(event);
    // A tenth of the page's height goes above the form, so 80 for a page 800 high; the fixed 20 of
    // the constructor comes on top.
    m_topGap->changeSize(0, height() / 10, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A spacer already in a layout does not report its new size, so the layout has to be told to
    // work out its positions again.
    m_column->layout()->invalidate();
}

// Serves the constructor for the first texts as well as later changes of language. Texts that
// depend on the mode are left to showMode.
void LoginPage::retranslate()
{
    // The slider's labels are fixed when it is made: a new language makes a new one.
    delete m_mode;
    m_mode = new VelkaroSlider({translated(u"sellerLabel", QStringLiteral("Seller")), translated(u"driverLabel", QStringLiteral("Driver"))},
                               m_state->_loginMode, [this](int index) { m_state->setLoginMode(index); }, 120, 44, 16, m_modeBox);
    m_mode->setObjectName(QStringLiteral("modeSlider"));
    m_modeBox->layout()->addWidget(m_mode);
    m_forgotText->setText(translated(u"forgotPasswordQuestion", QStringLiteral("Forgot password?")));
    m_signIn->setLabel(translated(u"signIn", QStringLiteral("Sign In")));
    m_orText->setText(translated(u"orLabel", QStringLiteral("or")));
    m_googleText->setText(translated(u"googleLabel", QStringLiteral("Google")));
    m_cancelWebText->setText(translated(u"cancel", QStringLiteral("Cancel")));
    m_identifier->lineEdit()->setPlaceholderText(translated(u"emailOrUsername", QStringLiteral("Email or Username")));
    m_password->lineEdit()->setPlaceholderText(translated(u"password", QStringLiteral("Password")));
    showMode();
    // The slider is new and enabled by default. refresh disables it again if the language changes
    // during a running sign-in.
    refresh();
}

void LoginPage::showMode()
{
    const bool driver = m_state->_isRoventoMode();
    // Remembered so that refresh can tell whether the mode has changed since the texts were set.
    m_shownMode = m_state->_loginMode;
    m_mode->setSelectedIndex(m_state->_loginMode);
    m_title->setText(driver ? translated(u"roventoLabel", QStringLiteral("Rovento Label")) : QStringLiteral("Seller Login"));
    m_subtitle->setText(driver ? translated(u"signInToStartDelivering", QStringLiteral("Sign in to start delivering"))
                               : QStringLiteral("Sign in to your seller account"));
    m_prompt->setText(driver ? translated(u"dontHaveAccountSignUp", QStringLiteral("Don’t have an account? Sign Up"))
                             : QStringLiteral("Don't have a seller account?"));
    m_bottom->setLabel(driver ? translated(u"becomeADriver", QStringLiteral("Become a Driver")) : QStringLiteral("Create Seller Account"));
    // The logo's fallback shows an icon that depends on the mode, so it has to be drawn again too.
    updateLogo();
}

void LoginPage::appearanceChanged()
{
    for (QWidget *line : findChildren<QWidget *>(QStringLiteral("hairline"))) {
        QPalette palette = line->palette();
        // A palette holds a finished colour, not a rule for finding one, so the lines would keep
        // the old theme's ink if this were not repeated after each change.
        palette.setColor(QPalette::Window, VelkaroTheme::inkAt(this, 0.08));
        line->setPalette(palette);
    }
    updateLogo();
}

// Prepares the image in device pixels and only then marks it with the ratio, so it stays sharp on
// dense screens and keeps its logical height.
void LoginPage::updateLogo()
{
    const bool light = AppSettings::instance().isLightMode(this);
    // A light page takes the dark logo and a dark page the light one, for contrast.
    QPixmap logo(light ? QStringLiteral(":/assets/images/penvira_logo_dark.png") : QStringLiteral(":/assets/images/penvira_logo_light.png"));
    const qreal ratio = devicePixelRatioF();
    if (!logo.isNull()) {
        logo = logo.scaledToHeight(qRound(logoHeight * ratio), Qt::SmoothTransformation);
    } else {
        // No image: the mode's icon on a rounded box in the ink.
        logo = QPixmap(QSize(logoHeight, logoHeight) * ratio);
        logo.fill(Qt::transparent);
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        // From here on the drawing uses logical units: the box is 48 by 48 whatever the ratio.
        painter.scale(ratio, ratio);
        painter.setBrush(VelkaroTheme::ink(light));
        painter.setPen(Qt::NoPen);
        VelkaroPaint::drawRoundedRect(painter, QRectF(0, 0, logoHeight, logoHeight), 20, 20);
        // The icon takes the opposite ink of the box behind it; with the same one it could not be
        // seen.
        paintIcon(painter, QRectF(0, 0, logoHeight, logoHeight),
                  m_state->_isRoventoMode() ? VelkaroIcons::inventory : AuthIcons::briefcase, logoHeight * 0.45,
                  VelkaroTheme::ink(!light));
    }
    // Set last on purpose. A painter on a pixmap that already has a ratio scales by itself, and
    // the scaling above would then count twice.
    logo.setDevicePixelRatio(ratio);
    m_logo->setPixmap(logo);
}

void LoginPage::refresh()
{
    const bool loading = m_state->_isLoading;
    // While a web sign-in waits, the page is loading but the button shows no progress; the cancel
    // link appears instead.
    m_signIn->setLoading(loading && !m_state->_webSignInWaits);
    // An empty function takes the action away while a sign-in runs, so a second press cannot start
    // another. The Google button below is handled the same way.
    m_signIn->setOnPressed(loading ? std::function<void()>() : [this] { m_state->_login(); });
    m_google->setOnTap(loading ? VelkaroTap::Callback() : [this] { m_state->_signInWithGoogle(); });
    m_google->setCursor(loading ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_cancelWebSignIn->setVisible(m_state->_webSignInWaits);
    m_mode->setEnabled(!loading);
    // Without this check every change of the state would set the texts and load the logo again,
    // even when only the loading flag moved.
    if (m_shownMode != m_state->_loginMode)
        showMode();
}

// Brings the visible sheet in line with the one the state wants. The same kind stays open
// untouched; otherwise the old sheet is closed first, and a new one follows if there is content
// for it.
void LoginPage::syncSheet()
{
    const Sheet wanted = m_state->_sheet;
    if (m_sheet && m_sheetKind == wanted)
        return;
    if (m_sheet) {
        QWidget *shown = m_sheet;
        // Forgotten before it is closed, so that nothing that runs during the closing still takes
        // it for the current sheet.
        m_sheet = nullptr;
        ++m_sheetId;   // its closing is ours, not the user's
        VelkaroBottomSheet::close(shown);
    }
    m_sheetKind = wanted;
    LoginSheet built = buildLoginSheet(wanted, m_state);
    // With no content, the closing above was all there was to do.
    if (!built.content)
        return;
    m_sheet = built.content;
    // Tells a sheet the user closed from one replaced here. Suppose a sheet was shown with id 1:
    // replacing it raises the counter to 2, so its closing callback no longer matches and is
    // ignored, and the next sheet gets 3.
    const quint64 id = ++m_sheetId;
    // With the page as context, the callback runs in the page's thread and is dropped if the page
    // is destroyed before the sheet closes.
    VelkaroBottomSheet::show(this, built.content, built.options).then(this, [this, id](const QVariant &) {
        // Closed by the user (Esc, a click outside, OK): the state hears of it.
        if (id == m_sheetId) {
            // Cleared before the state is told: if it answers by asking for another sheet,
            // syncSheet must not find the closed one and try to close it again.
            m_sheet = nullptr;
            m_sheetKind = Sheet::None;
            m_state->sheetClosed();
        }
    });
}

// The flag alone chooses between the two home routes; without a navigator the call has no effect.
void LoginPage::openHome(bool driverHome)
{
    // The home becomes the only route: back cannot return to the sign-in.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushNamedAndRemoveAll(driverHome ? QStringLiteral("/rovento-main") : QStringLiteral("/main"));
}
