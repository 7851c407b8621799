#pragma once

#include <QString>

#include <memory>

namespace ferrick::platform {
class DefaultsStore;
class DistributedNotificationCenter;
class TestControlChannel;
} // namespace ferrick::platform

namespace ferrick::app {

class PermissionFeature;

/// End-to-end control of the permission windows, in test builds only (the
/// build gate plus the arming key "FKTestPermissionsUi"): command
/// "request" with "kind" asks for a grant as a feature would; "snapshot"
/// writes what a person sees (the explanation and dialog windows, and each
/// row of an open Permissions tab with its state, action and the screen
/// point of its button) to "<temp>/ferrick-test-permissions-ui.json".
class PermissionsUiTestChannel final
{
public:
    static inline const QString armingKey = QStringLiteral("FKTestPermissionsUi");
    static inline const QString feature = QStringLiteral("permissions-ui");

    /// Null unless allowed and armed.
    static std::unique_ptr<PermissionsUiTestChannel> make(PermissionFeature &permissions, bool channelsAllowed,
                                                          const platform::DefaultsStore &defaults,
                                                          platform::DistributedNotificationCenter &center);
    ~PermissionsUiTestChannel();

    void writeSnapshot();

private:
    explicit PermissionsUiTestChannel(PermissionFeature &permissions);

    PermissionFeature &m_permissions;
    std::unique_ptr<platform::TestControlChannel> m_channel;
};

} // namespace ferrick::app
