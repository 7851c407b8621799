#pragma once

#include "Platform/posix/FileDescriptor.h"

#include <QString>

#include <functional>
#include <variant>

/// Code that pulls in large libraries (the media decoders) lives in modules of
/// its own, loaded on first use: a program linked against them would load and
/// relocate every one of them, and their own dependencies, before main() runs.
///
/// The system loader maps what a file's header promises and faults inside the
/// mapping when the file is shorter, and opening a named pipe waits for a
/// writer; so no module file reaches it unchecked (checkedFile()). A module
/// that fails the check is as good as missing: its entry is an error naming
/// the module and why.
namespace ferrick::platform::LoadableModule {

/// The folder of the program's modules: "modules" beside the program in its
/// bundle, or in the build folder's bundle when the running program has none
/// (the unit tests).
QString folder();

/// Tests only: look for modules in `folder` from now on (a missing module's
/// failure path); an empty one restores the usual folder. Modules already
/// loaded stay loaded under their own path.
void setFolderForTesting(const QString &folder);

/// The file beside a module in which the build records it: "<size> <SHA-256 in hex>".
QString recordPath(const QString &modulePath);

/// A module file opened and checked for the loader.
struct CheckedFile {
    FileDescriptor fd;
    /// The path that names the checked file itself ("/proc/self/fd/<n>"), so
    /// the loader maps what was checked even if the module's name is pointed
    /// elsewhere meanwhile.
    QByteArray loaderPath() const;
};

/// Opens the module at `path` without waiting (a named pipe or a device is
/// refused, never opened for reading) and checks it: a regular file (a
/// symbolic link only to a regular file in the same folder), of the size and
/// SHA-256 its record (recordPath()) holds, an ELF object for this machine
/// whose program headers and loaded segments lie inside the file. Or why not,
/// in words. Reads the whole file: run it off the main thread.
std::variant<CheckedFile, QString> checkedFile(const QString &path);

/// The address of the entry `symbol` of the module file `fileName` in
/// folder(), which is loaded on first use and stays loaded; or why it could
/// not be loaded (missing, damaged, no such entry). A failed load is tried
/// again on the next call. Safe on any thread, but the first call reads and
/// loads the module: never call it on the main thread. Only loads of the
/// same module wait for each other.
std::variant<void *, QString> entry(const QString &fileName, const char *symbol);

/// entry() on a thread of its own; `done` is called there with its answer.
/// A load that never ends keeps only that thread. `symbol` must outlive the
/// call (a string literal).
void entryInBackground(const QString &fileName, const char *symbol,
                       std::function<void(std::variant<void *, QString>)> done);

} // namespace ferrick::platform::LoadableModule
