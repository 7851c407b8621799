#pragma once

#include "FerrickDock/DockWindow.h"
#include "Platform/DistributedNotificationCenter.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace ferrick::platform {
class DefaultsStore;
class TestControlChannel;
} // namespace ferrick::platform

namespace ferrick::dock {

class DockPreviewController;

namespace DockTestControl {
inline const QString defaultsKey = QStringLiteral("FKTestDockControl");
inline const QString feature = QStringLiteral("dock");
inline const QString commandNotification = QStringLiteral("app.ferrick.test.dock.command");

struct Hover {
    QString bundleID;
    bool operator==(const Hover &) const = default;
};
struct SuppressPhantomFilter {
    bool value = false;
    bool operator==(const SuppressPhantomFilter &) const = default;
};
struct Dismiss {
    bool operator==(const Dismiss &) const = default;
};
using Command = std::variant<Hover, SuppressPhantomFilter, Dismiss>;

bool isArmed(const platform::DefaultsStore &defaults);
/// "hover" with a non-empty "bundleID"; "suppressPhantomFilter" with "value"
/// exactly "true" or "false"; "dismiss". Anything else: none.
std::optional<Command> parse(const std::optional<platform::NotificationUserInfo> &userInfo);
/// Compact JSON with sorted keys; sizes rounded half away from zero (−1 when not representable).
QByteArray snapshotJSON(const std::optional<QString> &bundleID, const std::vector<DockWindow> &previews,
                        const std::set<std::uint32_t> &thumbnailIDs, bool hasAccessibility, bool hasScreenRecording,
                        bool phantomFilterSuppressed, double timestamp);
} // namespace DockTestControl

/// Drives the dock previews from outside: hover an application by its id
/// (past the observer, the delay and the Accessibility gate; Screen Recording
/// still gates the listing), switch the title filter, dismiss; writes the
/// controller's state to the snapshot file after each command (a hover when
/// its run ends, unless a newer command came). Main thread.
class DockTestChannel final
{
public:
    DockTestChannel(DockPreviewController &controller, std::function<double()> now);
    ~DockTestChannel();
    DockTestChannel(const DockTestChannel &) = delete;
    DockTestChannel &operator=(const DockTestChannel &) = delete;

    /// Listens on `center` (when the build and the arming key allow it) and
    /// writes the first snapshot; false when no channel could be made.
    bool start(bool channelsAllowed, const platform::DefaultsStore &defaults,
               platform::DistributedNotificationCenter &center, const QString &snapshotPath = {});
    void stop();
    /// Applies one command's user info as a notification would.
    void handle(const platform::NotificationUserInfo &userInfo);
    void writeSnapshot() const;
    bool phantomFilterSuppressed() const { return m_phantomFilterSuppressed; }
    std::uint64_t commandGeneration() const { return m_commandGeneration; }

private:
    DockPreviewController &m_controller;
    std::function<double()> m_now;
    std::unique_ptr<platform::TestControlChannel> m_channel;
    bool m_phantomFilterSuppressed = false;
    std::uint64_t m_commandGeneration = 0;
    std::shared_ptr<DockTestChannel *> m_self = std::make_shared<DockTestChannel *>(this);
};

} // namespace ferrick::dock
