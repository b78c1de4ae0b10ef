/*
 * Shows the file dialog without a nested event loop: the coroutine opens it, waits for `finished`,
 * and passes the chosen path to `PickedFile::at`, which reads name and size from the disk.
 */
#include "platform/file_picker.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

PickedFile PickedFile::at(const QString &path)
{
    const QFileInfo info(path);
    PickedFile picked;
    picked.path = info.absoluteFilePath();
    picked.name = info.fileName();
    // QFileInfo reports size 0 for a missing file, so -1 keeps that apart from an empty one.
    picked.size = info.exists() ? info.size() : -1;
    if (!info.isFile())
        picked.error = u"The file could not be found"_s;
    return picked;
}

QCoro::Task<PickedFile> DesktopFilePicker::pickFile(FilePickRequest request)
{
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), request.title);
    // The dialog must survive its closing, because the selection is read from it afterwards.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    for (const QString &extension : std::as_const(request.extensions))
        patterns << u"*."_s + extension.toLower() << u"*."_s + extension.toUpper();
    if (!patterns.isEmpty())
        dialog->setNameFilter(request.filterName + u" ("_s + patterns.join(u' ') + u')');
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // The parent window can be destroyed during the wait and take the dialog with it; that counts
    // as a cancel.
    if (!dialog)
        co_return PickedFile{true, {}, {}, -1, {}};
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty())
        co_return PickedFile{true, {}, {}, -1, {}};
    co_return PickedFile::at(files.first());
}
