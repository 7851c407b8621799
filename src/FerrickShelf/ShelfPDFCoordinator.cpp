/*
 * Takes a PDF action on a shelf item from request to reported outcome, one job at a time. On the
 * main thread, perform checks the action against the policy, locates the files, picks a
 * destination and hands a self-contained task to the background. The task runs the work and posts
 * its outcome to the main queue, where finish stores refreshed bookmarks, adds the new files to
 * the shelf and shows the outcome. The busy item's ID spans all of this, and the shared report
 * line, guarded by its mutex, lets a task outlive the coordinator.
 */
#include "FerrickShelf/ShelfPDFCoordinator.h"

#include "FerrickShelf/ShelfController.h"

#include "Platform/MainQueue.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace ferrick::shelf {

namespace {

// The verb completes "Could not ..." alerts, while suffix and ext name the output. Split has no
// extension because its destination is a folder of pages.
struct Wording {
    const char *verb;
    const char *suffix;
    const char *ext;
};

Wording wordingOf(ShelfPDFAction action)
{
    switch (action) {
    case ShelfPDFAction::Rotate:
        return {"rotate", "rotated", "pdf"};
    case ShelfPDFAction::Compress:
        return {"compress", "compressed", "pdf"};
    case ShelfPDFAction::Split:
        return {"split", "pages", ""};
    case ShelfPDFAction::Merge:
        return {"merge", "merged", "pdf"};
    case ShelfPDFAction::CombineImages:
        return {"combine", "combined", "pdf"};
    }
    return {"", "", ""};
}

/// The stored paths of the shelf's file items, in shelf order.
QStringList filePaths(const std::vector<ShelfItem> &shelf)
{
    QStringList paths;
    for (const ShelfItem &item : shelf)
        if (const auto *file = std::get_if<ShelfFile>(&item.kind))
            paths.append(file->path);
    return paths;
}

} // namespace

namespace ShelfPDFActionPolicy {

// Both counts run over the whole shelf, so the item itself counts when it is on it. A lone PDF
// offers Rotate, Compress and Split; a second PDF adds Merge. A lone image offers nothing.
std::vector<ShelfPDFAction> actions(const ShelfItem &item, const std::vector<ShelfItem> &shelf)
{
    const auto *file = std::get_if<ShelfFile>(&item.kind);
    if (!file)
        return {};
    const QStringList paths = filePaths(shelf);
    if (ShelfPDFFiles::isPDF(file->path)) {
        std::vector<ShelfPDFAction> offered{ShelfPDFAction::Rotate, ShelfPDFAction::Compress, ShelfPDFAction::Split};
        if (std::count_if(paths.begin(), paths.end(), ShelfPDFFiles::isPDF) >= 2)
            offered.push_back(ShelfPDFAction::Merge);
        return offered;
    }
    if (ShelfPDFFiles::isImage(file->path) && std::count_if(paths.begin(), paths.end(), ShelfPDFFiles::isImage) > 1)
        return {ShelfPDFAction::CombineImages};
    return {};
}

} // namespace ShelfPDFActionPolicy

/// Shared by the coordinator and its jobs: a job posts its report through it
/// only while the coordinator (and the main queue it posts to) still exists.
struct ShelfPDFCoordinator::ReportLine {
    std::mutex mutex;
    std::condition_variable idle;
    platform::MainQueue *mainQueue = nullptr; // null once the coordinator is gone
    // Jobs handed to the background that have not yet ended; guarded by the mutex and awaited by
    // the destructor.
    int running = 0;
};

ShelfPDFCoordinator::ShelfPDFCoordinator(ShelfController &controller, platform::MainQueue &mainQueue,
                                         Callbacks callbacks, Work work, Background background)
    : m_controller(controller)
    , m_callbacks(std::move(callbacks))
    , m_work(work ? std::move(work) : Work([](const ShelfPDFJob &job, std::stop_token stop) {
        return ShelfPDFTools::perform(job, nullptr, std::move(stop));
    }))
    , m_background(std::move(background))
    , m_self(std::make_shared<ShelfPDFCoordinator *>(this))
    , m_reports(std::make_shared<ReportLine>())
{
    m_reports->mainQueue = &mainQueue;
    if (!m_background) {
        m_ownsThreads = true;
        m_background = [](std::function<void()> task) {
            // Detached rather than joined, so a job stuck in the file system cannot hold the
            // destructor beyond its time limit.
            std::thread([task = std::move(task)] {
                ::pthread_setname_np(::pthread_self(), "shelf-pdf");
                task();
            }).detach();
        };
    }
}

ShelfPDFCoordinator::~ShelfPDFCoordinator()
{
    // A report already posted but not yet run will find its weak pointer expired and skip finish.
    m_self.reset();
    m_stop.request_stop();
    // A stopped job is given a moment to end (its staging folder goes with
    // it); one that does not end in time is left running. Either way its
    // report is dropped.
    std::unique_lock lock(m_reports->mutex);
    // Cleared before the wait, so a job that ends during it counts itself out but posts nothing.
    // The wait releases the mutex, which the job needs to do so.
    m_reports->mainQueue = nullptr;
    if (m_ownsThreads)
        m_reports->idle.wait_for(lock, std::chrono::milliseconds(teardownWaitMs),
                                 [this] { return m_reports->running == 0; });
}

// Rounds to no, one or two decimals as the unit grows, with the default locale's separators: in an
// English locale 2340000 gives "2.3 MB" and 1234 gives "1 KB".
QString ShelfPDFCoordinator::formattedSize(qint64 bytes)
{
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" bytes");
    const QLocale locale;
    if (bytes < 1000000)
        return locale.toString(double(bytes) / 1e3, 'f', 0) + QStringLiteral(" KB");
    if (bytes < 1000000000)
        return locale.toString(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
    return locale.toString(double(bytes) / 1e9, 'f', 2) + QStringLiteral(" GB");
}

void ShelfPDFCoordinator::flash(const QString &text) const
{
    if (m_callbacks.flash)
        m_callbacks.flash(text);
}

void ShelfPDFCoordinator::alert(const QString &title, const QString &message) const
{
    if (m_callbacks.alert)
        m_callbacks.alert(title, message);
}

void ShelfPDFCoordinator::setBusy(std::optional<QUuid> id)
{
    if (m_busyItemID == id)
        return;
    // Stored before the signal goes out, so an observer that asks isRunning or isBusy sees the new
    // state.
    m_busyItemID = id;
    m_changed.emit();
}

// Resolves the item's current path and checks that something exists there. On failure it shows the
// alert itself, naming the item passed in, so a merge that stops on another file names that file;
// callers only have to clean up.
std::optional<ShelfPDFCoordinator::Located> ShelfPDFCoordinator::location(const ShelfItem &item, ShelfPDFAction action)
{
    std::optional<ResolvedFile> resolved;
    if (std::holds_alternative<ShelfFile>(item.kind))
        resolved = item.resolvedFileLocation(ShelfFileLocator::resolveWithRefresh);
    if (!resolved || !QFileInfo::exists(resolved->path)) {
        alert(QStringLiteral("Could not ") + QLatin1String(wordingOf(action).verb) + QLatin1Char(' ') + item.displayName(),
              QStringLiteral("The file has been moved or deleted."));
        return std::nullopt;
    }
    return Located{resolved->path, resolved->refreshedBookmark};
}

void ShelfPDFCoordinator::perform(ShelfPDFAction action, const ShelfItem &item, std::function<void()> finished)
{
    const auto done = [&finished] {
        if (finished)
            finished();
    };
    // An outcome still being shown counts as running too, because finish clears the busy ID last.
    if (isRunning()) {
        flash(busyText);
        done();
        return;
    }
    const std::vector<ShelfItem> items = m_controller.items();
    // Checked again against the shelf as it is now, since it may have changed after the action was
    // offered. An action no longer offered ends quietly, with no flash or alert.
    const std::vector<ShelfPDFAction> offered = ShelfPDFActionPolicy::actions(item, items);
    if (std::find(offered.begin(), offered.end(), action) == offered.end()) {
        done();
        return;
    }
    setBusy(item.id);
    const std::optional<Located> acting = location(item, action);
    if (!acting) {
        // Idle comes before done here and below, so a finished callback may start the next job
        // without being turned away as busy.
        setBusy(std::nullopt);
        done();
        return;
    }
    // New bookmarks are only collected here; finish stores them once the job has succeeded.
    std::vector<std::pair<QUuid, QByteArray>> refreshes;
    if (acting->refreshedBookmark)
        refreshes.emplace_back(item.id, *acting->refreshedBookmark);
    QStringList sources{acting->path};
    if (action == ShelfPDFAction::Merge || action == ShelfPDFAction::CombineImages) {
        // These actions replace the single source with every matching file in shelf order, matched
        // by stored path. One file that cannot be located cancels the whole job before any work
        // starts.
        const auto belongs = action == ShelfPDFAction::Merge ? ShelfPDFFiles::isPDF : ShelfPDFFiles::isImage;
        sources.clear();
        for (const ShelfItem &other : items) {
            const auto *file = std::get_if<ShelfFile>(&other.kind);
            if (!file || !belongs(file->path))
                continue;
            // The acting item was located above, so its path is reused instead of resolving it and
            // collecting its bookmark twice.
            if (other.id == item.id) {
                sources.append(acting->path);
                continue;
            }
            const std::optional<Located> found = location(other, action);
            if (!found) {
                setBusy(std::nullopt);
                done();
                return;
            }
            if (found->refreshedBookmark)
                refreshes.emplace_back(other.id, *found->refreshedBookmark);
            sources.append(found->path);
        }
    }
    // The output is named after the acting file's current place, not its stored path. Rotating
    // "a.b.pdf" asks freshURL for "a.b rotated" with extension "pdf" in the same folder.
    const QFileInfo located(acting->path);
    const Wording wording = wordingOf(action);
    const QString destination =
        ShelfPDFTools::freshURL(located.absolutePath(),
                                located.completeBaseName() + QLatin1Char(' ') + QLatin1String(wording.suffix),
                                QLatin1String(wording.ext));
    const ShelfPDFJob job{action, sources, destination};
    std::weak_ptr<ShelfPDFCoordinator *> weak = m_self;
    m_stop = std::stop_source();
    {
        // Counted before the hand-over so the destructor cannot miss the job. The lock ends before
        // the call to m_background because the task takes the same mutex, and a background that
        // ran it at once would deadlock.
        const std::lock_guard lock(m_reports->mutex);
        ++m_reports->running;
    }
    // Everything is captured by value, since the task may still run after the coordinator is gone.
    // The weak pointer is carried along but locked only on the main thread.
    m_background([job, work = m_work, stop = m_stop.get_token(), weak, reports = m_reports, action, item, refreshes,
                  finished] {
        Outcome outcome;
        try {
            outcome = work(job, stop);
        } catch (const ShelfPDFError &error) {
            outcome = error.message();
        } catch (const std::exception &error) {
            outcome = QString::fromLocal8Bit(error.what());
        }
        // Held through the post as well: the destructor needs this mutex to clear mainQueue, so
        // the queue cannot be cut off between the check and its use. Once it is cut off, finished
        // is not called either.
        const std::lock_guard lock(reports->mutex);
        --reports->running;
        reports->idle.notify_all();
        if (!reports->mainQueue)
            return;
        reports->mainQueue->post([weak, action, item, job, refreshes, outcome, finished] {
            if (const auto self = weak.lock())
                (*self)->finish(action, item, job, refreshes, outcome);
            // Runs after finish has returned and the coordinator is idle, and also when the
            // coordinator went away after the report was posted.
            if (finished)
                finished();
        });
    });
}

void ShelfPDFCoordinator::finish(ShelfPDFAction action, const ShelfItem &item, const ShelfPDFJob &job,
                                 const std::vector<std::pair<QUuid, QByteArray>> &refreshes, const Outcome &outcome)
{
    // Idle again as the very last step, after whatever is shown.
    struct Idle {
        ShelfPDFCoordinator &self;
        ~Idle() { self.setBusy(std::nullopt); }
    } idle{*this};
    const Wording wording = wordingOf(action);
    if (const auto *message = std::get_if<QString>(&outcome)) {
        alert(QStringLiteral("Could not ") + QLatin1String(wording.verb) + QLatin1Char(' ') + item.displayName(),
              *message);
        return;
    }
    const ShelfPDFResult &result = std::get<ShelfPDFResult>(outcome);
    // Stored even when compression saved nothing, because the sources were still found at their
    // new places.
    for (const auto &[id, bookmark] : refreshes)
        m_controller.refreshBookmark(id, bookmark);
    if (result.compressOutcome && std::holds_alternative<ShelfPDFAlreadySmall>(*result.compressOutcome)) {
        flash(alreadySmallText);
        return;
    }
    int added = 0;
    for (const QString &file : result.files) {
        // Stops at the first file that does not fit or is refused, and the rest count as missing.
        // With ten pages and four free slots, four are added and six reported.
        if (m_controller.freeSlots() < 1 || !m_controller.add(ShelfFile{file}))
            break;
        ++added;
    }
    // Files left off the shelf stay on disk, so the alert says where they are and takes the place
    // of the success flash.
    const int missing = int(result.files.size()) - added;
    if (missing > 0) {
        if (action == ShelfPDFAction::Split)
            alert(QStringLiteral("Pages not added to the shelf"),
                  QString::number(missing) + QStringLiteral(" pages were not added to the shelf. All pages are saved in:\n")
                      + job.destination);
        else
            alert(QStringLiteral("File not added to the shelf"),
                  QStringLiteral("The saved file was not added to the shelf. You can find it at:\n") + job.destination);
        return;
    }
    switch (action) {
    case ShelfPDFAction::Rotate:
        flash(QStringLiteral("\u2713 Rotated"));
        break;
    case ShelfPDFAction::Compress:
        if (result.compressOutcome)
            if (const auto *written = std::get_if<ShelfPDFWritten>(&*result.compressOutcome))
                flash(QStringLiteral("\u2713 Compressed ") + formattedSize(written->before) + QStringLiteral(" \u2192 ")
                      + formattedSize(written->after));
        break;
    case ShelfPDFAction::Split:
        flash(QStringLiteral("\u2713 Split into ") + QString::number(result.files.size()) + QStringLiteral(" pages"));
        break;
    // Merge and CombineImages count the sources, as their result is one document, whereas Split
    // counts the files produced.
    case ShelfPDFAction::Merge:
        flash(QStringLiteral("\u2713 Merged ") + QString::number(job.sources.size()) + QStringLiteral(" PDFs"));
        break;
    case ShelfPDFAction::CombineImages:
        flash(QStringLiteral("\u2713 ") + QString::number(job.sources.size()) + QStringLiteral(" images in one PDF"));
        break;
    }
}

} // namespace ferrick::shelf
