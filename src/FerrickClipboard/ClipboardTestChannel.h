#pragma once

#include "FerrickClipboard/ClipboardTestControl.h"

#include "Platform/MainQueue.h"

#include <functional>
#include <memory>

namespace ferrick::platform {
class DefaultsStore;
class DistributedNotificationCenter;
class TestControlChannel;
} // namespace ferrick::platform

namespace ferrick::clipboard {

class ClipboardCaptureService;
class ClipboardPanelModel;

/// Lets an outside driver copy a history item back by its UUID (no keystroke),
/// make text copy backs write the preview, and make the capture drop every
/// copy, over the "clipboard" test-control channel; writes a snapshot after
/// each command. Both suppressions lift themselves after 300 s. Exists only in
/// builds that allow test channels with "FKTestClipboardControl" set. Main thread.
class ClipboardTestChannel final
{
public:
    static constexpr double failsafeSeconds = 300;

    /// The channel, listening and with its "armed" snapshot written; null
    /// when the gates are closed. `captureService` may be null.
    static std::unique_ptr<ClipboardTestChannel> make(bool channelsAllowed, const platform::DefaultsStore &defaults,
                                                      platform::DistributedNotificationCenter &center,
                                                      ClipboardPanelModel &model,
                                                      ClipboardCaptureService *captureService,
                                                      platform::MainQueue &mainQueue,
                                                      std::function<double()> now = {}, const QString &snapshotPath = {});
    ~ClipboardTestChannel();
    ClipboardTestChannel(const ClipboardTestChannel &) = delete;
    ClipboardTestChannel &operator=(const ClipboardTestChannel &) = delete;

    /// Stops listening and lifts both suppressions.
    void stop();

    bool isPayloadPasteSuppressed() const { return m_payloadPasteSuppressed; }
    bool isCaptureSuppressed() const { return m_captureSuppressed; }
    bool isFailsafeArmed() const { return m_failsafe.isScheduled(); }
    QString snapshotPath() const;

private:
    ClipboardTestChannel(ClipboardPanelModel &model, ClipboardCaptureService *captureService,
                         platform::MainQueue &mainQueue, std::function<double()> now);
    void handle(const ClipboardTestControl::Command &command);
    /// The paste command once the rows are read: copies the item back when it is listed.
    void pasteListed(const QUuid &uuid);
    void write(const QString &command, const std::optional<QUuid> &uuid, bool found);
    void armFailsafe();
    void liftEverything(const QString &reason);

    ClipboardPanelModel &m_model;
    ClipboardCaptureService *m_capture;
    platform::MainQueue &m_mainQueue;
    std::function<double()> m_now;
    std::unique_ptr<platform::TestControlChannel> m_channel;
    bool m_payloadPasteSuppressed = false;
    bool m_captureSuppressed = false;
    platform::ScheduledTask m_failsafe;
    std::shared_ptr<ClipboardTestChannel *> m_alive = std::make_shared<ClipboardTestChannel *>(this);
};

} // namespace ferrick::clipboard
