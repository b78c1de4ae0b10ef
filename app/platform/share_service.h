// Handing a document the application made (a certificate, an invoice) to the driver: the
// platform's share facility. On the desktop that is a save dialog opening in the documents
// folder (`AppDirectories::documents()`) with the document's name filled in; the bytes are
// written where the driver chose, never anywhere else.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

struct ShareResult {
    bool shared = false;      // the bytes were handed over (written, on the desktop)
    bool cancelled = false;   // the driver closed the dialog without choosing
    QString path;             // where they went, when the platform tells
    QString error;            // why they could not be handed over
};

class ShareService {
public:
    virtual ~ShareService() = default;
    // `fileName` is a suggestion: a name without folders.
    virtual QCoro::Task<ShareResult> shareFile(QByteArray bytes, QString fileName) = 0;
};

class DesktopShareService final : public ShareService {
public:
    QCoro::Task<ShareResult> shareFile(QByteArray bytes, QString fileName) override;
};

namespace Platform {
// The share facility (made on first use); tests install a fake.
ShareService &shareService();
void setShareService(std::unique_ptr<ShareService> service);
} // namespace Platform
