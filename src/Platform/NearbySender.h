#pragma once

#include <QString>

namespace ferrick::platform {

/// Sends a file to a device nearby through the desktop's sender, which lets
/// the person pick the device. Main thread; never blocks.
class NearbySender
{
public:
    virtual ~NearbySender() = default;
    NearbySender(const NearbySender &) = delete;
    NearbySender &operator=(const NearbySender &) = delete;

    /// Hands the file at `path` to the sender. False, starting nothing, when
    /// the desktop has no sender or it could not be started (logged, never
    /// shown); true means the sender started, not that the file went.
    virtual bool send(const QString &path) = 0;

protected:
    NearbySender() = default;
};

} // namespace ferrick::platform
