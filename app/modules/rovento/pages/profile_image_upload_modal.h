// The driver's profile photo sheet: "Take Photo", "Choose from Gallery", "Remove Photo" while
// there is a photo, the upload's progress, and "Cancel". Shown directly over the account page
// (its header and the shell's sheet flag stay as they are); its work is a
// `ProfileImageUploadModalState`.
#pragma once

#include "modules/rovento/records/driver_account_data_record.h"
#include "shared/widgets/velkaro_icons.h"

#include <QWidget>
#include <functional>

class ProfileImageUploadModalState;
class RoventoAccountPage;
class VelkaroButton;

class ProfileImageUploadModal final : public QWidget {
    Q_OBJECT

public:
    ProfileImageUploadModal(bool isLight, DriverAccountData userData, std::function<void(const QString &)> onImageUpdated,
                            QWidget *parent = nullptr);

    ProfileImageUploadModalState *state() const { return m_state; }

    // Opens the sheet on `page`, its news going to the page's `_onProfileImageUpdated`.
    static ProfileImageUploadModal *_showProfileImageModal(RoventoAccountPage &page);

private:
    QWidget *_buildImageOption(const QString &name, VelkaroIcon icon, const QString &title, const QString &subtitle,
                               std::function<void()> action, bool isDestructive = false);
    void refresh();

    bool m_isLight;
    ProfileImageUploadModalState *m_state;
    QWidget *m_progress;
    VelkaroButton *m_cancel;
};
