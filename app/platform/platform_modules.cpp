/*
 * Finds optional libraries at run time, loads them and returns the interface each one's entry
 * function answers. An accessor passes its own static slot to a shared loader, which runs the
 * search once and keeps the result, null included. The search goes through the folders in order,
 * so a test override must be set before the first accessor call for that module.
 */
#include "platform/platform_modules.h"

#include "core/console.h"
#include "deploy_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>
#include <mutex>
#include <optional>

namespace {

// Looked up by this exact text, so a module must export the function under an unmangled name.
constexpr const char *moduleEntryName = "penvira_platform_module_v1";
using ModuleEntry = void *(*)();

// The folder of the library this code is linked into: modules are installed beside it.
const int appLibraryAnchor = 0;

// Asks the dynamic linker which loaded file contains the anchor's address, then takes that file's
// folder with symbolic links resolved. Empty when the linker finds none or the file no longer
// exists.
QString appLibraryFolder()
{
    Dl_info info{};
    if (dladdr(&appLibraryAnchor, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath();
}

// An empty list that was set still counts as an override and makes every search fail; an unset one
// means the normal folders.
std::optional<QStringList> &searchFoldersOverride()
{
    static std::optional<QStringList> folders;
    return folders;
}

struct ModuleSlot {
    std::once_flag once;
    void *entry = nullptr;
};

void *loadedEntry(PlatformModules::Module module, ModuleSlot &slot)
{
    // Threads arriving during the first load wait for it and then see its result. A failure is
    // kept as null, so it is neither retried nor reported again.
    std::call_once(slot.once, [&] {
        const PlatformModules::Loaded loaded =
            PlatformModules::load(PlatformModules::fileName(module), PlatformModules::searchFolders());
        if (!loaded.error.isEmpty())
            consoleLine(QStringLiteral("[WARNING] ") + loaded.error + QStringLiteral(": not available"));
        slot.entry = loaded.entry;
    });
    return slot.entry;
}

} // namespace

namespace PlatformModules {

QString fileName(Module module)
{
    switch (module) {
    case Module::Camera:
        return QStringLiteral("libpenvira_camera.so");
    case Module::QrDecoder:
        return QStringLiteral("libpenvira_qr_decoder.so");
    // Leaves the switch for the return below it, which also gives the function a value on every
    // path.
    case Module::Positioning:
        break;
    }
    return QStringLiteral("libpenvira_positioning.so");
}

QStringList searchFolders()
{
    if (searchFoldersOverride())
        return *searchFoldersOverride();
    QStringList folders;
    const QString own = appLibraryFolder();
    if (!own.isEmpty())
        folders << own;
    const QString installed = deploy::text(deploy::installLibraryFolder);
    // Avoids listing the folder twice when the library already runs from the installed one.
    if (!installed.isEmpty() && !folders.contains(installed))
        folders << installed;
    return folders;
}

void setSearchFoldersForTesting(QStringList folders)
{
    searchFoldersOverride() = std::move(folders);
}

Loaded load(const QString &file, const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(file);
        // Just a missing file moves the search on. Once a file is found, a failure to load or
        // answer ends it, and later folders are not tried.
        if (!QFileInfo::exists(path))
            continue;
        // Never unloaded: objects it made may live until the process ends.
        QLibrary library(path);
        if (!library.load())
            return {nullptr, QStringLiteral("The module ") + path + QStringLiteral(" does not load (") + library.errorString() + u')'};
        const auto entry = reinterpret_cast<ModuleEntry>(library.resolve(moduleEntryName));
        if (entry == nullptr)
            return {nullptr, QStringLiteral("The module ") + path + QStringLiteral(" has no entry")};
        void *answer = entry();
        if (answer == nullptr)
            return {nullptr, QStringLiteral("The module ") + path + QStringLiteral(" answered nothing")};
        return {answer, {}};
    }
    return {nullptr, QStringLiteral("No module ") + file + QStringLiteral(" in ") + folders.join(QStringLiteral(", "))};
}

// The cast from an untyped pointer is unchecked: the module must have converted its object to
// exactly this interface type before returning it. The same holds for the two accessors below.
CameraModule *camera()
{
    static ModuleSlot slot;
    return static_cast<CameraModule *>(loadedEntry(Module::Camera, slot));
}

QrDecoderModule *qrDecoder()
{
    static ModuleSlot slot;
    return static_cast<QrDecoderModule *>(loadedEntry(Module::QrDecoder, slot));
}

PositioningModule *positioning()
{
    static ModuleSlot slot;
    return static_cast<PositioningModule *>(loadedEntry(Module::Positioning, slot));
}

} // namespace PlatformModules
