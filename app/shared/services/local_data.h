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

} // namespace LocalData
