// The header names a request carried beyond those the HTTP stack adds on its own, so tests
// can check exactly which headers the application chose to send.
#pragma once

#include "support/fake_server.h"

inline QList<QByteArray> applicationHeaderNames(const FakeRequest &request)
{
    static const QList<QByteArray> transport{"host", "connection", "accept-encoding", "accept-language", "user-agent"};
    QList<QByteArray> names;
    for (const QByteArray &name : request.headerNames()) {
        if (!transport.contains(name))
            names << name;
    }
    return names;
}
