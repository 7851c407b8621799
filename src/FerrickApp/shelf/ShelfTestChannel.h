#pragma once

#include "FerrickShelf/ShelfTestControl.h"

#include "FerrickCoreTypes/Signal.h"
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
}
namespace ferrick::shelf {
class CopiedImageShelfIntake;
struct ShelfServiceSuppression;
class ShelfController;
class ShelfPDFCoordinator;
} // namespace ferrick::shelf

namespace ferrick::app {

/// The shelf's test-control channel in the running application: runs the
/// commands of a test driver on the live shelf and writes the outcome
/// snapshot after each command, at start ("armed") and after every change of
/// the shelf, after the hub panel opened or closed and after a job's flash or
/// alert (these repeat the last command's outcome with the state read anew,
/// written once the change's call stack has unwound, so they also show the hub
/// the change opened). Besides the outcome the snapshot
/// lists the items ("items": uuid, kind, name, path), the hub's state
/// ("panelOpen", "selectedTab") and what the shelf's jobs last showed
/// ("lastFlash", "flashes" (the last 20), "lastAlertTitle", "lastAlertMessage"). Every suppression
/// lifts itself 300 s after the last suppress command, and when the channel goes. Main thread only.
class ShelfTestChannel final
{
public:
    struct Links {
        shelf::ShelfController &controller;
        shelf::CopiedImageShelfIntake *copiedImages = nullptr;
        clipboard::ClipboardCaptureService *capture = nullptr;
        shelf::ShelfServiceSuppression *suppression = nullptr;
        platform::MainQueue &queue;
        std::function<double()> now;
        /// Where drag-out copies go.
        std::function<std::optional<QString>(const QString &path)> materialize;
        std::function<bool()> panelIsOpen;
        std::function<QString()> selectedTab;
        /// Runs the PDF commands; absent: they do nothing.
        shelf::ShelfPDFCoordinator *pdf = nullptr;
        /// The flash texts the shelf's jobs showed, oldest first (the last 20), and their last alert (title, message).
        std::function<QStringList()> flashes;
        std::function<std::pair<QString, QString>()> lastAlert;
        /// The item being transcribed, if any.
        std::function<std::optional<QUuid>()> transcribing;
        /// Where snapshots go; empty: the channel's usual file in the temporary folder.
        QString snapshotPath;
    };

    /// Null unless the build allows channels and "FKTestShelfControl" is set.
    static std::unique_ptr<ShelfTestChannel> make(bool channelsAllowed, const platform::DefaultsStore &defaults,
                                                  platform::DistributedNotificationCenter &center, Links links);
    ~ShelfTestChannel();

    void run(const shelf::ShelfTestControl::Command &command);
    /// The hub panel opened or closed, or a job showed a flash or an alert: a "changed" snapshot follows.
    void hubChanged() { scheduleChangedSnapshot(); }
    /// Detaches from the capture service before that goes.
    void releaseCapture() { m_links.capture = nullptr; }

private:
    explicit ShelfTestChannel(Links links);
    void write(shelf::ShelfTestControl::Outcome outcome);
    void scheduleChangedSnapshot();
    static constexpr double failsafeSeconds = 300;
    bool anySuppressed() const;
    void armFailsafe();
    void liftEverything(const QString &reason);
    /// Starts the job as a row's menu entry does; false when it cannot start.
    bool runPDF(const shelf::ShelfTestControl::PdfRun &run);
    /// Refuses a directory, a missing path and a path whose links lead out of
    /// the temporary folders; otherwise drops the file, links resolved.
    shelf::ShelfTestControl::Outcome handleDrop(const QString &path);
    /// Reads what a drop target would get; never changes the shelf.
    shelf::ShelfTestControl::Outcome handleDragOut(const QUuid &uuid);

    Links m_links;
    std::unique_ptr<platform::TestControlChannel> m_channel;
    core::Subscription m_items;
    bool m_dropSuppressed = false;
    bool m_dragOutSuppressed = false;
    bool m_pdfSuppressed = false;
    /// Lifts every suppression 300 s after the last suppress command.
    platform::ScheduledTask m_failsafe;
    bool m_changedPending = false;
    /// What the last command (or "armed") answered, repeated by the snapshots of changes.
    shelf::ShelfTestControl::Outcome m_lastOutcome;
    std::shared_ptr<ShelfTestChannel *> m_self;
};

} // namespace ferrick::app
