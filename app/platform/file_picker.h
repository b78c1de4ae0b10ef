// Picking one file from the user's folders for an upload (a chat document, a vehicle paper): a
// file dialog offering only the extensions the caller names. The file stays where it is; the
// caller gets its path, name and size and reads it when it sends it.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

struct FilePickRequest {
    QString title;            // the dialog's title
    QString filterName;       // shown for the filter, e.g. "PDF"
    QStringList extensions;   // without the dot, lower case; offered in either case
};

struct PickedFile {
    bool cancelled = false;   // the user closed the dialog without a file
    QString path;             // absolute path of the chosen file
    QString name;             // its last path segment, as written on disk
    qint64 size = -1;         // bytes, as the file system tells it
    QString error;            // why there is no file (an unreadable folder, ...)

    bool hasFile() const { return !cancelled && error.isEmpty() && !path.isEmpty(); }
    // The file at `path` as a pick would report it (name and size read from the disk).
    static PickedFile at(const QString &path);
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    virtual QCoro::Task<PickedFile> pickFile(FilePickRequest request) = 0;
};

// The desktop's file dialog.
class DesktopFilePicker final : public FilePicker {
public:
    QCoro::Task<PickedFile> pickFile(FilePickRequest request) override;
};
