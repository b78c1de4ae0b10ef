// How the answers of the password change and the account deletion read, for the account sheets
// of both sides. Every reading gives a verdict and, when it is not a success, the banner's text.
#pragma once

#include "core/net/http_client.h"

#include <QString>

namespace SecurityRules {

// The password change: changed only for status 200 with `success` true; otherwise the banner.
struct PasswordChangeAnswer {
    bool changed = false;
    QString failure;
};
PasswordChangeAnswer passwordChangeAnswer(const HttpResponse &response);

// The merchant's account deletion: done only for a 2xx answer whose body, when it is a JSON
// object that carries `success`, says true (an empty body counts; a body that cannot be read
// does not).
struct DeletionAnswer {
    bool deleted = false;
    QString failure;
};
DeletionAnswer deletionAnswer(const HttpResponse &response);

// The driver's account deletion: done only for status 200 with `success` true, so an answer
// that says nothing never empties this machine. A refusal shows the reply's `message` when it
// has a text one, else "Failed to delete account"; a failed connection "Failed to delete
// account. Please try again."
DeletionAnswer confirmedDeletionAnswer(const HttpResponse &response);

} // namespace SecurityRules
