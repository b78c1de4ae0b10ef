// A file picker for tests: answers each pick with the next prepared answer (a cancel when none
// is left) and records what was asked.
#pragma once

#include "platform/file_picker.h"

#include <QList>

class FakeFilePicker final : public FilePicker {
public:
    QCoro::Task<PickedFile> pickFile(FilePickRequest request) override;

    // Installs a fresh fake as the platform's file picker and hands out a pointer to it.
    static FakeFilePicker *install();

    // Prepared answers: the file at `path` (name and size from the disk), a cancel, an error.
    void answerPath(const QString &path) { answers << PickedFile::at(path); }
    void answerCancel() { answers << PickedFile{true, {}, {}, -1, {}}; }
    void answerError(const QString &error) { answers << PickedFile{false, {}, {}, -1, error}; }

    QList<PickedFile> answers;
    QList<FilePickRequest> requests;
};
