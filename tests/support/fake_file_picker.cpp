/*
 * Records each request before answering it, and uses up the prepared answers from the front, so
 * they must be queued in the order of the picks.
 */
#include "support/fake_file_picker.h"

#include "platform/platform.h"

QCoro::Task<PickedFile> FakeFilePicker::pickFile(FilePickRequest request)
{
    requests << std::move(request);
    co_return answers.isEmpty() ? PickedFile{true, {}, {}, -1, {}} : answers.takeFirst();
}

FakeFilePicker *FakeFilePicker::install()
{
    auto picker = std::make_unique<FakeFilePicker>();
    FakeFilePicker *raw = picker.get();
    Platform::setFilePicker(std::move(picker));
    return raw;
}
