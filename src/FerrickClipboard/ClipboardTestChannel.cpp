/*
 * Turns commands received over a test-control channel into calls on the clipboard panel model and
 * the capture service, and answers with snapshots. A notification is parsed in the handler that
 * make() installs, dispatched by handle(), and reported through write(). The two suppression flags
 * are shared by the snapshots, the failsafe timer and the shutdown path, so they have to be
 * updated before write() runs. Paste works asynchronously in two stages, rows first and then the
 * copy, and its callbacks hold a weak reference because the channel may be destroyed in between.
 */
#include "FerrickClipboard/ClipboardTestChannel.h"

#include "FerrickClipboard/ClipboardCaptureService.h"
#include "FerrickClipboard/ClipboardItem.h"
#include "FerrickClipboard/ClipboardPanelModel.h"

#include "Platform/Logger.h"
#include "Platform/TestControlChannel.h"

#include <QDateTime>

namespace ferrick::clipboard {

namespace {

const platform::Logger &log()
{
    // A function-local static is built on the first call, so the logger does not depend on static
    // initialization order across translation units.
    static const platform::Logger logger(QStringLiteral("app.ferrick.clipboard"), QStringLiteral("testcontrol"));
    return logger;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// An empty `now` falls back to the wall clock in seconds with a fraction: 1500 ms since the epoch
// becomes 1.5. The model, the queue and a non-null capture service must outlive this object, since
// its destructor may still call into them.
ClipboardTestChannel::ClipboardTestChannel(ClipboardPanelModel &model, ClipboardCaptureService *captureService,
                                           platform::MainQueue &mainQueue, std::function<double()> now)
    : m_model(model)
    , m_capture(captureService)
    , m_mainQueue(mainQueue)
    , m_now(now ? std::move(now) : [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; })
{
}

std::unique_ptr<ClipboardTestChannel> ClipboardTestChannel::make(bool channelsAllowed,
                                                                 const platform::DefaultsStore &defaults,
                                                                 platform::DistributedNotificationCenter &center,
                                                                 ClipboardPanelModel &model,
                                                                 ClipboardCaptureService *captureService,
                                                                 platform::MainQueue &mainQueue,
                                                                 std::function<double()> now,
                                                                 const QString &snapshotPath)
{
    // Checked before anything is built, so a closed gate leaves no object behind.
    if (!channelsAllowed || !platform::TestControlChannel::isArmed(defaults, ClipboardTestControl::defaultsKey()))
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<ClipboardTestChannel> channel(
        new ClipboardTestChannel(model, captureService, mainQueue, std::move(now)));
    // The handler can hold a raw pointer because the object it points to owns the channel that
    // holds the handler, and moving the unique_ptr out does not change the address.
    ClipboardTestChannel *self = channel.get();
    channel->m_channel = platform::TestControlChannel::make(
        ClipboardTestControl::feature(), channelsAllowed, defaults, ClipboardTestControl::defaultsKey(), center,
        [self](const platform::NotificationUserInfo &userInfo) {
            const std::optional<ClipboardTestControl::Command> command = ClipboardTestControl::parse(userInfo);
            // An unparseable command is only logged; it produces no snapshot.
            if (!command) {
                log().notice(QStringLiteral("test clipboard control: ignored an unparseable command"));
                return;
            }
            self->handle(*command);
        },
        snapshotPath);
    if (!channel->m_channel)
        return nullptr;
    log().notice(QStringLiteral("test clipboard control ARMED — this build accepts paste commands over local IPC"));
    // Has to follow the assignment of m_channel, because write() does nothing while that is null.
    channel->write(QStringLiteral("armed"), std::nullopt, false);
    return channel;
}

ClipboardTestChannel::~ClipboardTestChannel()
{
    stop();
}

QString ClipboardTestChannel::snapshotPath() const
{
    return m_channel ? m_channel->snapshotPath() : QString();
}

void ClipboardTestChannel::handle(const ClipboardTestControl::Command &command)
{
    if (const auto *paste = std::get_if<ClipboardTestControl::Paste>(&command)) {
        m_model.refresh();
        // The rows are read off the main thread: the lookup waits for them.
        m_model.whenRowsCurrent([alive = std::weak_ptr<ClipboardTestChannel *>(m_alive), uuid = paste->uuid] {
            if (const auto self = alive.lock())
                (*self)->pasteListed(uuid);
        });
    } else if (const auto *payload = std::get_if<ClipboardTestControl::SuppressPayloadPaste>(&command)) {
        m_payloadPasteSuppressed = payload->on;
        m_model.setPayloadPasteSuppressed(payload->on);
        armFailsafe();
        log().notice(QStringLiteral("test clipboard control: payload paste suppressed = %1 — this reproduces the "
                                    "pre-fix truncation on purpose")
                         .arg(boolText(payload->on)));
        write(QStringLiteral("suppressPayloadPaste"), std::nullopt, false);
    } else if (const auto *capture = std::get_if<ClipboardTestControl::SuppressCapture>(&command)) {
        // Without a capture service the flag stays false, so the snapshot below tells the driver
        // that the request had no effect. The failsafe is left as it was.
        if (m_capture) {
            m_capture->setCaptureSuppressed(capture->on);
            m_captureSuppressed = capture->on;
            armFailsafe();
            log().notice(QStringLiteral("test clipboard control: capture suppressed = %1 — copies are being dropped "
                                        "on purpose")
                             .arg(boolText(capture->on)));
        } else {
            m_captureSuppressed = false;
            log().error(QStringLiteral("test clipboard control: capture suppression asked for, but the capture "
                                       "service is gone — nothing was changed"));
        }
        write(QStringLiteral("suppressCapture"), std::nullopt, false);
    }
}

// `found` says only that the item was listed. The result passed to the copy callback is not used,
// so a snapshot with found=true does not prove that the copy succeeded.
void ClipboardTestChannel::pasteListed(const QUuid &uuid)
{
    const bool found = m_model.row(uuid) != nullptr;
    log().notice(QStringLiteral("test clipboard control: paste %1 found=%2").arg(uuidText(uuid), boolText(found)));
    if (!found) {
        write(QStringLiteral("paste"), uuid, found);
        return;
    }
    // The snapshot follows the copy back, which reads the item off the main thread.
    m_model.copyToPasteboard(uuid, [alive = std::weak_ptr<ClipboardTestChannel *>(m_alive), uuid](bool) {
        if (const auto self = alive.lock())
            (*self)->write(QStringLiteral("paste"), uuid, true);
    });
}

void ClipboardTestChannel::write(const QString &command, const std::optional<QUuid> &uuid, bool found)
{
    if (m_channel)
        m_channel->writeSnapshot(ClipboardTestControl::outcome(command, uuid, found, m_payloadPasteSuppressed,
                                                               m_captureSuppressed, m_now()));
}

// One timer covers both suppressions and starts afresh with each change. With payload suppression
// set at 0 s and capture suppression at 200 s, both lift at 500 s; switching one off while the
// other stays on also restarts the 300 s.
void ClipboardTestChannel::armFailsafe()
{
    m_failsafe.reset();
    if (!m_payloadPasteSuppressed && !m_captureSuppressed)
        return;
    m_failsafe = platform::schedule(m_mainQueue, failsafeSeconds, [this] {
        m_failsafe.reset();
        liftEverything(QStringLiteral("nobody lifted them within %1 s").arg(int(failsafeSeconds)));
    });
}

// Resets the flags together with the services they mirror. It writes no snapshot, so the last one
// written can still show a suppression as on.
void ClipboardTestChannel::liftEverything(const QString &reason)
{
    if (!m_payloadPasteSuppressed && !m_captureSuppressed)
        return;
    log().notice(QStringLiteral("test clipboard control: lifting suppressions — %1").arg(reason));
    m_payloadPasteSuppressed = false;
    m_captureSuppressed = false;
    if (m_capture)
        m_capture->setCaptureSuppressed(false);
    m_model.setPayloadPasteSuppressed(false);
}

// The channel stops first so that no further command can set a suppression after the lift. A
// repeated call, such as the destructor's after an explicit stop(), finds both flags false and
// lifts nothing. m_channel is kept, so snapshotPath() still answers afterwards.
void ClipboardTestChannel::stop()
{
    if (m_channel)
        m_channel->stop();
    m_failsafe.reset();
    liftEverything(QStringLiteral("the channel is shutting down"));
}

} // namespace ferrick::clipboard
