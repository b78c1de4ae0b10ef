// The sheets of the account page's group section: joining, creating, a group's settings (with
// its leave, delete and transfer sheets), the section's leave confirmation, and the group chat.
// Join, create and chat raise the shell's sheet flag while they are open; join and create also
// hide the dock, and give it back the value it had before they opened. Banners of a sheet that
// closes on success are shown over the page.
#pragma once

#include "shared/widgets/top_notification_state.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class QWidget;
class RoventoAccountPage;

namespace DriverGroupSheets {

void showJoin(RoventoAccountPage &page);
void showCreate(RoventoAccountPage &page);
void showSettings(RoventoAccountPage &page, const QJsonObject &group);
void showLeaveConfirmation(RoventoAccountPage &page);
void showChat(RoventoAccountPage &page, const QJsonObject &group);

// A banner with its title (the kit's default title when none).
void showBanner(const QWidget *context, NotificationType type, const QString &message, const std::optional<QString> &title);

} // namespace DriverGroupSheets
