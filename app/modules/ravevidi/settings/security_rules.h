// The rules of the merchant's security and account sheets that need no view: the check of the
// second-factor set-up entries; how the answers of the password change and the account deletion
// read is shared with the driver (shared/services/account_answers.h).
#pragma once

#include "shared/services/account_answers.h"

#include <QString>

#include <optional>

namespace SecurityRules {

inline constexpr qsizetype secondFactorCodeLength = 8;

// The first rule the entries break, as its banner says it; nothing when they pass. The entries
// are judged as typed: nothing is trimmed.
std::optional<QString> secondFactorSetupError(const QString &code, const QString &password);

} // namespace SecurityRules
