// The rules of the merchant's security and account sheets that need no view: the check of the
// second-factor set-up entries, and how the answers of the password change and the account
// deletion read.
#pragma once

#include "core/net/http_client.h"

#include <QString>

#include <optional>

namespace SecurityRules {

inline constexpr qsizetype secondFactorCodeLength = 8;

// The first rule the entries break, as its banner says it; nothing when they pass. The entries
// are judged as typed: nothing is trimmed.
std::optional<QString> secondFactorSetupError(const QString &code, const QString &password);

// The password change: changed only for status 200 with `success` true; otherwise the banner.
struct PasswordChangeAnswer {
    bool changed = false;
    QString failure;
};
PasswordChangeAnswer passwordChangeAnswer(const HttpResponse &response);

// The account deletion: done only for a 2xx answer whose body, when it is a JSON object that
// carries `success`, says true (an empty body counts; a body that cannot be read does not).
struct DeletionAnswer {
    bool deleted = false;
    QString failure;
};
DeletionAnswer deletionAnswer(const HttpResponse &response);

} // namespace SecurityRules
