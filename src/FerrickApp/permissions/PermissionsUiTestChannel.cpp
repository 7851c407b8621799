/*
 * Lets a test driver operate the permission windows through named commands and read back what they
 * show. The factory builds the object and registers one handler on a platform test channel. That
 * handler passes a "request" to the permission coordinator and answers a "snapshot" by reading the
 * live surface, windows and rows into one JSON object, written out through the same channel.
 * Nothing is cached between commands, so each snapshot describes the moment it was taken.
 */
#include "FerrickApp/permissions/PermissionsUiTestChannel.h"

#include "FerrickApp/permissions/ConsentDialog.h"
#include "FerrickApp/permissions/PermissionActionButton.h"
#include "FerrickApp/permissions/PermissionFeature.h"
#include "FerrickApp/permissions/PermissionHostWindow.h"
#include "FerrickApp/permissions/PermissionStatePill.h"
#include "FerrickApp/permissions/PermissionsPane.h"

#include "FerrickPermissions/PermissionCoordinator.h"
#include "Platform/TestControlChannel.h"

#include <QJsonArray>
#include <QJsonObject>

namespace ferrick::app {

using permissions::PermissionKind;

PermissionsUiTestChannel::PermissionsUiTestChannel(PermissionFeature &permissions)
    : m_permissions(permissions)
{
}

PermissionsUiTestChannel::~PermissionsUiTestChannel() = default;

std::unique_ptr<PermissionsUiTestChannel> PermissionsUiTestChannel::make(PermissionFeature &permissions,
                                                                         bool channelsAllowed,
                                                                         const platform::DefaultsStore &defaults,
                                                                         platform::DistributedNotificationCenter &center)
{
    // The constructor is private, so std::make_unique cannot reach it and the object is created
    // with new here.
    std::unique_ptr<PermissionsUiTestChannel> channel(new PermissionsUiTestChannel(permissions));
    // The handler needs a pointer that stays valid after the local unique_ptr is moved out to the
    // caller. The object itself stays at the same heap address.
    PermissionsUiTestChannel *self = channel.get();
    channel->m_channel = platform::TestControlChannel::make(
        feature, channelsAllowed, defaults, armingKey, center, [self](const platform::NotificationUserInfo &command) {
            const QString name = command.value(QStringLiteral("command"));
            if (name == QStringLiteral("request")) {
                // A missing or unknown kind gives an empty optional, and the command is then
                // ignored without a reply.
                if (const auto kind = permissions::permissionKindFromRaw(command.value(QStringLiteral("kind"))))
                    self->m_permissions.coordinator().requestIfNeeded(*kind);
            } else if (name == QStringLiteral("snapshot")) {
                self->writeSnapshot();
            }
        });
    // Without a platform channel the half-built object is dropped, so an instance handed to a
    // caller has a channel for writeSnapshot() to use.
    if (!channel->m_channel)
        return nullptr;
    return channel;
}

void PermissionsUiTestChannel::writeSnapshot()
{
    QJsonObject snapshot;
    const auto surface = m_permissions.coordinator().currentSurface();
    // The value joins name and raw kind with a colon, as in "name:kind". With no current surface
    // the key is still written, with an empty string, whereas the host and dialog keys below are
    // left out when their window does not exist.
    snapshot.insert(QStringLiteral("surface"),
                    surface ? surface->name() + QLatin1Char(':') + permissions::rawValue(surface->kind) : QString());
    if (const PermissionHostWindow *host = m_permissions.hostWindow()) {
        snapshot.insert(QStringLiteral("hostVisible"), host->isVisible());
        snapshot.insert(QStringLiteral("hostTitle"), host->windowTitle());
    }
    if (const ConsentDialog *dialog = m_permissions.dialog()) {
        snapshot.insert(QStringLiteral("dialogVisible"), dialog->isVisible());
        snapshot.insert(QStringLiteral("dialogTitle"), dialog->windowTitle());
    }
    QJsonArray rows;
    // A pane that is missing or not visible gives an empty "rows" array, not a missing key.
    if (const PermissionsPane *pane = m_permissions.pane(); pane && pane->isVisible()) {
        for (const PermissionKind kind : permissions::allPermissionKinds()) {
            const PermissionActionButton *action = pane->actionButton(kind);
            // The centre is converted to global coordinates because the reader of the snapshot
            // knows nothing of this window's own coordinate system.
            const QPoint center = action->mapToGlobal(action->rect().center());
            rows.append(QJsonObject{{QStringLiteral("kind"), permissions::rawValue(kind)},
                                    {QStringLiteral("pill"), pane->pill(kind)->text()},
                                    {QStringLiteral("action"), action->isVisible() ? action->text() : QString()},
                                    {QStringLiteral("x"), center.x()},
                                    {QStringLiteral("y"), center.y()}});
        }
    }
    snapshot.insert(QStringLiteral("rows"), rows);
    m_channel->writeSnapshot(snapshot);
}

} // namespace ferrick::app
