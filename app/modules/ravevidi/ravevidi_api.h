// How the merchant pages talk to the backend: the stored token, read anew before each request,
// and GET requests with the JSON content type and that token.
#pragma once

#include "shared/net/http_client.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

namespace RavevidiApi {

// The stored `auth_token`; nothing when none is stored or the keyring cannot be read.
QCoro::Task<std::optional<QString>> storedAuthToken();

// GET base URL + `pathAndQuery` (which begins with "/api/") with `Content-Type`
// "application/json" and, when `token` is not empty, `Authorization` "Bearer " + token.
QCoro::Task<HttpResponse> get(QString pathAndQuery, std::optional<QString> token,
                              std::optional<std::chrono::milliseconds> timeout = std::nullopt);

} // namespace RavevidiApi
