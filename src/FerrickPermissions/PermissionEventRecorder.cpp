/*
 * Keeps a growing list of surface changes and fired requests and serialises the whole list again
 * after each addition, so the file is a full snapshot and not a stream of appended lines. Both
 * record methods end in append, which stores the event before it calls write. Sequence numbers are
 * list positions, so removing or reordering entries would renumber the events after them.
 */
#include "FerrickPermissions/PermissionEventRecorder.h"

#include "Platform/SnapshotWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ferrick::permissions {

PermissionEventRecorder::PermissionEventRecorder(QString statsPath)
    : m_statsPath(std::move(statsPath))
{
    write();
}

void PermissionEventRecorder::recordVisibleSurface(const std::optional<PermissionSurface> &surface)
{
    // The outer optional separates "nothing recorded" from "recorded as hidden": a first call
    // without a surface is logged as surfaceHidden, and a second one in a row stops here. The
    // comparison covers case and kind, so the same case for another kind counts as a new event.
    if (m_lastSeen && *m_lastSeen == surface)
        return;
    m_lastSeen = surface;
    if (!surface) {
        append(PermissionTestEvent::surfaceHidden());
        return;
    }
    if (surface->surface == PermissionSurface::Case::PrePrompt)
        append(PermissionTestEvent::prePromptShown(surface->kind));
    else
        append(PermissionTestEvent::otherSurfaceShown(surface->name(), surface->kind));
}

void PermissionEventRecorder::recordRequestFired(PermissionKind kind)
{
    append(PermissionTestEvent::requestFired(kind));
}

QByteArray PermissionEventRecorder::json() const
{
    QJsonArray events;
    for (qsizetype i = 0; i < m_events.size(); ++i) {
        const PermissionTestEvent &event = m_events.at(i);
        QJsonObject object{{QStringLiteral("seq"), qint64(i)}};
        switch (event.event) {
        case PermissionTestEvent::Case::PrePromptShown:
            object.insert(QStringLiteral("event"), QStringLiteral("prePromptShown"));
            break;
        case PermissionTestEvent::Case::RequestFired:
            object.insert(QStringLiteral("event"), QStringLiteral("requestFired"));
            break;
        case PermissionTestEvent::Case::OtherSurfaceShown:
            object.insert(QStringLiteral("event"), QStringLiteral("otherSurfaceShown"));
            object.insert(QStringLiteral("surface"), event.surface);
            break;
        case PermissionTestEvent::Case::SurfaceHidden:
            object.insert(QStringLiteral("event"), QStringLiteral("surfaceHidden"));
            break;
        }
        // A surfaceHidden event carries no kind, so its object has no "kind" key at all, not a
        // null or empty one.
        if (event.kind)
            object.insert(QStringLiteral("kind"), rawValue(*event.kind));
        events.append(object);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("events"), events}}).toJson(QJsonDocument::Indented);
}

void PermissionEventRecorder::append(PermissionTestEvent event)
{
    m_events.append(std::move(event));
    write();
}

void PermissionEventRecorder::write() const
{
    // The bytes are built here, before the background write is handed over, so that write works on
    // finished JSON and never reads m_events.
    platform::SnapshotWriter::writeInBackground(m_statsPath, json(), platform::SnapshotWriter::Durability::Replaced);
}

} // namespace ferrick::permissions
