#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

/// The copies a drag out of the shelf hands to other programs: one private
/// folder per drag under "app.ferrick.shelf-dragout" in a root folder (the
/// user's runtime folder, held in memory, or for a copy that would not fit
/// there a folder on disk: `DragRoots`), and the sweep of old ones. The
/// namespace folder must be a real folder of this user with no access for
/// others; when it is anything else (a link, someone else's) nothing is
/// copied into it and nothing in it is swept. Links are copied, and swept,
/// as links; nothing is ever followed. Safe on any thread.
namespace ferrick::shelf::ShelfDragOutPolicy {

QString namespaceRoot(const QString &root);
/// The namespace folder, made (mode 0700) when missing; none when it is not a private folder of this user.
std::optional<QString> privateNamespace(const QString &root);
/// A fresh upper-case UUID.
QString defaultUniqueName();
/// A copy whose per-drag folder is made and whose bytes are still to come.
struct PreparedCopy {
    /// What is copied (clean absolute path).
    QString source;
    /// The new per-drag folder.
    QString folder;
    /// Where the copy goes: the folder plus the source's own name.
    QString path;
};
/// Makes the per-drag folder (named by `makeUniqueName`) for a copy of
/// `source` and names the copy; quick, nothing is copied. None when the
/// folder cannot be made.
std::optional<PreparedCopy> prepare(const QString &source, const QString &root,
                                    const std::function<QString()> &makeUniqueName = defaultUniqueName);
/// Copies into a prepared folder; may take long (large files). False when it
/// fails, or when `stop` turns true meanwhile; the folder is then removed.
bool copyPrepared(const PreparedCopy &copy, const std::atomic<bool> *stop = nullptr);
/// Copies `source` (a file, a folder with its contents, or a link) into a new
/// folder named by `makeUniqueName` and returns the copy's path (same file
/// name). Nothing is left behind when it fails.
std::optional<QString> materialize(const QString &source, const QString &root,
                                   const std::function<QString()> &makeUniqueName = defaultUniqueName);
/// The two roots a drag's copy may go under.
struct DragRoots {
    /// The runtime folder: in memory, a tenth of it at most; empty when there is none.
    QString memory;
    /// A folder on disk (the user's cache folder), made when missing.
    QString disk;
};
/// Free bytes for this user on the file system holding `path`; none when it cannot be read.
std::optional<qint64> freeBytes(const QString &path);
/// The bytes a copy of `source` takes: its regular files' sizes (links are copied as links).
qint64 copyBytes(const QString &source);
/// The root a copy of `source` goes under: the memory root while the copy
/// takes at most half of its free space (so a copy never fills it, and a large
/// file is not held in memory for a day), else the disk root.
QString rootFor(const QString &source, const DragRoots &roots,
                const std::function<std::optional<qint64>(const QString &)> &freeSpace = freeBytes);
/// prepare() under rootFor().
std::optional<PreparedCopy> prepareForDrag(
    const QString &source, const DragRoots &roots,
    const std::function<std::optional<qint64>(const QString &)> &freeSpace = freeBytes);
/// materialize() under rootFor().
std::optional<QString> materializeForDrag(
    const QString &source, const DragRoots &roots,
    const std::function<std::optional<qint64>(const QString &)> &freeSpace = freeBytes);
/// Removes every entry of the namespace folder last modified at least
/// `olderThan` seconds before `now`; errors are ignored.
void cleanupStaleCopies(const QString &root, double olderThan, double now);

} // namespace ferrick::shelf::ShelfDragOutPolicy
