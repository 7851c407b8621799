#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// A reference to a file that still finds it after it was renamed or moved
/// within the same file system: the file's device and inode, what tells it
/// from a later file given the same inode (the file system's handle and the
/// birth time where there are such, its modification time and size) plus its
/// path when the bookmark was made. The bytes are opaque to callers.
namespace ferrick::clipboard::FileBookmark {

/// A bookmark of the file or folder at the absolute `path`; none when nothing is there.
std::optional<QByteArray> make(const QString &path);

/// The file's current absolute path: its old path when the same file is still
/// there, else the first place under the old parent folder (or up to two
/// folders above it, on the same file system, within a bounded walk) where the
/// same file now lives. None when the bytes are not a bookmark or the file is
/// gone (a new file that was given the old one's inode is not it). Where the
/// file system gives out neither handles nor birth times, a file found away
/// from its old path must also keep its modification time and size. Never follows symbolic links while searching.
std::optional<QString> resolve(const QByteArray &bookmark);

/// The old path when the same file is still there; none otherwise. Looks at
/// that one place only (no search), so it is quick.
std::optional<QString> resolveInPlace(const QByteArray &bookmark);

} // namespace ferrick::clipboard::FileBookmark
