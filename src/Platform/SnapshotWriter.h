#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace ferrick::platform {

/// Replaces a file so that readers see either the old or the new complete
/// content at every moment: the bytes go to a new temporary file in the same
/// folder (created exclusively, never through a symbolic link, with an
/// unpredictable name and mode 0600), are flushed to disk, and the temporary
/// file is renamed over the target.
///
/// The write is refused (false, logged, nothing changed) when the target path
/// is a symbolic link, dangling or not, or anything but a regular file, and
/// when its folder is missing. Blocks for one small file write, and with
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

} // namespace SnapshotWriter

} // namespace ferrick::platform
