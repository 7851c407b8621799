/*
 * Watches the pictures folder and the screenshot folders in it through inotify, and hands new
 * screenshots to the shelf. InotifyScreenshotWatcher turns file events into dated candidates;
 * ScreenshotShelfIntake drops old, repeated or vanished ones and offers the rest to the
 * controller. start(), stop() and a change of the controller's setting all lead to reconcile(),
 * which runs the watcher only while module and setting are both on.
 */
#include "FerrickShelf/ScreenshotShelfIntake.h"

#include "FerrickShelf/ShelfController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace ferrick::shelf {

ScreenshotShelfIntake::ScreenshotShelfIntake(ShelfController &controller, std::unique_ptr<ScreenshotWatching> watcher,
                                             std::function<double()> now,
                                             std::function<bool(const QString &)> fileExists)
    : m_controller(controller)
    , m_watcher(std::move(watcher))
    , m_now(std::move(now))
    , m_fileExists(std::move(fileExists))
    , m_self(std::make_shared<ScreenshotShelfIntake *>(this))
{
    // The callback may outlive this object. m_self holds the only lasting strong reference, so
    // after destruction lock() gives null and the call does nothing.
    std::weak_ptr<ScreenshotShelfIntake *> weak = m_self;
    m_controller.onHangsScreenshotsChange = [weak](bool) {
        if (const auto self = weak.lock())
            (*self)->reconcile();
    };
}

ScreenshotShelfIntake::~ScreenshotShelfIntake()
{
    if (m_watchRunning)
        m_watcher->stop();
}

void ScreenshotShelfIntake::start()
{
    m_moduleStarted = true;
    reconcile();
}

void ScreenshotShelfIntake::stop()
{
    m_moduleStarted = false;
    reconcile();
}

void ScreenshotShelfIntake::reconcile()
{
    const bool wanted = m_moduleStarted && m_controller.hangsScreenshots();
    if (wanted == m_watchRunning)
        return;
    // Set before the watcher is called, so a batch delivered from within start() would pass the
    // test in receive().
    m_watchRunning = wanted;
    if (!wanted) {
        m_watcher->stop();
        return;
    }
    // Rounded down, so a file whose time is kept in whole seconds is not lost: started at 100.7,
    // the cut-off is 100 and a shot stamped 100 still counts.
    m_cutOff = std::floor(m_now());
    std::weak_ptr<ScreenshotShelfIntake *> weak = m_self;
    m_watcher->start([weak](const std::vector<ScreenshotCandidate> &batch) {
        if (const auto self = weak.lock())
            (*self)->receive(batch);
    });
}

void ScreenshotShelfIntake::receive(std::vector<ScreenshotCandidate> candidates)
{
    if (!m_watchRunning)
        return;
    // Oldest first, so the newest of a batch ends on top of the shelf.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ScreenshotCandidate &a, const ScreenshotCandidate &b) { return a.createdAt < b.createdAt; });
    for (const ScreenshotCandidate &candidate : candidates) {
        // One file can raise several events, for instance each time a writer closes it; the handed
        // paths stop it from being added twice.
        if (candidate.createdAt < m_cutOff || m_handedPaths.contains(candidate.path) || !m_fileExists(candidate.path))
            continue;
        // A path the controller refuses is not recorded, so its next event tries it again.
        if (m_controller.add(ShelfFile{candidate.path}))
            m_handedPaths.insert(candidate.path);
    }
}

// MARK: inotify watcher

namespace {

// A file counts once it is closed after writing or moved in, not on creation, when its content may
// still be missing.
constexpr uint32_t fileEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr uint32_t folderEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

// Seconds since the epoch. The birth time comes first, as later edits do not move it; where the
// file system has none, stx_mask lacks STATX_BTIME and the modification time is used. A failure
// gives 0, which receive() drops when its cut-off is later.
double birthOrModified(const QString &path)
{
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info)
        != 0)
        return 0;
    const statx_timestamp stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    return double(stamp.tv_sec) + double(stamp.tv_nsec) / 1e9;
}

} // namespace

struct InotifyScreenshotWatcher::Watch {
    int fd = -1;
    int picturesWatch = -1;
    /// One per screenshot folder that exists, by watch descriptor.
    std::map<int, QString> folderWatches;
    /// Watches the parent of the pictures folder while that does not exist.
    int parentWatch = -1;
    QString picturesDir;
    ScreenshotNames names;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void(const std::vector<ScreenshotCandidate> &)> onFound;

    ~Watch()
    {
        // The notifier must go before the descriptor it watches is closed.
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }

    int add(const QString &path, uint32_t mask)
    {
        return ::inotify_add_watch(fd, QFile::encodeName(path).constData(), mask);
    }

    // Adds the watches still lacking, and can be called again at any time. While the pictures
    // folder cannot be watched, its parent is watched instead, and a folder created there leads
    // back here. A screenshot folder that does not exist yet gives -1 and is tried again at the
    // next call.
    void arm()
    {
        if (picturesWatch < 0)
            picturesWatch = add(picturesDir, fileEvents | folderEvents);
        if (picturesWatch < 0) {
            if (parentWatch < 0)
                parentWatch = add(QFileInfo(picturesDir).absolutePath(), folderEvents);
            return;
        }
        for (const QString &folder : std::as_const(names.folders)) {
            const bool watched = std::any_of(folderWatches.begin(), folderWatches.end(),
                                             [&](const auto &entry) { return entry.second == folder; });
            if (watched)
                continue;
            // inotify gives a folder watched twice (a translation equal but
            // for case on a case-blind file system) the same descriptor.
            const int wd = add(QDir(picturesDir).filePath(folder), fileEvents);
            if (wd >= 0 && !folderWatches.contains(wd))
                folderWatches.emplace(wd, folder);
        }
    }

    void read()
    {
        alignas(inotify_event) char buffer[16384];
        std::vector<ScreenshotCandidate> found;
        bool rearm = false;
        for (;;) {
            // The descriptor is non-blocking, so reading goes on until the queue is empty and
            // read() returns -1.
            const ssize_t length = ::read(fd, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t offset = 0; offset < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                // Records vary in size: a header of 16 bytes with a len of 32 moves the offset by
                // 48. len counts the padding zeros, at the first of which decodeName() stops.
                offset += ssize_t(sizeof(inotify_event) + event->len);
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                // The kernel sends IN_IGNORED when a watch is gone, for instance because its
                // folder was deleted. Forgetting the descriptor lets arm() watch the folder again
                // or fall back to the parent.
                if (event->mask & IN_IGNORED) {
                    folderWatches.erase(event->wd);
                    if (event->wd == picturesWatch)
                        picturesWatch = -1;
                    rearm = true;
                    continue;
                }
                if (event->mask & IN_ISDIR) {
                    rearm = true;
                    continue;
                }
                if (!(event->mask & fileEvents) || name.isEmpty())
                    continue;
                QString folder;
                bool inScreenshots = false;
                if (const auto watched = folderWatches.find(event->wd); watched != folderWatches.end()) {
                    folder = QDir(picturesDir).filePath(watched->second);
                    inScreenshots = true;
                } else if (event->wd == picturesWatch) {
                    folder = picturesDir;
                } else {
                    continue;
                }
                if (!names.isScreenshotName(inScreenshots, name))
                    continue;
                const QString path = QDir(folder).filePath(name);
                found.push_back({path, birthOrModified(path)});
            }
        }
        if (rearm)
            arm();
        // Last, through a copy: the callback may end this watch.
        if (!found.empty() && onFound) {
            const auto callback = onFound;
            callback(found);
        }
    }
};

// cleanPath() drops a trailing slash, with which absolutePath() in arm() would name the folder
// itself instead of its parent.
InotifyScreenshotWatcher::InotifyScreenshotWatcher(QString picturesDir, ScreenshotNames names)
    : m_picturesDir(QDir::cleanPath(std::move(picturesDir)))
    , m_names(std::move(names))
{
}

InotifyScreenshotWatcher::~InotifyScreenshotWatcher() = default;

QString InotifyScreenshotWatcher::defaultPicturesDir()
{
    const QString fromEnvironment = qEnvironmentVariable("XDG_PICTURES_DIR");
    if (QDir::isAbsolutePath(fromEnvironment))
        return QDir::cleanPath(fromEnvironment);
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

void InotifyScreenshotWatcher::start(std::function<void(const std::vector<ScreenshotCandidate> &)> onFound)
{
    if (m_watch || m_picturesDir.isEmpty())
        return;
    auto watch = std::make_unique<Watch>();
    watch->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch->fd < 0)
        return;
    watch->picturesDir = m_picturesDir;
    watch->names = m_names;
    watch->onFound = std::move(onFound);
    watch->arm();
    // Events that arrive between arm() and this line wait in the descriptor and wake the notifier
    // later. The lambda can hold a raw pointer because Watch owns the notifier and keeps its
    // address when the unique_ptr is moved.
    watch->notifier = std::make_unique<QSocketNotifier>(watch->fd, QSocketNotifier::Read);
    Watch *raw = watch.get();
    QObject::connect(watch->notifier.get(), &QSocketNotifier::activated, [raw] { raw->read(); });
    m_watch = std::move(watch);
}

void InotifyScreenshotWatcher::stop()
{
    m_watch.reset();
}

} // namespace ferrick::shelf
