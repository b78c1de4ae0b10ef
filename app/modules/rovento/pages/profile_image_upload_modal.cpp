/*
 * Builds the photo sheet's column once and leaves the work to a state object: a tapped row calls
 * the state, and the state answers through signals. `changed` leads to `refresh`, `notice` to a
 * notification, and `closeRequested` to closing the sheet. `refresh` switches just two things, the
 * progress block and what Cancel does; the rows stay as built and ask the state when tapped
 * whether they may act.
 */
#include "modules/rovento/pages/profile_image_upload_modal.h"

#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/driver_account_sections.h"
#include "modules/rovento/account/profile_image_state.h"
#include "modules/rovento/pages/driver_account_icons.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr VelkaroIcon photoSheetLibraryIcon{0xe413};

VelkaroText *photoSheetText(const QString &text, qreal size, int weight, qreal opacity, QWidget *parent)
{
    return new VelkaroText(text, VelkaroText::inkStyle(size, weight, opacity), parent);
}

// A namespace-scope object, so its constructor runs during static initialisation and ties the
// sheet's name to its opener without a caller having to name the sheet class.
const DriverAccountSheetRegistration profilePhotoSheet(DriverAccountSheets::profilePhoto,
                                                       ProfileImageUploadModal::_showProfileImageModal);

} // namespace

// The state is created in the initialiser list because the body already needs it: `hasPhoto`
// decides on a row and `_buildImageOption` takes a guarded pointer to it. The user data and the
// callback are moved into the state; the sheet keeps neither.
ProfileImageUploadModal::ProfileImageUploadModal(bool isLight, DriverAccountData userData,
                                                 std::function<void(const QString &)> onImageUpdated, QWidget *parent)
    : QWidget(parent),
      m_isLight(isLight),
      m_state(new ProfileImageUploadModalState(std::move(userData), std::move(onImageUpdated), this))
{
    setObjectName(u"profilePhotoSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(6);
    column->addWidget(new DragHandle(this), 0, Qt::AlignHCenter);
    auto *header = new QHBoxLayout;
    header->addWidget(new VelkaroIconView(DriverAccountIcons::cameraAlt, 22, this));
    header->addWidget(photoSheetText(localizedText(u"profilePhoto", u"Profile Photo"_s), 20, 700, 1, this), 1);
    column->addLayout(header);
    column->addSpacing(10);

    // The rows store these actions. A QPointer turns null when the state is destroyed, so an
    // action called after that does nothing instead of following a dangling pointer.
    QPointer<ProfileImageUploadModalState> state(m_state);
    column->addWidget(_buildImageOption(u"takePhoto"_s, DriverAccountIcons::cameraAlt, localizedText(u"takePhoto", u"Take Photo"_s),
                                        localizedText(u"useCameraToTakeANewPhoto", u"Use Camera To Take A New Photo"_s),
                                        [state] {
                                            if (state)
                                                state->_pickImageFromCamera();
                                        }));
    column->addWidget(_buildImageOption(u"chooseFromGallery"_s, photoSheetLibraryIcon,
                                        localizedText(u"chooseFromGallery", u"Choose from Gallery"_s),
                                        localizedText(u"selectAnExistingPhoto", u"Select An Existing Photo"_s), [state] {
                                            if (state)
                                                state->_pickImageFromGallery();
                                        }));
    // Asked once, while the sheet is built: a photo added or removed while it is open does not
    // change the rows.
    if (m_state->hasPhoto()) {
        column->addWidget(_buildImageOption(u"removePhoto"_s, VelkaroIcons::deleteIcon, localizedText(u"removePhoto", u"Remove Photo"_s),
                                            localizedText(u"removeCurrentProfilePhoto", u"Remove Current Profile Photo"_s),
                                            [state] {
                                                if (state)
                                                    state->_removeProfileImage();
                                            },
                                            true));
    }

    // Built in any case and shown or hidden by `refresh`. A box layout gives a hidden widget no
    // room, and the 16 px above the spinner belong to this block, so they vanish with it.
    m_progress = new QWidget(this);
    m_progress->setObjectName(u"uploadProgress"_s);
    auto *progress = new QVBoxLayout(m_progress);
    progress->setContentsMargins(0, 16, 0, 0);
    progress->addWidget(new PenviraLoadingIndicator(80, m_progress), 0, Qt::AlignHCenter);
    VelkaroText *uploading = photoSheetText(localizedText(u"uploadingImage", u"Uploading image..."_s), 14, 500, 0.7, m_progress);
    uploading->setAlignment(Qt::AlignHCenter);
    progress->addWidget(uploading);
    column->addWidget(m_progress);

    column->addSpacing(10);
    m_cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), {}, this);
    m_cancel->setObjectName(u"cancelButton"_s);
    m_cancel->setSecondary(true);
    m_cancel->setButtonWidth(VelkaroButton::fullWidth);
    m_cancel->setButtonHeight(48);
    column->addWidget(m_cancel);

    connect(m_state, &ProfileImageUploadModalState::changed, this, &ProfileImageUploadModal::refresh);
    connect(m_state, &ProfileImageUploadModalState::notice, this, [this](NotificationType type, const QString &message) {
        TopNotification::show(this, message, type);
    });
    connect(m_state, &ProfileImageUploadModalState::closeRequested, this, [this] { VelkaroBottomSheet::close(this); });
    // The first call hides the idle progress block and gives Cancel its handler, so it must come
    // after both widgets exist. Without it both would wait for the state's first `changed`.
    refresh();
}

ProfileImageUploadModal *ProfileImageUploadModal::_showProfileImageModal(RoventoAccountPage &page)
{
    // The callback may run after the page's state is gone; the guarded pointer then drops the new
    // picture's URL. The user data, by contrast, is passed by value, so the sheet works on the
    // copy made at opening.
    QPointer<RoventoAccountPageState> target(page.state());
    auto *modal = new ProfileImageUploadModal(page.isLight(), page.state()->_userData, [target](const QString &url) {
        if (target)
            target->_onProfileImageUpdated(url);
    });
    VelkaroBottomSheet::show(&page, modal);
    return modal;
}

// Makes one row of badge, title with subtitle, and chevron, wrapped in a tap area that carries
// `name` as its object name. A destructive row differs in colour alone: badge and title turn red,
// while the subtitle and chevron stay as in the others.
QWidget *ProfileImageUploadModal::_buildImageOption(const QString &name, VelkaroIcon icon, const QString &title,
                                                    const QString &subtitle, std::function<void()> action, bool isDestructive)
{
    auto *content = new QWidget;
    content->setMinimumHeight(60);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto *badge = new VelkaroIconView(icon, 22, content);
    if (isDestructive) {
        badge->setColorRole([](const QWidget *) { return AccentColors::systemRed; });
        badge->setBox(44, 12, [](const QWidget *) { return VelkaroTheme::withAlpha(AccentColors::systemRed, 0.1); });
    } else {
        badge->setBox(44, 12, [](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.06); });
    }
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    VelkaroText *titleText = photoSheetText(title, 16, 600, 1, content);
    if (isDestructive) {
        // Keeps the 16/600 style resolved for the widget and replaces just its colour.
        titleText->setTextStyle([](const QWidget *context) {
            return VelkaroText::inkStyle(16, 600)(context).withColor(AccentColors::systemRed);
        });
    }
    texts->addWidget(titleText);
    texts->addWidget(photoSheetText(subtitle, 13, 400, 0.6, content));
    row->addLayout(texts, 1);
    row->addWidget(new VelkaroIconView(VelkaroIcons::chevronRight, 18, content));
    auto *tap = new VelkaroTap(content, this);
    tap->setObjectName(name);
    QPointer<ProfileImageUploadModalState> state(m_state);
    // The upload flag is read at each tap, not when the row is built, so `refresh` need not
    // disable the rows.
    tap->setOnTap([state, action = std::move(action)] {
        // Shown but idle while an upload or removal runs.
        if (!state || state->_isUploading)
            return;
        // Comes after the check, so an ignored tap gives no vibration either.
        Platform::haptics().lightImpact();
        action();
    });
    return tap;
}

// Runs on each `changed` and may be repeated freely, since it sets both widgets from the state's
// flag alone. While an upload runs Cancel has no handler; the state can still close the sheet
// itself through `closeRequested`. Once the flag drops, the closing handler is put back.
void ProfileImageUploadModal::refresh()
{
    m_progress->setVisible(m_state->_isUploading);
    if (m_state->_isUploading) {
        m_cancel->setOnPressed({});
        return;
    }
    m_cancel->setOnPressed([this] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(this);
    });
}
