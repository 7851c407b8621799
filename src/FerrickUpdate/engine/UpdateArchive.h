#pragma once

#include <QString>

namespace ferrick::update {

/// Unpacks an update archive (any format and compression libarchive reads)
/// into an empty folder, refusing the whole archive at the first entry that
/// could reach outside that folder or carry privileges:
/// - absolute paths, ".." components, empty names;
/// - a path through a symbolic link (every folder is opened without following links);
/// - symbolic links that are absolute or resolve outside the top folder;
/// - hard links, device files, FIFOs and sockets;
/// - setuid, setgid or sticky bits;
/// - the same path twice.
/// Permissions are kept up to 0755 (so execute bits survive); owners are not.
/// Blocking; for a worker thread.
namespace UpdateArchive {

struct Limits {
    qint64 maxTotalBytes = qint64(2) << 30;
    int maxEntries = 100000;
};

struct Result {
    bool ok = false;
    /// What was wrong, naming the entry.
    QString error;
};

/// `destination` must be an existing, empty folder. On failure it may hold
/// part of the archive; the caller removes it.
Result extract(const QString &archivePath, const QString &destination, const Limits &limits = {});

/// Whether a symbolic link at `entryPath` with `target` stays inside the
/// top folder of the archive (the application folder): relative, with ".."
/// only as leading components and never climbing out of that top folder.
bool isContainedLink(const QString &entryPath, const QString &target);

} // namespace UpdateArchive

} // namespace ferrick::update
