// The sheets of the merchant's business group, opened from the group section of the account
// page: settings, members and a member's actions, the leave and delete confirmations, the
// ownership transfer, the picture's source, joining, creating (with the sheet that shows the new
// group's code), the leave-first question and the explore placeholder.
//
// Each sheet closes through its own handle. A sheet that waits for an answer (the members of a
// group) fills in only while it is still open. The settings and members sheets close once the
// group they show is no longer the merchant's current group, so a group already left offers
// nothing more.
#pragma once

#include "modules/ravevidi/account/group_actions.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>

#include <functional>

class RavevidiAccountPage;

namespace GroupSheets {

void showSettings(RavevidiAccountPage &page);
void showMembers(RavevidiAccountPage &page);
void showLeaveConfirmation(RavevidiAccountPage &page);
void showDeleteConfirmation(RavevidiAccountPage &page);
// Loads the members and opens the transfer sheet, or says why there is nobody to choose.
QCoro::Task<void> showTransfer(QPointer<RavevidiAccountPage> page);
// The picture's source; `picked` gets the checked picture (never when cancelled or refused).
void showImageOptions(RavevidiAccountPage &page, const QWidget *over, std::function<void(QByteArray)> picked);

void showJoin(RavevidiAccountPage &page);
void showCreate(RavevidiAccountPage &page);
void showExplore(RavevidiAccountPage &page);
void showCreated(RavevidiAccountPage &page, const QString &code);
// The question whether to leave the current group first; true: leave.
QCoro::Task<bool> askLeaveFirst(QPointer<RavevidiAccountPage> page, LeaveFirstPurpose purpose);

} // namespace GroupSheets
