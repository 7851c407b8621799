/*
 * Saves window thumbnails as PNG files and reads them back while they are fresh. A save is queued
 * with a generation number, then encoded, written under a temporary name and renamed, after which
 * older files of the same window and files beyond the limits go. The file name and modification
 * time are the only index: the folder is listed anew whenever files must be matched. Files are
 * changed on the write queue alone, so those steps need no lock, and a read that finds a stale
 * file passes its deletion there. The mutex guards just the generation, which callers and the
 * write queue share.
 */
#include "FerrickDock/DockThumbnailDiskStore.h"

#include "Platform/MainQueue.h"
#include "Platform/SerialQueue.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrick::dock {

namespace {

double wallNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Keeps the fraction of a second, so files saved within the same second can still be ordered by
// age. A missing file gives none.
std::optional<double> modificationDate(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

// Stricter than Qt's number parsing, which would also take a leading plus sign, and than a digit
// test that accepts other scripts.
bool isDecimal(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Empty text passes, so the caller has to check the length itself.
bool isHex(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

} // namespace

// What one file's name and modification time tell. The pid is checked while parsing but not kept,
// because prunes and saves match on the window id, the hash or the name.
struct DockThumbnailDiskStore::Entry {
    QString path;
    QString name;
    std::uint32_t windowID = 0;
    QString bundleHash;
    double stamp = 0;
};

DockThumbnailDiskStore::DockThumbnailDiskStore(QString directory, int capacity, double lifetime,
                                               std::function<bool(const QString &)> isExcluded, Hooks hooks)
    : m_directory(std::move(directory))
    , m_capacity(std::max(0, capacity))
    , m_lifetime(lifetime)
    , m_isExcluded(std::move(isExcluded))
    , m_hooks(std::move(hooks))
    , m_readQueue(std::make_unique<platform::SerialQueue>(QStringLiteral("thumbnail-read")))
    , m_queue(std::make_unique<platform::SerialQueue>(QStringLiteral("thumbnail-disk")))
{
    // The defaults have to be in place before the first closure is queued, since later code calls
    // these functions without testing them.
    if (!m_hooks.now)
        m_hooks.now = wallNow;
    if (!m_hooks.bootTime)
        m_hooks.bootTime = systemBootTime;
    if (!m_isExcluded)
        m_isExcluded = [](const QString &) { return false; };
    // Clears what an interrupted write left behind. It runs on the write queue, so it cannot take
    // the temporary file of a save in progress.
    m_queue->async([this] { sweepTemporaryFiles(); });
}

DockThumbnailDiskStore::~DockThumbnailDiskStore()
{
    // Reads first: one that finds a stale thumbnail queues its deletion on
    // the write queue, which must still be there to run it.
    m_readQueue.reset();
    m_queue.reset();
}

// The id becomes one folder name, so a slash, "." or ".." is refused: any of them would lead to a
// different folder. "/c" and "app.x" give "/c/app.x/window-thumbnails".
std::optional<QString> DockThumbnailDiskStore::defaultDirectory(const std::optional<QString> &bundleID,
                                                                const QString &cacheHome)
{
    if (!bundleID || bundleID->isEmpty() || cacheHome.isEmpty() || bundleID->contains(u'/') || *bundleID == u".."
        || *bundleID == u".")
        return std::nullopt;
    return QDir(cacheHome).filePath(*bundleID + QStringLiteral("/window-thumbnails"));
}

double DockThumbnailDiskStore::systemBootTime()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        while (!stat.atEnd()) {
            const QByteArray line = stat.readLine().trimmed();
            if (line.startsWith("btime ")) {
                bool ok = false;
                const qlonglong seconds = line.mid(6).trimmed().toLongLong(&ok);
                if (ok && seconds > 0)
                    return double(seconds);
            }
        }
    }
    // This clock also counts time spent suspended. One that stops during sleep would put the boot
    // too late and make valid files look older than it.
    struct timespec uptime {};
    ::clock_gettime(CLOCK_BOOTTIME, &uptime);
    return wallNow() - (double(uptime.tv_sec) + double(uptime.tv_nsec) / 1e9);
}

// Hex digits hold neither a slash nor a dash, which lets `entries` find the hash after the last
// dash of a name.
QString DockThumbnailDiskStore::bundleHash(const QString &bundleID)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(bundleID.toUtf8(), QCryptographicHash::Sha256).left(16).toHex());
}

// Smaller images are returned as they are, never enlarged. 1320 by 880 becomes 440 by 293; for
// 4000 by 2 the height would round to 0, so it is held at 1.
QImage DockThumbnailDiskStore::fitted(const QImage &image)
{
    const int longest = std::max(image.width(), image.height());
    if (longest <= maxPixel)
        return image;
    const double scale = double(maxPixel) / double(longest);
    const int width = std::max(1, int(std::lround(image.width() * scale)));
    const int height = std::max(1, int(std::lround(image.height() * scale)));
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::int64_t DockThumbnailDiskStore::generation() const
{
    std::lock_guard lock(m_generationLock);
    return m_generation;
}

// With the pid in the name, a window id reused by another process leads to a different file and
// the old picture is not found. `entries` parses this format, so the two must change together.
QString DockThumbnailDiskStore::fileName(std::uint32_t windowID, std::int32_t ownerPID, const QString &bundleID) const
{
    return QStringLiteral("%1-%2-%3.png").arg(windowID).arg(ownerPID).arg(bundleHash(bundleID));
}

// An age equal to the lifetime is already stale: with 86400, a stamp of 1000 expires at 87400.
// Files from before the boot go too, because window ids start afresh with a new X server.
bool DockThumbnailDiskStore::isStale(double stamp, double now) const
{
    return now - stamp >= m_lifetime || stamp < m_hooks.bootTime();
}

std::optional<QImage> DockThumbnailDiskStore::load(std::uint32_t windowID, std::int32_t ownerPID,
                                                   const QString &bundleID)
{
    if (m_hooks.beforeRead)
        m_hooks.beforeRead();
    // Tested before the path is built, so an excluded application causes no disk access here.
    if (bundleID.isEmpty() || m_isExcluded(bundleID))
        return std::nullopt;
    const QString path = QDir(m_directory).filePath(fileName(windowID, ownerPID, bundleID));
    const std::optional<double> stamp = modificationDate(path);
    if (!stamp)
        return std::nullopt;
    if (isStale(*stamp, m_hooks.now())) {
        // Deleted only if still stale when its turn comes: a save in between wins.
        m_queue->async([this, path] {
            const std::optional<double> again = modificationDate(path);
            if (again && isStale(*again, m_hooks.now()))
                QFile::remove(path);
        });
        return std::nullopt;
    }
    // A save may replace the file after the time was read; the rename means this still opens one
    // complete picture, old or new.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImage image;
    // A damaged file counts as a miss and stays until a save replaces it or it is evicted or
    // pruned.
    if (!image.loadFromData(file.readAll(), "PNG") || image.isNull())
        return std::nullopt;
    return image;
}

// `queue` is captured by reference and must outlive the pending read. `done` is called for a miss
// as well, with none, and the posted closure does not use the store, so it may run after the store
// is gone.
void DockThumbnailDiskStore::loadOffMain(std::uint32_t windowID, std::int32_t ownerPID, const QString &bundleID,
                                         platform::MainQueue &queue, std::function<void(std::optional<QImage>)> done)
{
    m_readQueue->async([this, windowID, ownerPID, bundleID, &queue, done = std::move(done)]() mutable {
        std::optional<QImage> image = load(windowID, ownerPID, bundleID);
        queue.post([image = std::move(image), done = std::move(done)] { done(image); });
    });
}

void DockThumbnailDiskStore::enqueueSave(const QImage &image, std::uint32_t windowID, std::int32_t ownerPID,
                                         const QString &bundleID, std::optional<std::int64_t> generation)
{
    // Read now and not on the worker: a removal requested while the save waits must make the
    // numbers differ. A caller can pass the number from when its capture began to cover that time
    // too.
    const std::int64_t carried = generation ? *generation : this->generation();
    m_queue->async([this, image, windowID, ownerPID, bundleID, carried] {
        save(image, windowID, ownerPID, bundleID, carried);
    });
}

void DockThumbnailDiskStore::save(const QImage &image, std::uint32_t windowID, std::int32_t ownerPID,
                                  const QString &bundleID, std::int64_t carried)
{
    if (m_hooks.beforeWrite)
        m_hooks.beforeWrite();
    // A save carrying 3 writes nothing once a removal has raised the number to 4, so removed
    // pictures do not come back.
    if (generation() != carried)
        return;
    sweepTemporaryFiles();
    if (bundleID.isEmpty() || m_isExcluded(bundleID))
        return;
    QByteArray bytes;
    {
        // Encoded in memory first, so a picture that cannot be encoded leaves no file behind.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !fitted(image).save(&buffer, "PNG"))
            return;
    }
    if (!QDir().mkpath(m_directory))
        return;
    // `mkpath` leaves an existing folder's permissions alone, so they are set on each save.
    if (::chmod(QFile::encodeName(m_directory).constData(), 0700) != 0)
        return;
    const QString name = fileName(windowID, ownerPID, bundleID);
    // One reading serves as the file's time and as the moment of eviction, so the new file has an
    // age of about zero there.
    const double stamp = m_hooks.now();
    if (!write(bytes, QDir(m_directory).filePath(name), stamp))
        return;
    // Other files with this window id belong to earlier owners. They go only after the new file is
    // in place, so a failed write removes none of them.
    for (const Entry &entry : entries())
        if (entry.windowID == windowID && entry.name != name)
            QFile::remove(entry.path);
    evict(stamp);
}

bool DockThumbnailDiskStore::write(const QByteArray &bytes, const QString &path, double stamp) const
{
    const QString temporary =
        QDir(m_directory).filePath(u'.' + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp"));
    const QByteArray temporaryName = QFile::encodeName(temporary);
    // The call fails if the name exists, even as a symbolic link, so no other file is ever
    // overwritten.
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // The temporary file is left where it is; the next sweep removes it.
    auto fail = [fd] {
        ::close(fd);
        return false;
    };
    if (::fchmod(fd, 0600) != 0)
        return fail();
    qsizetype written = 0;
    // A single call may take only part of the bytes, so the loop continues from `written`. An
    // interrupted call is repeated, while zero counts as failure, since otherwise the loop might
    // not end.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail();
        written += n;
    }
    struct timespec times[2];
    // A stamp of 12.25 becomes 12 seconds and 250000000 nanoseconds. Rounding down keeps the
    // nanoseconds from going negative even for times before 1970.
    times[0].tv_sec = time_t(std::floor(stamp));
    times[0].tv_nsec = long((stamp - std::floor(stamp)) * 1e9);
    times[1] = times[0];
    // Set before the rename, so the file never appears under its final name with a different time.
    if (::futimens(fd, times) != 0)
        return fail();
    const bool renamed = ::rename(temporaryName.constData(), QFile::encodeName(path).constData()) == 0;
    ::close(fd);
    return renamed;
}

// Names that do not fit the format are skipped, which keeps eviction and pruning away from files
// this store did not name.
std::vector<DockThumbnailDiskStore::Entry> DockThumbnailDiskStore::entries() const
{
    std::vector<Entry> result;
    const QDir dir(m_directory);
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                   QDir::Unsorted)) {
        if (info.suffix() != u"png" || !info.isFile() || info.isSymLink())
            continue;
        const QString base = info.fileName().chopped(4);
        // Splitting at the first and last dash leaves room for a negative pid: "7--5-" and a hash
        // gives id 7 and pid -5. A single dash means a part is missing.
        const qsizetype first = base.indexOf(u'-');
        const qsizetype last = base.lastIndexOf(u'-');
        if (first < 0 || first == last)
            continue;
        const QString idText = base.left(first);
        const QString pidText = base.mid(first + 1, last - first - 1);
        const QString hash = base.mid(last + 1);
        bool idOk = false, pidOk = false;
        const qulonglong id = idText.toULongLong(&idOk);
        QString pidDigits = pidText.startsWith(u'-') ? pidText.mid(1) : pidText;
        const qlonglong pid = pidText.toLongLong(&pidOk);
        if (!isDecimal(idText) || !idOk || id > 0xFFFFFFFFull || !isDecimal(pidDigits) || !pidOk
            || pid < std::numeric_limits<std::int32_t>::min() || pid > std::numeric_limits<std::int32_t>::max()
            || hash.size() != 32 || !isHex(hash))
            continue;
        const std::optional<double> stamp = modificationDate(info.filePath());
        if (!stamp)
            continue;
        result.push_back({info.filePath(), info.fileName(), std::uint32_t(id), hash, *stamp});
    }
    return result;
}

void DockThumbnailDiskStore::evict(double at)
{
    std::vector<Entry> kept;
    for (Entry &entry : entries()) {
        if (at - entry.stamp >= m_lifetime || entry.stamp < m_hooks.bootTime())
            QFile::remove(entry.path);
        else
            kept.push_back(std::move(entry));
    }
    // Oldest first, with the name settling equal times so the choice does not depend on the
    // listing order.
    std::sort(kept.begin(), kept.end(), [](const Entry &a, const Entry &b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.name < b.name;
    });
    // The test protects the unsigned subtraction, which would wrap if fewer files were kept than
    // allowed. With 5 kept and a capacity of 3, the first two go.
    if (kept.size() > std::size_t(m_capacity))
        for (std::size_t i = 0; i < kept.size() - std::size_t(m_capacity); ++i)
            QFile::remove(kept[i].path);
}

// Takes its turn behind saves already queued, so it sees their files. An empty `keeping` removes
// all of the application's files.
void DockThumbnailDiskStore::enqueuePrune(const QString &bundleID, const std::set<std::uint32_t> &keeping)
{
    m_queue->async([this, bundleID, keeping] {
        sweepTemporaryFiles();
        const QString hash = bundleHash(bundleID);
        for (const Entry &entry : entries())
            if (entry.bundleHash == hash && !keeping.count(entry.windowID))
                QFile::remove(entry.path);
    });
}

void DockThumbnailDiskStore::enqueueRemoveAll()
{
    // Held until the removal is queued: a save that reads the new number is then queued behind the
    // removal and its file survives.
    std::lock_guard lock(m_generationLock);
    ++m_generation;
    // The folder itself goes as well; the next save creates it again.
    m_queue->async([this] { QDir(m_directory).removeRecursively(); });
}

// An empty task on the serial queue returns only after those ahead of it. Pending reads are not
// waited for.
void DockThumbnailDiskStore::waitForWrites()
{
    m_queue->sync([] {});
}

// Must run on the write queue, where no temporary file is in use between tasks. The hidden flag is
// needed because the names start with a dot.
void DockThumbnailDiskStore::sweepTemporaryFiles() const
{
    const QDir dir(m_directory);
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted))
        if (info.suffix() == u"tmp")
            QFile::remove(info.filePath());
}

} // namespace ferrick::dock
