#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

namespace ferrick::platform {

/// One object of the desktop's accessibility tree: the bus name of the
/// application that serves it and its object path.
struct AccessibleObjectRef {
    QString service;
    QString path;
    friend bool operator==(const AccessibleObjectRef &, const AccessibleObjectRef &) = default;
};

/// Asynchronous reads of the accessibility tree. Every answer arrives later
/// on the main thread, exactly once, within `timeoutSeconds`; a failure or a
/// time-out gives the empty answer. Nothing here waits on an application.
class AccessibleTreeReader
{
public:
    virtual ~AccessibleTreeReader() = default;
    AccessibleTreeReader(const AccessibleTreeReader &) = delete;
    AccessibleTreeReader &operator=(const AccessibleTreeReader &) = delete;

    /// The object's children; empty when it has none or could not be read.
    virtual void readChildren(const AccessibleObjectRef &object, double timeoutSeconds,
                              std::function<void(std::vector<AccessibleObjectRef>)> done) = 0;
    /// The object's state set as AT-SPI state bits; none when unreadable.
    virtual void readState(const AccessibleObjectRef &object, double timeoutSeconds,
                           std::function<void(std::optional<quint64>)> done) = 0;

protected:
    AccessibleTreeReader() = default;
};

} // namespace ferrick::platform
