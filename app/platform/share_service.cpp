/*
 * Saves a document through a file dialog that does not block, and holds the program's current
 * share service. shareFile opens the dialog, suspends until it finishes, then writes the bytes to
 * the chosen path and reports them as shared, cancelled or failed. The service lives in a
 * function-local static that shareService fills on demand and setShareService replaces.
 */
#include "platform/share_service.h"

#include "platform/app_directories.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace {

std::unique_ptr<ShareService> &installedShareService()
{
    static std::unique_ptr<ShareService> service;
    return service;
}

} // namespace

QCoro::Task<ShareResult> DesktopShareService::shareFile(QByteArray bytes, QString fileName)
{
    // Only the last segment of the suggestion: a name can never choose the folder.
    const QString name = QFileInfo(fileName).fileName();
    // The dialog is a child of the active window and dies with it, so the pointer must be checked
    // again after the wait.
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
    // The selection is read after the dialog has closed, so closing must not delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QString folder = AppDirectories::documents();
    if (!folder.isEmpty())
        dialog->setDirectory(folder);
    dialog->selectFile(name);
    if (name.endsWith(u".pdf"_s, Qt::CaseInsensitive)) {
        dialog->setNameFilter(u"PDF (*.pdf)"_s);
        dialog->setDefaultSuffix(u"pdf"_s);
    }
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return ShareResult{false, true, {}, {}};
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty())
        co_return ShareResult{false, true, {}, {}};
    const QString path = files.first();
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        co_return ShareResult{false, false, path, file.errorString()};
    co_return ShareResult{true, false, path, {}};
}

namespace Platform {

ShareService &shareService()
{
    std::unique_ptr<ShareService> &service = installedShareService();
    if (!service)
        service = std::make_unique<DesktopShareService>();
    return *service;
}

// Destroys the service installed before, so references to it end here; after a null one, the next
// shareService call makes the desktop service.
void setShareService(std::unique_ptr<ShareService> service)
{
    installedShareService() = std::move(service);
}

} // namespace Platform
