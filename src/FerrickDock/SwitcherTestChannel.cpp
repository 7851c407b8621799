/*
 * Publishes the switcher's state as numbered JSON snapshots in a file. start() takes the
 * controller's onReportChange slot and writes the current report; from then on each publication
 * passes through write(), which adds a sequence number and a time and leaves the file work to the
 * background. The channel holds the controller by reference, so the controller must outlive it.
 */
#include "FerrickDock/SwitcherTestChannel.h"

#include "FerrickDock/WindowSwitcherController.h"
#include "Platform/SnapshotWriter.h"
#include "Platform/TestControlChannel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ferrick::dock {

bool SwitcherTestControl::isArmed(const platform::DefaultsStore &defaults)
{
    return platform::TestControlChannel::isArmed(defaults, defaultsKey);
}

QByteArray SwitcherTestControl::snapshotJSON(const SwitcherReport &report, int bindingKeyCode, qint64 bindingModifiers,
                                             int sequence, double timestamp)
{
    // Keeps the key in the object even when there is no value. Widening to qint64 lets a 32-bit
    // window id above 2147483647 stay positive.
    const auto orNull = [](const auto &optional) {
        return optional ? QJsonValue(qint64(*optional)) : QJsonValue(QJsonValue::Null);
    };
    QJsonArray items;
    for (const SwitcherReport::Item &item : report.items) {
        items.append(QJsonObject{{"onScreen", item.onScreen},
                                 {"pid", item.pid},
                                 {"thumbnailState", item.thumbnailState},
                                 {"title", item.title},
                                 {"windowID", qint64(item.windowID)}});
    }
    // The sorted order of the output comes from QJsonObject, not from the order of this list.
    const QJsonObject object{
        {"binding", QJsonObject{{"keyCode", bindingKeyCode}, {"modifiers", bindingModifiers}}},
        {"committedWindowID", orNull(report.committedWindowID)},
        {"enabled", report.enabled},
        {"items", items},
        {"selectedIndex", orNull(report.selectedIndex)},
        {"sequence", sequence},
        {"shownCount", report.shownCount},
        {"tapInstalled", report.tapInstalled},
        {"timestamp", timestamp},
        {"triggerToVisibleMs", orNull(report.triggerToVisibleMs)},
        {"visible", report.visible},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

SwitcherTestChannel::SwitcherTestChannel(WindowSwitcherController &controller, int bindingKeyCode,
                                         qint64 bindingModifiers, std::function<double()> now, QString path)
    : m_controller(controller)
    , m_bindingKeyCode(bindingKeyCode)
    , m_bindingModifiers(bindingModifiers)
    , m_now(std::move(now))
    , m_path(path.isEmpty() ? platform::TestControlChannel::defaultSnapshotPath(SwitcherTestControl::feature)
                            : std::move(path))
{
}

SwitcherTestChannel::~SwitcherTestChannel()
{
    // The hook captured a raw this, so a publication after destruction would call into a dead
    // channel if the slot were not emptied.
    m_controller.onReportChange = nullptr;
}

void SwitcherTestChannel::start()
{
    // There is only one slot, so a callback set earlier is replaced. The write below is needed
    // because publications made before this point reached no file.
    m_controller.onReportChange = [this](const SwitcherReport &report) { write(report); };
    write(m_controller.report());
}

void SwitcherTestChannel::write(const SwitcherReport &report)
{
    // Counts snapshots handed over rather than files written, so a failed write shows up as a gap:
    // a reader may see 4 followed by 6.
    ++m_sequence;
    // A failed write is logged and skipped; the next publication tries again.
    platform::SnapshotWriter::writeInBackground(
        m_path, SwitcherTestControl::snapshotJSON(report, m_bindingKeyCode, m_bindingModifiers, m_sequence, m_now()),
        platform::SnapshotWriter::Durability::Replaced);
}

} // namespace ferrick::dock
