#pragma once

#include "Platform/posix/FileDescriptor.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace ferrick::platform {

/// Opening and reading files that must be regular files. A named pipe, device or
/// socket where a file is expected never blocks the caller: the file is opened
/// with O_NONBLOCK and refused unless fstat() says it is a regular file (for
/// which O_NONBLOCK changes nothing).
namespace RegularFile {

enum class Links {
    Follow, ///< a symbolic link is followed to its target
    Refuse, ///< a symbolic link at the path itself is refused (O_NOFOLLOW)
};

enum class Status {
    Ok,
    Missing,      ///< nothing at the path (or a folder on the way is missing)
    SymbolicLink, ///< a link at the path, with Links::Refuse
    NotRegular,   ///< a folder, pipe, socket or device
    TooLarge,     ///< larger than the limit the caller gave
    Unreadable,   ///< any other failure; see the error text
};

/// An open regular file: its descriptor and what fstat() said about it.
struct Opened {
    Status status = Status::Missing;
    FileDescriptor fd;
    struct stat info {};
    QString error; ///< why, when status is not Ok
};

/// Opens `path` read-only (close-on-exec, without blocking) and checks that it
/// is a regular file. The descriptor is valid only with Status::Ok.
Opened open(const QString &path, Links links = Links::Follow);

struct Contents {
    Status status = Status::Missing;
    QByteArray bytes;
    struct stat info {};
    QString error; ///< why, when status is not Ok
};

/// Reads the whole of an open file from its current offset, refusing (TooLarge)
/// one that holds more than `maxBytes`, even when it grows while being read.
Contents readAll(Opened &opened, qint64 maxBytes);

/// open() then readAll().
Contents read(const QString &path, qint64 maxBytes, Links links = Links::Follow);

/// What lies at `path` itself, without following a link there: Missing,
/// SymbolicLink, NotRegular, Ok (a regular file) or Unreadable (lstat failed
/// for another reason). `error` gets a sentence naming the path when not Ok.
///
/// This is the one rule for the files Ondrel keeps in its data folder (the
/// databases, the snapshots): each is opened or replaced only when it is a
/// regular file or missing, never through a symbolic link.
Status inspect(const QString &path, QString *error = nullptr);

/// inspect() for `name` inside the open folder `folderFd` (fstatat, so the
/// folder cannot be swapped between the check and what follows).
Status inspectAt(int folderFd, const QByteArray &name, int *savedErrno = nullptr);

/// "a symbolic link", "not a regular file", "larger than N bytes", "missing",
/// "unreadable"; empty for Ok.
QString describe(Status status, qint64 maxBytes = 0);

} // namespace RegularFile

} // namespace ferrick::platform
