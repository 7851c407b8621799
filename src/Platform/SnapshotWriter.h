#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <chrono>

namespace ferrick::platform {

/// Replaces a file so that readers see either the old or the new complete
/// content at every moment: the bytes go to a new temporary file in the same
/// folder (created exclusively, never through a symbolic link, with an
/// unpredictable name and mode 0600), are flushed to disk, and the temporary
/// file is renamed over the target.
///
/// write() and writeBytes() refuse (false, logged, nothing changed) a target
/// path that is a symbolic link, dangling or not, or anything but a regular
/// file, and a missing folder. Blocks for one small file write, and with
/// `Durability::Flushed` for the disk too.
namespace SnapshotWriter {

/// `Flushed`: the file and its rename are on disk before the write returns
/// (what a later start reads back). `Replaced`: the same whole-file
/// replacement for readers, without waiting for the disk, for files that
/// matter only while the program runs (test-channel snapshots): a flush can
/// wait seconds on a busy disk, and these are written on the main thread.
enum class Durability { Flushed, Replaced };

/// Writes `object` as compact UTF-8 JSON with its keys sorted.
bool write(const QString &path, const QJsonObject &object, Durability durability = Durability::Flushed);

/// Writes `bytes` as they are.
bool writeBytes(const QString &path, const QByteArray &bytes, Durability durability = Durability::Flushed);

/// What a write does with what already lies at the target path.
enum class Existing {
    /// A regular file is replaced; a symbolic link (dangling or not), a pipe or
    /// anything else refuses the write. The rule for Ondrel's own data folder.
    RegularFileOnly,
    /// Whatever lies there is replaced by the rename (a symbolic link or a
    /// named pipe included), never written through or opened; only a folder
    /// makes the rename fail. For files in folders that the desktop and other
    /// programs share (desktop entries, icons), where something left at the
    /// path must neither stop the write nor redirect it elsewhere.
    Replace,
};

struct Options {
    Durability durability = Durability::Flushed;
    Existing existing = Existing::RegularFileOnly;
    /// The new file's permission bits, before the umask.
    unsigned permissions = 0600;
};

/// Writes `bytes` as they are under `options`. On failure false, nothing
/// changed, and the reason in `error` (when given, naming the path); nothing is
/// logged, so it may run on a worker that outlives the logging statics.
bool replace(const QString &path, const QByteArray &bytes, const Options &options, QString *error = nullptr);

/// Queues `bytes` for `path` on the process's one snapshot writer thread and
/// returns at once: the caller never waits on the disk. Writes to one path
/// are made in the order given; one still waiting when a newer one for the
/// same path comes is replaced by it (readers only ever want the newest). A
/// write that fails is logged, as writeBytes() logs it. For files written
/// from the main thread and read by other programs (test-channel snapshots,
/// reports), never for a file this process reads back.
void writeInBackground(const QString &path, QByteArray bytes, Durability durability = Durability::Flushed);

/// writeInBackground() of `object` as compact UTF-8 JSON with its keys sorted.
void writeInBackground(const QString &path, const QJsonObject &object, Durability durability = Durability::Flushed);

/// Waits until every write queued before the call is made, for at most
/// `timeout`; false when time ran out (a write blocked on the disk), and the
/// writer logs nothing from then on, so a quit may end while it still writes.
bool finishBackgroundWrites(std::chrono::milliseconds timeout);

} // namespace SnapshotWriter

} // namespace ferrick::platform
