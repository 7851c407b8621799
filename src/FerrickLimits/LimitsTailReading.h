#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ferrick::limits {

/// Reads the last bytes of a file that grows without bound.
class LimitsTailReading
{
public:
    virtual ~LimitsTailReading() = default;
    /// The last `maxBytes` bytes of the file (the whole file when it is shorter;
    /// none when `maxBytes` is 0 or the file is empty). Absent when the file is
    /// missing, unreadable, not a regular file, or a seek or read fails.
    virtual std::optional<QByteArray> tail(const QString &path, qint64 maxBytes) = 0;
};

/// Opens the file without blocking (a named pipe is refused, never waited on),
/// seeks to the tail and reads only that. Keeps no state; calls may run on any
/// thread at once.
class LiveLimitsTailReader final : public LimitsTailReading
{
public:
    std::optional<QByteArray> tail(const QString &path, qint64 maxBytes) override;
};

} // namespace ferrick::limits
