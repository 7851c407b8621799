#pragma once

#include "FerrickShelf/ShelfItem.h"
#include "FerrickShelf/ShelfPDFTools.h"

#include "FerrickCoreTypes/Signal.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>
#include <vector>

namespace ferrick::platform {
class MainQueue;
} // namespace ferrick::platform

namespace ferrick::shelf {

class ShelfController;

/// Which PDF actions a shelf item offers, given the whole shelf (newest first).
namespace ShelfPDFActionPolicy {
std::vector<ShelfPDFAction> actions(const ShelfItem &item, const std::vector<ShelfItem> &shelf);
} // namespace ShelfPDFActionPolicy

/// Runs the PDF actions of shelf rows one job at a time: finds the files,
/// names the output beside the acting file, runs the tools off the main
/// thread, puts the new files on the shelf and reports through the flash and
/// alert callbacks. Main thread only; the work runs on a thread of its own.
/// The destructor asks a running job to stop (it ends at its next page,
/// object or chunk, removing what it staged) and waits a short while for it.
/// A job that does not end in time, blocked in the file system, is left
/// behind without holding up a quit: it holds its own copies of the job, the
/// work and the report line, touches nothing of the coordinator's, stops at
/// its next step and reports nothing.
class ShelfPDFCoordinator final
{
public:
    /// The job's result, or the sentence that says why it failed.
    using Outcome = std::variant<ShelfPDFResult, QString>;
    /// Runs a job; once `stop` is requested it should end soon, with any error.
    using Work = std::function<ShelfPDFResult(const ShelfPDFJob &, std::stop_token stop)>;
    /// Runs a task away from the main thread.
    using Background = std::function<void(std::function<void()>)>;
    struct Callbacks {
        std::function<void(const QString &text)> flash;
        std::function<void(const QString &title, const QString &message)> alert;
    };

    static inline const QString busyText = QStringLiteral("\u2913 One file at a time");
    static inline const QString alreadySmallText = QStringLiteral("Already small \u2014 nothing saved");

    /// How long the destructor waits for a running job.
    static constexpr int teardownWaitMs = 2000;

    /// `work` defaults to ShelfPDFTools::perform; `background` to a thread of the job's own.
    ShelfPDFCoordinator(ShelfController &controller, platform::MainQueue &mainQueue, Callbacks callbacks,
                        Work work = {}, Background background = {});
    ~ShelfPDFCoordinator();
    ShelfPDFCoordinator(const ShelfPDFCoordinator &) = delete;
    ShelfPDFCoordinator &operator=(const ShelfPDFCoordinator &) = delete;

    bool isRunning() const { return m_busyItemID.has_value(); }
    bool isBusy(const QUuid &id) const { return m_busyItemID == id; }
    /// Starts the action on the item, or says why not; `finished` runs on the
    /// main thread once the outcome has been reported (also when nothing ran).
    void perform(ShelfPDFAction action, const ShelfItem &item, std::function<void()> finished = {});

    /// After every change of the item being worked on.
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }

    /// "999 bytes" below 1000, else the size in kB, MB, GB (powers of 1000).
    static QString formattedSize(qint64 bytes);

private:
    struct Located {
        QString path;
        std::optional<QByteArray> refreshedBookmark;
    };
    std::optional<Located> location(const ShelfItem &item, ShelfPDFAction action);
    void setBusy(std::optional<QUuid> id);
    void finish(ShelfPDFAction action, const ShelfItem &item, const ShelfPDFJob &job,
                const std::vector<std::pair<QUuid, QByteArray>> &refreshes, const Outcome &outcome);
    void flash(const QString &text) const;
    void alert(const QString &title, const QString &message) const;

    ShelfController &m_controller;
    Callbacks m_callbacks;
    Work m_work;
    Background m_background;
    std::optional<QUuid> m_busyItemID;
    core::Signal<> m_changed;
    std::shared_ptr<ShelfPDFCoordinator *> m_self;
    /// Asks the running job to stop; a fresh one for each job.
    std::stop_source m_stop;
    /// How a finished job reaches the main thread; cut by the destructor.
    struct ReportLine;
    std::shared_ptr<ReportLine> m_reports;
    /// The jobs run on threads of the coordinator's own (no `background` given).
    bool m_ownsThreads = false;
};

} // namespace ferrick::shelf
