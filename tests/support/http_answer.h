// An answer as the HTTP client hands it over: `status` with `body`, no transport error.
#pragma once

#include "core/net/http_client.h"

#include <QByteArray>

inline HttpResponse httpAnswer(int status, const QByteArray &body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    return response;
}
