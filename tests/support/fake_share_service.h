// The share facility for tests: keeps what it was handed (bytes and name) and answers at once,
// as shared unless told otherwise.
#pragma once

#include "platform/share_service.h"

#include <QList>

class FakeShareService final : public ShareService {
public:
    struct Shared {
        QByteArray bytes;
        QString fileName;
    };

    QCoro::Task<ShareResult> shareFile(QByteArray bytes, QString fileName) override;

    QList<Shared> shared;
    ShareResult answer{true, false, {}, {}};

    // Installs a fresh fake and hands out a pointer to it (owned by the platform seam).
    static FakeShareService *install();
};
