// Wiping what this machine keeps of the user: every secret of the secure store, then every key
// of the preference store (session, display settings, remembered accounts, caches of every
// part). Sign-out and account deletion end this way.
#pragma once

#include "platform/secure_store.h"

#include <QCoroTask>

namespace LocalData {

// The secrets go first: when the secure store cannot be cleared the result says why and the
// preferences stay, so the session is either wholly gone or still whole.
QCoro::Task<SecretResult> clearEverything();
// After the account is gone on the backend nothing of it may still be offered here (the sign-in
// page's remembered accounts): the preferences go whatever the secure store answers, and the
// result says whether the secrets went too.
QCoro::Task<SecretResult> clearAfterAccountDeletion();

} // namespace LocalData
