// The merchant's community on the account page: the followers load (into the page state's
// `_followers` and `_followerStats`), the statistics request sent beside it, and the removal of
// a follower. Both loads are registered with the page's loaders.
//
// A removal takes the follower out of the page's list and count at once and then asks the
// backend; a refused or failed removal says so and reloads the list, so the page shows the
// backend's followers again.
#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

class RavevidiAccountPageState;

namespace CommunityActions {

inline constexpr std::chrono::seconds requestTimeout{30};

// `GET /api/ravevidi/followers`; a failed load keeps what the page shows.
QCoro::Task<void> _loadFollowers(RavevidiAccountPageState &page);
// `GET /api/ravevidi/stats`: the dashboard shows the figures; the page only redraws.
QCoro::Task<void> _loadRavevidiStats(RavevidiAccountPageState &page);

// Takes every follower with `followerId` out of `_followers` and lowers the follower count.
void removeLocally(RavevidiAccountPageState &page, const QString &followerId);
// `DELETE /ravevidi/followers/{id}` (no "/api" prefix); nothing is sent without a stored token.
// True when the backend confirmed the removal.
QCoro::Task<bool> _removeFollower(RavevidiAccountPageState &page, QString followerId);

} // namespace CommunityActions
