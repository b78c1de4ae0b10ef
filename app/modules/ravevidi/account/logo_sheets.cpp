// The account page's logo sheet (upload from the pictures or the camera, or removal) and the
// sheet that asks the merchant to sign in again once the session was refused.
#include "modules/ravevidi/account/account_icons.h"
#include "modules/ravevidi/account/account_images.h"
#include "modules/ravevidi/account/account_rows.h"
#include "shared/widgets/profile_image_view.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor sessionOrange(0xFFFF9500u);

// Gives both sheets of the page the same full-width button, 50 high. The press handler is left
// empty here, since the handlers need the sheet's content and are set by the callers.
VelkaroButton *sheetButton(const QString &name, const QString &label, QWidget *parent)
{
    auto *button = new VelkaroButton(label, {}, parent);
    button->setObjectName(name);
    button->setButtonWidth(VelkaroButton::fullWidth);
    button->setButtonHeight(50);
    return button;
}

} // namespace

// Builds the sheet from the logo stored in the user data. The buttons' handlers go through one
// wrapper that closes the sheet and then calls the page's state, which does the upload or the
// removal.
void RavevidiAccountPage::showProfilePictureSheet()
{
    // The logo is read from the user data below, so without that data there is no sheet to build.
    if (!m_state->_userData)
        return;
    // Trimming makes a logo of blanks count as none: the preview then gets no address and the
    // removal button is left out.
    const QString logo = m_state->_userData->textOr(u"profilePic").trimmed();
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"logoSheet"_s, &column);
    column->addWidget(AccountRows::sheetTitle(AccountIcons::photo, localizedText(u"ravevidiLogo", u"Ravevidi Logo"_s), content));

    auto *preview = new AccountRows::FilledBox(AccountRows::logoGround, 20, content);
    preview->setFixedSize(100, 100);
    ProfileImageView::Look look{100, 20, AccountIcons::business, 40, 80};
    const QStringList urls = logo.isEmpty() ? QStringList() : QStringList{AccountImages::imageUrl(logo)};
    // A logo that carries its picture as data goes to the view as it is. Another one is turned
    // into an address first, and an empty logo becomes an empty list.
    auto *image = AccountImages::dataImage(logo) ? new ProfileImageView(logo, look, preview)
                                                 : new ProfileImageView(urls, look, preview);
    image->setObjectName(u"logoPreview"_s);
    column->addWidget(preview, 0, Qt::AlignHCenter);
    VelkaroText *hint = AccountRows::text(localizedText(u"imageFormats", u"JPG, PNG or GIF • Max 5MB"_s), 14, 400, 0.6, content);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint, 0, Qt::AlignHCenter);

    // Each action closes this sheet first, through its own handle, so the picker and the
    // banners appear over the page.
    QPointer<RavevidiAccountPageState> state(m_state);
    // One flag serves the three actions, so after a press on the gallery button a quick press on
    // the camera button does nothing either.
    auto pressed = std::make_shared<bool>(false);
    // Wraps an action on the page's state into a press handler. The state is held through a
    // QPointer, since it may be destroyed while the sheet is open.
    auto act = [content, state, pressed](std::function<void(RavevidiAccountPageState &)> action) {
        return [content, state, pressed, action] {
            if (std::exchange(*pressed, true))
                return;   // a second press while the sheet leaves
            // Closing the sheet takes this button away: what the press needs is copied first.
            const QPointer<RavevidiAccountPageState> target = state;
            const std::function<void(RavevidiAccountPageState &)> run = action;
            Platform::haptics().lightImpact();
            VelkaroBottomSheet::close(content);
            // Tested at the moment of the press, because a logo change can have begun since the
            // sheet was built. The sheet closes in that case too, but no second change starts.
            if (target && !target->_isChangingLogo)
                run(*target);
        };
    };
    VelkaroButton *gallery = sheetButton(u"chooseFromGallery"_s, localizedText(u"chooseFromGallery", u"Choose from Gallery"_s), content);
    gallery->setOnPressed(act([](RavevidiAccountPageState &s) { s._uploadProfilePicture(ImageSource::photoLibrary); }));
    gallery->setIcon(AccountIcons::photoLibrary);
    column->addWidget(gallery);
    VelkaroButton *camera = sheetButton(u"takePhoto"_s, localizedText(u"takePhoto", u"Take Photo"_s), content);
    camera->setSecondary(true);
    camera->setIcon(AccountIcons::cameraAlt);
    camera->setOnPressed(act([](RavevidiAccountPageState &s) { s._uploadProfilePicture(ImageSource::camera); }));
    column->addWidget(camera);
    if (!logo.isEmpty()) {
        VelkaroButton *remove = sheetButton(u"removeLogo"_s, localizedText(u"removeLogo", u"Remove Logo"_s), content);
        remove->setSecondary(true);
        remove->setDestructive(true);
        remove->setIcon(VelkaroIcons::deleteIcon);
        remove->setOnPressed(act([](RavevidiAccountPageState &s) { s._removeProfilePicture(); }));
        column->addWidget(remove);
    }
    // When a change is already running as the sheet opens, the handlers are emptied and a press
    // neither closes the sheet nor acts. This has to come after the last button is added, as
    // findChildren sees just the buttons that exist by then.
    if (m_state->_isChangingLogo) {
        for (VelkaroButton *button : content->findChildren<VelkaroButton *>())
            button->setOnPressed({});
    }
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(this, content));
}

// Shows the sign-in question at most once at a time. m_sessionSheet marks the open sheet: it is
// set before the sheet is shown and cleared when the sheet's result arrives.
void RavevidiAccountPage::showSessionExpiredSheet()
{
    // Several refused requests can each ask for this sheet. While one is open, the later calls end
    // here and do not stack another on top.
    if (m_sessionSheet)
        return;
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"sessionExpiredSheet"_s, &column);
    auto *padlock = new AccountRows::FilledBox([](const QWidget *) { return VelkaroTheme::withAlpha(sessionOrange, 0.1); },
                                               -1, content);
    padlock->setIcon(VelkaroIcons::lock, 48, [](const QWidget *) { return sessionOrange; });
    padlock->setFixedSize(88, 88);
    column->addWidget(padlock, 0, Qt::AlignHCenter);
    VelkaroText *title = AccountRows::text(localizedText(u"sessionExpired", u"Session Expired"_s), 20, 700, 1, content);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    VelkaroText *description = AccountRows::text(
        localizedText(u"sessionExpiredDesc",
                      u"Your session has expired for security reasons. Please log in again to continue."_s),
        14, 400, 0.6, content);
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    column->addWidget(description);
    VelkaroButton *again = sheetButton(u"logInAgain"_s, localizedText(u"logInAgain", u"Log In Again"_s), content);
    // Replaces the height of 50 that sheetButton has set.
    again->setButtonHeight(48);
    // The whole window returns to the sign-in page; the session has already ended.
    QPointer<Navigator> root(Navigator::rootOf(this));
    // Lives on the heap so that copies of the handler share it and the navigation starts once.
    auto pressed = std::make_shared<bool>(false);
    again->setOnPressed([content, root, pressed] {
        if (std::exchange(*pressed, true))
            return;   // a second press while the sheet leaves
        // Closing the sheet can destroy the button and with it this handler's captures, so the
        // navigator is copied to the stack before the close. The QPointer turns null if the
        // navigator itself goes.
        const QPointer<Navigator> navigator = root;
        VelkaroBottomSheet::close(content);
        if (navigator)
            navigator->pushNamedAndRemoveAll(u"/login"_s);
    });
    column->addWidget(again);
    m_sessionSheet = content;
    SheetOptions options;
    // The sheet is not to be dismissed by the user, which leaves the button as the way onward.
    options.isDismissible = false;
    QPointer<RavevidiAccountPage> self(this);
    // Clearing the mark lets a later expiry open the sheet again. The page may be gone when the
    // result arrives, hence the guarded pointer.
    VelkaroBottomSheet::show(this, content, options).then(this, [self](const QVariant &) {
        if (self)
            self->m_sessionSheet = nullptr;
    });
}
