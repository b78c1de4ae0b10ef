/*
 * Builds the four-step registration screen and keeps its widgets equal to a RegisterPageState.
 * Typed text goes into the state through the fields' change callbacks, and picked values through
 * the callbacks of the bottom sheets. The state answers with `changed`, upon which refresh writes
 * its values back into the widgets, or with signals for banners, navigation and focus. The page
 * order is shared by the page strip, the button labels and the state's `_currentPage`. The
 * builders must have run before the first refresh, which uses the widgets they store in members.
 */
#include "auth/pages/register_page.h"

#include "auth/auth_widgets.h"
#include "auth/pages/register_views.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/page_indicator.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using Field = RegisterPageState::Field;
using Keyboard = VelkaroTextField::KeyboardType;
using Action = VelkaroTextField::InputAction;

namespace {

// Next is the default action; the last text field of a page passes Done and sets its own
// `onSubmitted`.
VelkaroTextField::Options withKeyboard(Keyboard keyboard, Action action = Action::Next)
{
    VelkaroTextField::Options options;
    options.keyboardType = keyboard;
    options.textInputAction = action;
    return options;
}

// Two fields side by side, their widths in the given parts.
QHBoxLayout *pair(QWidget *left, int leftParts, QWidget *right, int rightParts)
{
    // The parts are stretch factors: with 3 and 2, a row 510 wide gives 300 and 200 after the
    // spacing of 10. A part of 0 leaves that widget at its preferred width while the other takes
    // the rest.
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(left, leftParts);
    row->addWidget(right, rightParts);
    return row;
}

} // namespace

// The state and the page strip are made before the body runs, because the page builders read the
// state's texts and addPage needs the strip. Both are children of this page and are deleted with
// it.
RegisterPage::RegisterPage(QWidget *parent)
    : AppView(parent), m_state(new RegisterPageState(this)), m_pages(new RegisterPageStrip(this))
{
    setObjectName(QStringLiteral("RegisterPage"));
    setAutoFillBackground(true);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(this);
    // With the stretches on both sides this centres the column: a window 1000 wide leaves 200 on
    // the left and right.
    column->setMaximumWidth(600);
    outer->addStretch();
    outer->addWidget(column, 1);
    outer->addStretch();
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(32, 20, 32, 20);
    // Asks the state, which decides between the previous page and leaving; the screen itself
    // closes on `closeRequested`.
    m_back = VelkaroButton::icon(AuthIcons::chevronLeft, [this] { m_state->_back(); }, column, true, 38);
    m_back->setObjectName(QStringLiteral("backButton"));
    header->addWidget(m_back);
    header->addStretch();
    // The dots show the page; they do not move it: every page is reached through its checks.
    m_indicator = new PageIndicator(0, RegisterPageState::pageCount, [](int) {}, column);
    m_indicator->setObjectName(QStringLiteral("pageIndicator"));
    header->addWidget(m_indicator);
    header->addStretch();
    // Balances the 38 of the back button, so the dots stand in the middle of the header while that
    // button shows.
    header->addSpacing(38);
    layout->addLayout(header);

    // The order of these calls gives each page its index, which must match the state's page
    // numbers and the labels in refresh.
    m_pages->addPage(buildAccountPage());
    m_pages->addPage(buildCompanyPage());
    m_pages->addPage(buildReviewPage());
    m_pages->addPage(buildVerificationPage());
    layout->addWidget(m_pages, 1);

    // One button serves the four pages: press() lets the state choose the action, and refresh sets
    // the label, which is therefore empty here.
    m_bottom = new VelkaroButton(QString(), [this] { m_state->press(); }, column);
    m_bottom->setObjectName(QStringLiteral("bottomButton"));
    m_bottom->setButtonWidth(VelkaroButton::fullWidth);
    m_bottom->setButtonHeight(42);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(32, 12, 32, 32);
    bottom->addWidget(m_bottom);
    layout->addLayout(bottom);

    // A single signal for whatever changed, so refresh has to bring the whole screen up to date.
    connect(m_state, &RegisterPageState::changed, this, &RegisterPage::refresh);
    connect(m_state, &RegisterPageState::errorShown, this, [this](const QString &text) { TopNotification::error(this, text); });
    connect(m_state, &RegisterPageState::successShown, this, [this](const QString &text) { TopNotification::success(this, text); });
    connect(m_state, &RegisterPageState::closeRequested, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    connect(m_state, &RegisterPageState::mainRequested, this, [this] {
        // Only this screen's route: the sign-in stays below the home.
        if (Navigator *navigator = Navigator::of(this))
            navigator->pushReplacementNamed(QStringLiteral("/main"));
    });
    connect(m_state, &RegisterPageState::codeFocusRequested, this, [this] {
        // The focus is set from the event loop, after the code that emitted the signal has
        // returned, so a page switch made in that code is already done. The QPointer covers a
        // field that is destroyed in between.
        QPointer<QLineEdit> code(m_code);
        QMetaObject::invokeMethod(this, [code] {
            if (code)
                code->setFocus();
        }, Qt::QueuedConnection);
    });
    // The signals report later changes only, so the first display is filled by hand. It has to
    // stay behind the builders and the bottom button, whose pointers refresh uses without a check.
    refresh();
}

// Creates a field bound to one value of the state and registers it in `m_fields`. Hint, icon, text
// and `onChanged` are overwritten here, so what a caller sets for these is lost; its other options
// stay. The object name carries the enum's number, so reordering Field renames the widgets.
VelkaroTextField *RegisterPage::makeField(Field field, const QString &hint, VelkaroIcon icon, VelkaroTextField::Options options)
{
    options.hint = hint;
    options.prefixIcon = icon;
    options.text = m_state->text(field);
    options.onChanged = [this, field](const QString &text) {
        // What the state keeps is what the field shows (the phone regrouped, say).
        const QString kept = m_state->setText(field, text);
        // Looks the widget up when the text changes, as it does not exist yet when this lambda is
        // made. Writing only a differing text ends the exchange: "1234" may come back as "(123)
        // 4", and that text, if reported again, is kept as it is.
        if (VelkaroTextField *widget = m_fields.value(field); widget && kept != text)
            widget->setText(kept);
    };
    auto *widget = new VelkaroTextField(std::move(options));
    widget->setObjectName(QStringLiteral("field%1").arg(int(field)));
    m_fields.insert(field, widget);
    return widget;
}

// Makes a read-only field that opens a picker. It is not in `m_fields`; refresh writes its text
// from the state after a choice.
VelkaroTextField *RegisterPage::pickerField(const QString &name, const QString &hint, VelkaroIcon icon, std::function<void()> onClick)
{
    VelkaroTextField::Options options;
    options.hint = hint;
    options.prefixIcon = icon;
    options.readOnly = true;
    auto *widget = new VelkaroTextField(std::move(options));
    widget->setObjectName(name);
    // Clicks do not reach the field: the picker sets its text.
    for (QObject *target : {static_cast<QObject *>(widget), static_cast<QObject *>(widget->editor())}) {
        // Qt sends a mouse press to the innermost widget under the pointer, so the field and its
        // inner editor both need the filter, or a part of the field would not react.
        target->installEventFilter(this);
        m_clickable.insert(target, onClick);
    }
    return widget;
}

// Serves two kinds of watched objects: the hidden code input and the picker fields. The refresh on
// a focus change is queued, so that it reads hasFocus() after the event has been delivered.
bool RegisterPage::eventFilter(QObject *watched, QEvent *event)
{
    // The active code box follows the code field's focus.
    if (watched == m_code && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        QMetaObject::invokeMethod(this, &RegisterPage::refresh, Qt::QueuedConnection);
    if (event->type() == QEvent::MouseButtonPress && m_clickable.contains(watched)) {
        // Runs the picker and swallows the press, so the editor neither takes the focus nor places
        // a cursor.
        m_clickable.value(watched)();
        return true;
    }
    return AppView::eventFilter(watched, event);
}

QWidget *RegisterPage::buildAccountPage()
{
    auto *page = new RegisterStepPage(AuthIcons::accountCircle, QStringLiteral("Your Account"), QStringLiteral("Set up your login credentials"));
    page->setObjectName(QStringLiteral("accountPage"));
    QVBoxLayout *content = page->content();

    // Keep the character rule below in step with RegisterForm::filterUsername, which lists the
    // same characters. The lower-case formatter stands first, or capitals would be dropped instead
    // of converted.
    VelkaroTextField::Options username = withKeyboard(Keyboard::Text);
    // Capitals become lower case; anything but a-z, 0-9, "_" and "." is dropped.
    username.inputFormatters = {std::make_shared<LowercaseFormatter>(),
                                std::make_shared<CharacterRuleFormatter>(CharacterRule{
                                    [](QChar c) { return (c >= u'a' && c <= u'z') || isAsciiDigit(c) || c == u'_' || c == u'.'; }})};
    // Made before its field, because the options carry it in as the suffix icon. The member stays
    // so that refresh can show the state's check of the name.
    m_usernameMark = new AvailabilityMark;
    username.suffixIcon = m_usernameMark;
    content->addWidget(makeField(Field::Username, QStringLiteral("Username  (lowercase only)"), AuthIcons::atSign, username));

    // The same icon, drawn fully transparent, keeps both halves alike.
    VelkaroTextField::Options last;
    last.prefixIconColor = QColor(Qt::transparent);
    auto *lastName = makeField(Field::LastName, QStringLiteral("Last name *"), VelkaroIcons::person, last);
    content->addLayout(pair(makeField(Field::FirstName, QStringLiteral("First name *"), VelkaroIcons::person), 1, lastName, 1));

    VelkaroTextField::Options email = withKeyboard(Keyboard::EmailAddress);
    m_emailMark = new AvailabilityMark;
    email.suffixIcon = m_emailMark;
    content->addWidget(makeField(Field::Email, QStringLiteral("Email address"), VelkaroIcons::email, email));

    m_birthdate = pickerField(QStringLiteral("birthdateField"), QStringLiteral("Date of birth *  (YYYY-MM-DD)"),
                              VelkaroIcons::calendarToday, [this] { pickBirthdate(); });
    content->addWidget(m_birthdate);

    VelkaroTextField::Options password = withKeyboard(Keyboard::Text, Action::Done);
    password.isPassword = true;
    password.obscureText = true;
    // Done in the last field moves on like a step forward, without the bottom button.
    password.onSubmitted = [this](const QString &) { m_state->_next(); };
    content->addWidget(makeField(Field::Password, QStringLiteral("Password  (min. 8 characters)"), {}, password));
    return page;
}

QWidget *RegisterPage::buildCompanyPage()
{
    auto *page = new RegisterStepPage(AuthIcons::business, QStringLiteral("Your Company"), QStringLiteral("Tell us about your business"));
    page->setObjectName(QStringLiteral("companyPage"));
    QVBoxLayout *content = page->content();
    content->addWidget(makeField(Field::CompanyName, QStringLiteral("Company / Ravevidi name (optional)"), AuthIcons::briefcase));
    content->addWidget(makeField(Field::Description, QStringLiteral("Ravevidi description (optional)"), AuthIcons::document));
    content->addLayout(pair(makeField(Field::Street, QStringLiteral("Street *"), AuthIcons::locationPin), 3,
                            makeField(Field::HouseNumber, QStringLiteral("No. *"), {}), 2));
    content->addLayout(pair(makeField(Field::Zip, QStringLiteral("ZIP *"), {}, withKeyboard(Keyboard::Text)), 2,
                            makeField(Field::City, QStringLiteral("City *"), {}), 3));
    content->addWidget(makeField(Field::Region, QStringLiteral("State / Region (optional)"), {}));
    m_ravevidiCountry = pickerField(QStringLiteral("ravevidiCountryField"), QStringLiteral("Ravevidi country *"), AuthIcons::globe,
                                    [this] { pickRavevidiCountry(); });
    m_ravevidiSize = pickerField(QStringLiteral("ravevidiSizeField"), QStringLiteral("Ravevidi size (optional)"), AuthIcons::group,
                                 [this] { pickRavevidiSize(); });
    content->addLayout(pair(m_ravevidiCountry, 1, m_ravevidiSize, 1));
    content->addWidget(makeField(Field::Website, QStringLiteral("Website  (optional)"), AuthIcons::globe, withKeyboard(Keyboard::Url)));

    VelkaroTextField::Options phone = withKeyboard(Keyboard::Phone);
    // Limits what can be typed to the characters RegisterForm::filterPhone keeps; change both
    // together. The grouping is not made here but comes back through makeField's callback.
    phone.inputFormatters = {std::make_shared<CharacterRuleFormatter>(
        CharacterRule{[](QChar c) { return isAsciiDigit(c) || c.isSpace() || c == u'(' || c == u')'; }})};
    // A fixed place in the row for the dial-code button, whose content can then be replaced
    // without touching the row.
    m_countryButtonBox = new QWidget;
    // Given the widget as parent, the layout installs itself on it, so there is no pointer to
    // keep. It must exist before rebuildCountryButton runs, which fetches it from the box.
    new QHBoxLayout(m_countryButtonBox);
    m_countryButtonBox->layout()->setContentsMargins(0, 0, 0, 0);
    rebuildCountryButton();
    content->addLayout(pair(m_countryButtonBox, 0, makeField(Field::Phone, QStringLiteral("Phone (optional)  (123) 456 78 90"), {}, phone), 1));

    VelkaroTextField::Options ein = withKeyboard(Keyboard::Text, Action::Done);
    ein.onSubmitted = [this](const QString &) { m_state->_next(); };
    content->addWidget(makeField(Field::Ein, QStringLiteral("EIN / Tax ID  (optional)"), AuthIcons::document, ein));
    return page;
}

QWidget *RegisterPage::buildReviewPage()
{
    auto *page = new RegisterStepPage(AuthIcons::shieldCheck, QStringLiteral("Almost done"), QStringLiteral("Review & accept the terms"));
    page->setObjectName(QStringLiteral("reviewPage"));
    auto *card = new VelkaroSurface;
    card->setObjectName(QStringLiteral("summaryCard"));
    card->setBackground([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.05); });
    card->setCornerRadius(14);
    card->setPadding(QMarginsF(18, 18, 18, 18));
    auto *rows = card->contentLayout();
    rows->setSpacing(10);
    // These labels and the `values` in refresh are matched by position, so a row added or moved
    // here must be added or moved there too.
    const QList<QPair<VelkaroIcon, QString>> labels{
        {AuthIcons::atSign, QStringLiteral("Username")},     {VelkaroIcons::person, QStringLiteral("Name")},
        {VelkaroIcons::email, QStringLiteral("Email")},       {VelkaroIcons::calendarToday, QStringLiteral("Birthdate")},
        {AuthIcons::briefcase, QStringLiteral("Company")},    {AuthIcons::document, QStringLiteral("Description")},
        {AuthIcons::locationPin, QStringLiteral("Address")},  {AuthIcons::globe, QStringLiteral("Ravevidi Country")},
        {AuthIcons::group, QStringLiteral("Ravevidi Size")},  {AuthIcons::phone, QStringLiteral("Phone")},
        {AuthIcons::globe, QStringLiteral("Website")},
    };
    for (const auto &[icon, label] : labels) {
        auto *row = new RegisterSummaryRow(icon, label, card);
        row->setObjectName(QStringLiteral("summary:") + label);
        m_summary << row;
        rows->addWidget(row);
    }
    // Website has to stay the last label, since its row is found by position; refresh hides it
    // when there is no website.
    m_websiteRow = m_summary.last();
    page->content()->addWidget(card);

    // The terms row: the box toggles, the two links open their pages.
    auto *termsRow = new QWidget;
    auto *termsLayout = new QHBoxLayout(termsRow);
    termsLayout->setContentsMargins(0, 0, 0, 0);
    termsLayout->setSpacing(0);
    m_terms = new TermsCheckBox;
    auto *box = new VelkaroTap(m_terms, termsRow);
    box->setObjectName(QStringLiteral("termsBox"));
    // The box does not check itself. The state flips its flag, and refresh then draws the box from
    // `_termsAccepted`.
    box->setOnTap([this] { m_state->toggleTerms(); });
    termsLayout->addWidget(box);
    termsLayout->addSpacing(12);
    const auto plain = [termsRow](const QString &text) { return new VelkaroText(text, inkText(13, 400, 0.55), termsRow); };
    // Takes the state's method as a member pointer, so both links share one lambda and differ in
    // name, text and target.
    const auto link = [this, termsRow](const QString &name, const QString &text, void (RegisterPageState::*open)()) {
        return textLink(name, new VelkaroText(text, inkText(13, 600), termsRow), [this, open] { (m_state->*open)(); }, termsRow);
    };
    termsLayout->addWidget(plain(QStringLiteral("I accept the ")));
    termsLayout->addWidget(link(QStringLiteral("termsLink"), QStringLiteral("Terms & Conditions"), &RegisterPageState::openTerms));
    termsLayout->addWidget(plain(QStringLiteral(" and ")));
    termsLayout->addWidget(link(QStringLiteral("privacyLink"), QStringLiteral("Privacy Policy"), &RegisterPageState::openPrivacy));
    termsLayout->addStretch();
    page->content()->addSpacing(12);
    page->content()->addWidget(termsRow);
    return page;
}

// The subtitle stays empty here, as refresh writes it with the address the code was sent to; the
// page is kept in a member for that.
QWidget *RegisterPage::buildVerificationPage()
{
    m_verificationPage = new RegisterStepPage(AuthIcons::emailBadge, QStringLiteral("Verify your email"), QString());
    m_verificationPage->setObjectName(QStringLiteral("verificationPage"));
    QVBoxLayout *content = m_verificationPage->content();

    // The code goes into a field without size; the boxes show it.
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("codeInput"));
    m_code->setMaxLength(8);
    // Shrunk to one pixel instead of hidden, because a hidden widget cannot hold the keyboard
    // focus and would get no keys.
    m_code->setFixedSize(1, 1);
    m_code->setStyleSheet(QStringLiteral("background: transparent; border: none; color: transparent;"));
    installInputFormatters(m_code, {digitsOnlyFormatter(8)});
    // textChanged fires for setText as well, so a text written by refresh comes through here too;
    // refresh compares first, which keeps the two from calling each other endlessly.
    connect(m_code, &QLineEdit::textChanged, this, [this](const QString &text) { m_state->setText(Field::Code, text); });
    connect(m_code, &QLineEdit::returnPressed, this, [this] { m_state->_verifyCode(); });
    content->addWidget(m_code);

    auto *boxes = new QWidget;
    auto *row = new QHBoxLayout(boxes);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch();
    for (int i = 0; i < 8; ++i) {
        // Adds a gap before the fifth box, so the code reads as two groups of four.
        if (i == 4)
            row->addSpacing(12);
        auto *codeBox = new RegisterCodeBox(boxes);
        codeBox->setObjectName(QStringLiteral("codeBox%1").arg(i));
        m_codeBoxes << codeBox;
        row->addWidget(codeBox);
    }
    row->addStretch();
    auto *boxesTap = new VelkaroTap(boxes);
    boxesTap->setObjectName(QStringLiteral("codeBoxes"));
    boxesTap->setPressScale(1);
    // The boxes only display digits; a tap has to give the focus to the tiny input for typing to
    // work.
    boxesTap->setOnTap([this] { m_code->setFocus(); });
    content->addWidget(boxesTap);
    connect(m_code, &QLineEdit::cursorPositionChanged, this, &RegisterPage::refresh);
    // Feeds the focus branch of eventFilter, which compares with `m_code`, so the member has to be
    // set by now.
    m_code->installEventFilter(this);

    m_resend = textLink(QStringLiteral("resendLink"), new VelkaroText(QStringLiteral("Didn't receive a code? Resend"), inkText(13, 400, 0.55)),
                        [this] { m_state->_resendCode(); }, nullptr);
    // Stands in for the resend link while a code is sent: both sit in the layout, and refresh
    // shows one of them by `_isResending`.
    m_resendSpinner = new PenviraLoadingIndicator(16);
    content->addSpacing(16);
    content->addWidget(m_resend, 0, Qt::AlignHCenter);
    content->addWidget(m_resendSpinner, 0, Qt::AlignHCenter);
    return m_verificationPage;
}

// Replaces the dial-code button with a new one for the current `_phoneCountry`, as the country is
// given to the button when it is made. It also makes the first button, when the layout is still
// empty.
void RegisterPage::rebuildCountryButton()
{
    QLayout *layout = m_countryButtonBox->layout();
    // takeAt removes the item and hands it over, so index 0 is right each time and the loop ends
    // on null.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // deleteLater keeps the old button alive until control is back in the event loop;
            // hiding it keeps it from showing beside the new one until then.
            old->hide();
            old->deleteLater();
        }
        // Deletes the layout item, which does not own the button; that one goes through
        // deleteLater.
        delete item;
    }
    layout->addWidget(countryPickerButton(m_state->_phoneCountry, [this] { pickPhoneCountry(); }, m_countryButtonBox));
}

// Copies the state into the widgets and may run at any time after construction, also several times
// for one change. The phone and code inputs are written only when they differ, since setting a
// text being typed could move its cursor or start another round of change signals.
void RegisterPage::refresh()
{
    const int page = m_state->_currentPage;
    m_pages->setCurrentIndex(page);
    m_back->setVisible(page != RegisterPageState::VerificationPage);
    m_indicator->setCurrentPage(page);
    // Indexed by the page, so it needs one label per page in the order of the addPage calls; page
    // 2 is the review and reads "Create Seller Account".
    static const char *const labels[] = {"Continue", "Continue", "Create Seller Account", "Verify & Continue"};
    m_bottom->setLabel(QString::fromLatin1(labels[page]));
    // Creating the account and checking the code are separate requests, but both are started from
    // this one button.
    m_bottom->setLoading(m_state->_isSubmitting || m_state->_isVerifying);

    m_usernameMark->setStatus(m_state->_checkingUsername, m_state->_usernameAvailable);
    m_emailMark->setStatus(m_state->_checkingEmail, m_state->_emailAvailable);
    // The state may hold a phone text other than the one shown, for example after another
    // grouping. Comparing first leaves the field alone while the two agree.
    if (VelkaroTextField *phone = m_fields.value(Field::Phone); phone && phone->text() != m_state->_phone)
        phone->setText(m_state->_phone);
    m_birthdate->setText(m_state->_birthdate);
    m_ravevidiCountry->setText(m_state->_ravevidiCountry);
    m_ravevidiSize->setText(m_state->_ravevidiSize);

    const QString website = m_state->_website.trimmed();
    // Same order as the labels in buildReviewPage; the phone, for instance, is at index 9 in both.
    // The outer trimmed() on the name removes the space left over when one of the two names is
    // blank.
    const QStringList values{
        m_state->_username.trimmed(),
        (m_state->_firstName.trimmed() + u' ' + m_state->_lastName.trimmed()).trimmed(),
        m_state->_email.trimmed(),
        m_state->_birthdate.trimmed(),
        m_state->_companyName.trimmed(),
        m_state->_description.trimmed(),
        m_state->_buildRavevidiAddress(),
        m_state->_ravevidiCountry,
        m_state->_ravevidiSize,
        m_state->_fullPhoneWithCountry(),
        website,
    };
    // Runs over the rows, so `values` must hold at least as many entries as there are rows, now
    // eleven.
    for (qsizetype i = 0; i < m_summary.size(); ++i)
        m_summary[i]->setValue(values[i]);
    m_websiteRow->setVisible(!website.isEmpty());
    m_terms->setChecked(m_state->_termsAccepted);

    m_verificationPage->subtitle()->setText(QStringLiteral("We sent an 8-digit code to ") + m_state->_registeredEmail);
    if (m_code->text() != m_state->_code)
        m_code->setText(m_state->_code);
    const QString code = m_state->_code;
    // The box after the last digit is marked active while the input has the focus. With "123",
    // boxes 0 to 2 show digits and box 3 is active; with eight digits none is, as there is no box
    // 8.
    for (int i = 0; i < m_codeBoxes.size(); ++i)
        m_codeBoxes[i]->setDigit(i < code.size() ? QString(code.at(i)) : QString(), i == code.size() && m_code->hasFocus());
    m_resend->setVisible(!m_state->_isResending);
    m_resendSpinner->setVisible(m_state->_isResending);
}

void RegisterPage::pickBirthdate()
{
    // Read once, so the default start date and the latest date allowed rest on the same day even
    // around midnight.
    const QDate today = Platform::clock().now().date();
    SheetOptions options;
    options.maxHeight = 360;
    // The sheet's callback may run after this page is gone, so it holds the page through a
    // QPointer; the other pickers do the same.
    QPointer<RegisterPage> guard(this);
    VelkaroBottomSheet::show(this, birthdatePickerSheet(RegisterForm::initialBirthdate(m_state->_birthdate, today),
                                                        RegisterForm::earliestBirthdate, today,
                                                        [guard](const QDate &date) {
                                                            if (guard)
                                                                guard->m_state->setBirthdate(date);
                                                        }),
                             options);
}

void RegisterPage::pickPhoneCountry()
{
    QPointer<RegisterPage> guard(this);
    SheetOptions options;
    // Limits the sheet to 60 percent of the window: 480 in a window 800 high.
    options.maxHeight = window()->height() * 0.6;
    VelkaroBottomSheet::show(this, countryPickerSheet(m_state->_phoneCountry, window()->height(), [guard](const RegisterCountry &country) {
        if (!guard)
            return;
        // The state comes first, because the new button reads `_phoneCountry`. The rebuild is
        // needed here since refresh does not touch that button.
        guard->m_state->setPhoneCountry(country);
        guard->rebuildCountryButton();
    }), options);
}

void RegisterPage::pickRavevidiCountry()
{
    QPointer<RegisterPage> guard(this);
    SheetOptions options;
    options.maxHeight = window()->height() * 0.6;
    // The preselected country comes from the state's own function and not from the field's text.
    // No rebuild follows the choice: refresh sets the text of this field.
    VelkaroBottomSheet::show(this, countryPickerSheet(m_state->ravevidiCountryPickerSelection(), window()->height(),
                                                      [guard](const RegisterCountry &country) {
                                                          if (guard)
                                                              guard->m_state->setRavevidiCountry(country);
                                                      }),
                             options);
}

void RegisterPage::pickRavevidiSize()
{
    QPointer<RegisterPage> guard(this);
    // Passes and returns the size as its text, not as an index, and uses the default sheet
    // options, unlike the other pickers.
    VelkaroBottomSheet::show(this, businessSizePickerSheet(m_state->_ravevidiSize, [guard](const QString &size) {
        if (guard)
            guard->m_state->setRavevidiSize(size);
    }));
}
