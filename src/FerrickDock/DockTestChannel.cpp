/*
 * Turns text commands into calls on the preview controller and reports the controller's state as
 * JSON. A message passes from the channel to `handle`, which has it parsed, gives it a new
 * generation number, acts on the controller and has a snapshot written: at once for the filter
 * switch and the dismissal, at the end of the run for a hover. `start` has to succeed before any
 * snapshot goes out, since `m_channel` carries them. Callbacks reach the object through a weak
 * reference to `m_self`, so one that comes late finds nothing to call.
 */
#include "FerrickDock/DockTestChannel.h"

#include "FerrickDock/DockPreviewController.h"
#include "Platform/Logger.h"
#include "Platform/TestControlChannel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace ferrick::dock {

namespace {

const platform::Logger &channelLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.dock"), QStringLiteral("testcontrol"));
    return logger;
}

// 72.5 gives 73 and -72.5 gives -73. Both range checks must come before the cast, because
// converting NaN, an infinity or an oversized double to an integer is undefined behaviour.
qint64 rounded(double value)
{
    if (!std::isfinite(value))
        return -1;
    const double r = std::round(value); // halves away from zero
    // The lowest qint64 is exact as a double, but the highest rounds up to 2^63, which no longer
    // fits. The upper limit is therefore a round number a little below it.
    if (r < double(std::numeric_limits<qint64>::min()) || r > 9.2e18)
        return -1;
    return qint64(r);
}

QJsonObject snapshotObject(const std::optional<QString> &bundleID, const std::vector<DockWindow> &previews,
                           const std::set<std::uint32_t> &thumbnailIDs, bool hasAccessibility,
                           bool hasScreenRecording, bool phantomFilterSuppressed, double timestamp)
{
    QJsonArray items;
    int withThumbnail = 0;
    for (const DockWindow &window : previews) {
        // Only listed windows count towards `thumbnailCount`: previews 5 and 6 with thumbnail ids
        // 6 and 9 give a `previewCount` of 2 and a `thumbnailCount` of 1.
        const bool has = thumbnailIDs.count(window.windowID) > 0;
        withThumbnail += has ? 1 : 0;
        items.append(QJsonObject{{"height", rounded(window.frame.height())},
                                 {"thumbnail", has},
                                 {"title", window.title.value_or(QString())},
                                 {"width", rounded(window.frame.width())},
                                 {"windowID", qint64(window.windowID)}});
    }
    // An absent bundle id is written as an empty string, so every key is present in each snapshot.
    return QJsonObject{{"bundleID", bundleID.value_or(QString())},
                       {"hasAccessibility", hasAccessibility},
                       {"hasScreenRecording", hasScreenRecording},
                       {"phantomFilterSuppressed", phantomFilterSuppressed},
                       {"previewCount", qint64(previews.size())},
                       {"previews", items},
                       {"thumbnailCount", withThumbnail},
                       {"timestamp", timestamp}};
}

} // namespace

bool DockTestControl::isArmed(const platform::DefaultsStore &defaults)
{
    return platform::TestControlChannel::isArmed(defaults, defaultsKey);
}

// The comparisons are exact and case-sensitive, and keys a command does not use are ignored.
std::optional<DockTestControl::Command> DockTestControl::parse(
    const std::optional<platform::NotificationUserInfo> &userInfo)
{
    if (!userInfo)
        return std::nullopt;
    const QString cmd = userInfo->value(QStringLiteral("cmd"));
    if (cmd == u"hover") {
        const QString bundleID = userInfo->value(QStringLiteral("bundleID"));
        if (bundleID.isEmpty())
            return std::nullopt;
        return Hover{bundleID};
    }
    if (cmd == u"suppressPhantomFilter") {
        const auto value = userInfo->find(QStringLiteral("value"));
        if (value == userInfo->end())
            return std::nullopt;
        // Text such as "1" or "TRUE" is refused, not read as false, so a mistyped command leaves
        // the filter as it was.
        if (*value == u"true")
            return SuppressPhantomFilter{true};
        if (*value == u"false")
            return SuppressPhantomFilter{false};
        return std::nullopt;
    }
    if (cmd == u"dismiss")
        return Dismiss{};
    return std::nullopt;
}

QByteArray DockTestControl::snapshotJSON(const std::optional<QString> &bundleID,
                                         const std::vector<DockWindow> &previews,
                                         const std::set<std::uint32_t> &thumbnailIDs, bool hasAccessibility,
                                         bool hasScreenRecording, bool phantomFilterSuppressed, double timestamp)
{
    // JSON has no form for NaN or infinity, so such a timestamp yields a fixed error object in
    // place of a snapshot.
    if (!std::isfinite(timestamp))
        return QByteArrayLiteral("{\"error\":\"snapshot could not be encoded\"}");
    return QJsonDocument(snapshotObject(bundleID, previews, thumbnailIDs, hasAccessibility, hasScreenRecording,
                                        phantomFilterSuppressed, timestamp))
        .toJson(QJsonDocument::Compact);
}

// `controller` is kept by reference and has to outlive this object. `now` must hold a callable, as
// `writeSnapshot` calls it without a test.
DockTestChannel::DockTestChannel(DockPreviewController &controller, std::function<double()> now)
    : m_controller(controller)
    , m_now(std::move(now))
{
}

// Clears the shared slot, so a callback that still holds a locked copy of it finds null and not
// the address of a destroyed object.
DockTestChannel::~DockTestChannel()
{
    *m_self = nullptr;
}

bool DockTestChannel::start(bool channelsAllowed, const platform::DefaultsStore &defaults,
                            platform::DistributedNotificationCenter &center, const QString &snapshotPath)
{
    // The callback captures the weak slot and not `this`, so a message delivered after destruction
    // is dropped.
    m_channel = platform::TestControlChannel::make(
        DockTestControl::feature, channelsAllowed, defaults, DockTestControl::defaultsKey, center,
        [weak = std::weak_ptr<DockTestChannel *>(m_self)](const platform::NotificationUserInfo &info) {
            if (const auto self = weak.lock(); self && *self)
                (*self)->handle(info);
        },
        snapshotPath);
    if (!m_channel)
        return false;
    channelLog().notice(QStringLiteral("test dock control ARMED — this build accepts hover commands over local IPC"));
    // Comes after `m_channel` is set, because `writeSnapshot` does nothing without a channel.
    writeSnapshot();
    return true;
}

// The channel is stopped but kept, so a later `writeSnapshot` still hands it the state. Without a
// successful `start` this does nothing.
void DockTestChannel::stop()
{
    if (m_channel)
        m_channel->stop();
}

void DockTestChannel::handle(const platform::NotificationUserInfo &userInfo)
{
    const std::optional<DockTestControl::Command> command = DockTestControl::parse(userInfo);
    if (!command) {
        channelLog().notice(QStringLiteral("test dock control: ignored an unparseable command"));
        return;
    }
    // Counted only once the command has parsed, so unreadable input does not cancel the snapshot
    // of a running hover. If a hover gets 1 and a dismissal then gets 2, the hover's callback
    // compares 1 with 2 and writes nothing.
    const std::uint64_t generation = ++m_commandGeneration;
    if (const auto *hover = std::get_if<DockTestControl::Hover>(&*command)) {
        channelLog().notice(QStringLiteral("test dock control: hover %1").arg(hover->bundleID));
        // No dock icon is involved: the id fills both text fields and the rectangle is left null.
        m_controller.rehover(DockItemHover{hover->bundleID, hover->bundleID, QRectF()},
                             [weak = std::weak_ptr<DockTestChannel *>(m_self), generation] {
                                 const auto self = weak.lock();
                                 if (self && *self && (*self)->m_commandGeneration == generation)
                                     (*self)->writeSnapshot();
                             });
    } else if (const auto *suppress = std::get_if<DockTestControl::SuppressPhantomFilter>(&*command)) {
        // The snapshot takes this flag from here and not from the controller, so the two have to
        // be set together.
        m_phantomFilterSuppressed = suppress->value;
        m_controller.setPhantomFilterSuppressed(suppress->value);
        channelLog().notice(
            QStringLiteral("test dock control: phantom filter suppressed = %1 — this reproduces the pre-fix state on purpose")
                .arg(suppress->value ? 1 : 0));
        writeSnapshot();
    } else {
        m_controller.dismissHover();
        channelLog().notice(QStringLiteral("test dock control: dismiss"));
        writeSnapshot();
    }
}

void DockTestChannel::writeSnapshot() const
{
    if (!m_channel)
        return;
    std::set<std::uint32_t> ids;
    for (const auto &[id, image] : m_controller.thumbnails())
        ids.insert(id);
    // With nothing hovered the id is none, which the snapshot shows as an empty string.
    const std::optional<QString> bundleID =
        m_controller.hovered() ? std::optional<QString>(m_controller.hovered()->bundleID) : std::nullopt;
    m_channel->writeSnapshot(snapshotObject(bundleID, m_controller.previews(), ids, m_controller.hasAccessibility(),
                                            m_controller.hasScreenRecording(), m_phantomFilterSuppressed, m_now()));
}

} // namespace ferrick::dock
