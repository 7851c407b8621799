/*
 * Keeps each dictation as an owner-only WAV file in one folder, named by a UUID, so that a
 * recording left behind can be offered again later. begin() clears out expired files, creates the
 * new one and puts its id in m_active; the recording's callback takes the id out again. pending()
 * passes over active ids, repairs the headers of the other files, deletes the unusable or outdated
 * ones and returns the rest. m_lock guards the active set, the failure state and the handler, and
 * the private steps rely on begin() or pending() holding it. A file's modification time serves as
 * its recording time, so whatever rewrites a file must put that time back.
 */
#include "FerrickSTT/RecordingSpool.h"

#include "FerrickSTT/AudioTempFile.h"
#include "FerrickSTT/WavHeader.h"
#include "Platform/ExtendedAttributes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrick::stt {

namespace {

// The prefix has 10 characters and the suffix 4; spoolFileId() uses 10 and 14 as plain numbers, so
// they must change together.
constexpr auto prefix = "dictation-";
constexpr auto suffix = ".wav";
// repair() writes the header's two length fields as four bytes each, so the file length must stay
// within 32 bits; this bound lies 36 below 4294967295.
constexpr std::int64_t largestRepairableBytes = 4294967259LL;

double modificationSeconds(const struct stat &st)
{
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

// Accepts only names of exactly 50 characters: 10 of prefix, 36 of UUID, 4 of suffix. Other files
// in the folder are therefore never listed, repaired or deleted.
std::optional<QUuid> spoolFileId(const QString &name)
{
    if (!name.startsWith(QLatin1String(prefix)) || !name.endsWith(QLatin1String(suffix)) || name.size() < 14)
        return std::nullopt;
    const QString middle = name.mid(10, name.size() - 14);
    // QUuid::fromString() also reads the form with braces, which pathFor() never writes; the
    // length check keeps it out.
    if (middle.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(middle);
    if (id.isNull())
        return std::nullopt;
    return id;
}

// Reads errno, so it must run before any other call can overwrite it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

/// Makes the folder (0700) and answers why it cannot be used, or nothing.
std::optional<QString> makeOwnerOnlyFolder(const QString &directory)
{
    const QByteArray path = QFile::encodeName(directory);
    struct stat st{};
    // The folder itself must be a real folder, not a link to one elsewhere.
    if (::lstat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(directory);
    if (!QDir().mkpath(directory))
        return QStringLiteral("the folder %1 cannot be made").arg(directory);
    // mkpath() also succeeds when the path already exists, so what now stands there is looked at
    // again before its mode is changed.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(directory);
    if (::chmod(path.constData(), 0700) != 0)
        return QStringLiteral("the folder %1 cannot be made private: %2").arg(directory, systemError());
    return std::nullopt;
}

// One decimal: 129600 seconds gives "1.5 days".
QString describedAge(double seconds)
{
    return QStringLiteral("%1 days").arg(seconds / 86400.0, 0, 'f', 1);
}

} // namespace

// `now` must count seconds since the Unix epoch, because file modification times are subtracted
// from it. The folder is not touched until a recording begins.
RecordingSpool::RecordingSpool(QString directory, std::function<double()> now,
                               std::shared_ptr<platform::ExtendedAttributes> attributes)
    : m_directory(std::move(directory))
    , m_now(std::move(now))
    , m_attributes(std::move(attributes))
    , m_log(QStringLiteral("app.ferrick.stt"), QStringLiteral("spool"))
{
}

// The spool has to live in a shared_ptr: begin() calls weak_from_this(), and without an owner the
// callback could never take an id out of m_active.
std::shared_ptr<RecordingSpool> RecordingSpool::production(const QString &dataDirectory)
{
    return std::make_shared<RecordingSpool>(
        QDir(dataDirectory).filePath(folderName),
        [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; },
        std::make_shared<platform::PosixExtendedAttributes>());
}

// discard() rebuilds the path from the id alone, so a change of spelling here would put files
// already written out of its reach.
QString RecordingSpool::pathFor(const QUuid &id) const
{
    return QDir(m_directory).filePath(QLatin1String(prefix) + id.toString(QUuid::WithoutBraces).toUpper()
                                      + QLatin1String(suffix));
}

// The companion goes with its recording, or its mark would be left behind alone. A missing file is
// no error.
void RecordingSpool::removeFile(const QString &path) const
{
    QFile::remove(path);
    QFile::remove(SpooledRecording::incompleteCompanionPath(path));
}

void RecordingSpool::setWriteFailureForTesting(SpooledRecording::WriteFailureHook hook)
{
    std::lock_guard guard(m_lock);
    m_writeFailure = std::move(hook);
}

// Reads m_active without locking, so the caller must hold m_lock.
QList<RecordingSpool::Entry> RecordingSpool::listSpoolFiles() const
{
    QList<Entry> entries;
    QDir dir(m_directory);
    if (!dir.exists())
        return entries;
    const QStringList names = dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System
                                                | QDir::NoDotAndDotDot,
                                            QDir::Unsorted);
    for (const QString &name : names) {
        const auto id = spoolFileId(name);
        // A file still being recorded must stay out: expire() could delete it and repair() would
        // rewrite its header in mid-recording.
        if (!id || m_active.contains(*id))
            continue;
        const QString path = dir.filePath(name);
        struct stat st{};
        // lstat() does not follow links, so a link or folder with a fitting name is skipped, as is
        // a file that has vanished since the listing.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        entries.append({*id, path, modificationSeconds(st)});
    }
    return entries;
}

void RecordingSpool::expire()
{
    const double now = m_now();
    for (const Entry &e : listSpoolFiles()) {
        if (now - e.modified > keepsFor) {
            m_log.notice(QStringLiteral("deleted the kept recording %1: it is %2 old, kept for %3")
                             .arg(QFileInfo(e.path).fileName(), describedAge(now - e.modified), describedAge(keepsFor)));
            removeFile(e.path);
        }
    }
}

// Returns nothing on success, with `fd` open just behind the header; otherwise the reason, with
// `fd` empty and no new file left.
std::optional<QString> RecordingSpool::prepareFile(const QString &path, platform::FileDescriptor &fd) const
{
    // Backup exclusion has no counterpart on this platform; nothing to mark.
    if (const std::optional<QString> folder = makeOwnerOnlyFolder(m_directory))
        return folder;
    // O_EXCL makes an existing file or link at this path a failure instead of overwriting it.
    const int raw = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (raw < 0)
        return QStringLiteral("no recording can be created in %1: %2").arg(m_directory, systemError());
    fd = platform::FileDescriptor(raw);
    // The header starts out with zero frames; if the recording is cut off, repair() works out the
    // real lengths from the file size.
    const QByteArray header = WavHeader::bytes(0);
    if (::fchmod(fd.get(), 0600) != 0 || !writeAllBytes(fd.get(), header.constData(), std::size_t(header.size()))) {
        // The reason is built first, since closing and removing the file may change errno.
        const QString reason = QStringLiteral("no recording can be written in %1: %2").arg(m_directory, systemError());
        fd.reset();
        QFile::remove(path);
        return reason;
    }
    return std::nullopt;
}

// Null when no file can be prepared; the caller then has to go on without a kept recording.
std::shared_ptr<SpooledRecording> RecordingSpool::begin()
{
    std::function<void(const QString &)> tell;
    QString told;
    std::shared_ptr<SpooledRecording> recording;
    {
        std::lock_guard guard(m_lock);
        expire();
        const QUuid id = QUuid::createUuid();
        const QString path = pathFor(id);
        platform::FileDescriptor fd;
        if (const std::optional<QString> failure = prepareFile(path, fd)) {
            m_cannotKeep = failure;
            // Once per cause: every dictation would otherwise repeat it.
            if (*failure != m_reportedCannotKeep) {
                m_reportedCannotKeep = *failure;
                m_log.error(QStringLiteral("dictations run without a kept recording: %1").arg(*failure));
                tell = m_cannotKeepHandler;
                told = *failure;
            }
        } else {
            m_cannotKeep.reset();
            // Forgetting the reported cause lets the same failure be announced again after a
            // success: fail, fail, success, fail gives two reports.
            m_reportedCannotKeep.clear();
            m_active.insert(id);
            // The recording may outlive the spool, so it holds only a weak reference. Its callback
            // takes m_lock and therefore must not run while the spool holds it.
            std::weak_ptr<RecordingSpool> weakSpool = weak_from_this();
            recording = std::make_shared<SpooledRecording>(id, path, std::move(fd), m_attributes, m_writeFailure,
                                                           [weakSpool, id] {
                                                               if (auto spool = weakSpool.lock()) {
                                                                   std::lock_guard guard(spool->m_lock);
                                                                   spool->m_active.remove(id);
                                                               }
                                                           });
        }
    }
    // Called after the lock is released, so the handler can call back into the spool.
    if (tell)
        tell(told);
    return recording;
}

std::optional<QString> RecordingSpool::cannotKeepReason() const
{
    std::lock_guard guard(m_lock);
    return m_cannotKeep;
}

void RecordingSpool::setCannotKeepHandler(std::function<void(const QString &reason)> handler)
{
    std::lock_guard guard(m_lock);
    m_cannotKeepHandler = std::move(handler);
}

// Returns the frame count, or nothing if the file is unusable. `recordedAt` is the modification
// time to restore after a write.
std::optional<std::int64_t> RecordingSpool::repair(const QString &path, double recordedAt) const
{
    // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps the open from hanging on a pipe until
    // fstat() can reject it.
    const int raw = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (raw < 0)
        return std::nullopt;
    platform::FileDescriptor fd(raw);
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    QByteArray header(WavHeader::size, '\0');
    const ssize_t got = ::pread(fd.get(), header.data(), std::size_t(header.size()), 0);
    if (got < WavHeader::size)
        return std::nullopt;
    const off_t length = ::lseek(fd.get(), 0, SEEK_END);
    if (length < WavHeader::size || std::int64_t(length) > largestRepairableBytes)
        return std::nullopt;
    // Two bytes make a frame, and an odd last byte is rounded away: 32001 bytes of samples give
    // 16000 frames.
    const std::int64_t frames = (std::int64_t(length) - WavHeader::size) / 2;
    if (double(frames) / double(WavHeader::sampleRate) < shortestKept)
        return std::nullopt;
    const QByteArray expected = WavHeader::bytes(frames);
    if (!WavHeader::hasCanonicalLayout(header))
        return std::nullopt;
    // Only the length fields at offsets 4 and 40 are rewritten; a header that already fits leaves
    // the file untouched.
    if (header != expected) {
        if (::pwrite(fd.get(), expected.constData() + 4, 4, 4) != 4
            || ::pwrite(fd.get(), expected.constData() + 40, 4, 40) != 4)
            return std::nullopt;
        // The write has just made the file look new. Without the old time it would sort as the
        // latest recording and its expiry would start over. A `recordedAt` of 12.25 becomes 12 s
        // and 250000000 ns.
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = time_t(recordedAt);
        times[1].tv_nsec = long((recordedAt - double(times[1].tv_sec)) * 1e9);
        if (::futimens(fd.get(), times) != 0)
            return std::nullopt;
    }
    (void)::fchmod(fd.get(), 0600);
    return frames;
}

bool RecordingSpool::readsIncomplete(const QString &path) const
{
    bool unsupported = false;
    if (m_attributes) {
        const auto value = m_attributes->get(path, SpooledRecording::incompleteAttribute(), 1, &unsupported);
        // An attribute that is present decides alone, whatever its value; the companion counts
        // only when none is read.
        if (value)
            return *value == "1";
    }
    // The companion file stands in on file systems without attributes.
    const QString companion = SpooledRecording::incompleteCompanionPath(path);
    const int raw = ::open(QFile::encodeName(companion).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (raw < 0)
        return false;
    platform::FileDescriptor fd(raw);
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 1)
        return false;
    char c = 0;
    return ::read(fd.get(), &c, 1) == 1 && c == '1';
}

// Newest first. The call also changes the folder, through repairs and deletions.
QList<RecoveredRecording> RecordingSpool::pending()
{
    std::lock_guard guard(m_lock);
    QList<RecoveredRecording> list;
    const double now = m_now();
    for (const Entry &e : listSpoolFiles()) {
        const auto frames = repair(e.path, e.modified);
        const double age = now - e.modified;
        if (!frames) {
            // A file that fails repair is left out at once but deleted only after this grace
            // period, since m_active knows only the recordings of this spool object.
            if (age >= leavesAloneFor) {
                m_log.notice(QStringLiteral("deleted %1: not a usable recording (shorter than %2 s or not of the "
                                            "spool's layout)")
                                 .arg(QFileInfo(e.path).fileName())
                                 .arg(shortestKept));
                removeFile(e.path);
            }
            continue;
        }
        if (age > keepsFor) {
            m_log.notice(QStringLiteral("deleted the kept recording %1: it is %2 old, kept for %3")
                             .arg(QFileInfo(e.path).fileName(), describedAge(age), describedAge(keepsFor)));
            removeFile(e.path);
            continue;
        }
        list.append({e.id, e.path, e.modified, double(*frames) / double(WavHeader::sampleRate),
                     readsIncomplete(e.path)});
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const RecoveredRecording &a, const RecoveredRecording &b) { return a.recordedAt > b.recordedAt; });
    // Each of these was announced as kept: none is deleted for being one too
    // many. The count is logged when it changes.
    const qsizetype surplus = list.size() > keepsAtMost ? list.size() : 0;
    // `surplus` is the whole count, not the excess. Dropping back to the usual number resets it to
    // 0 without a log line, so the next rise is logged again.
    if (surplus != m_surplusLogged) {
        m_surplusLogged = surplus;
        if (surplus > 0)
            m_log.notice(QStringLiteral("%1 kept recordings, more than the usual %2: each stays until it is "
                                        "recognized, discarded or %3 old")
                             .arg(surplus)
                             .arg(keepsAtMost)
                             .arg(describedAge(keepsFor)));
    }
    return list;
}

// Works for active and finished recordings alike; an unknown id has no effect.
void RecordingSpool::discard(const QUuid &id)
{
    std::lock_guard guard(m_lock);
    m_active.remove(id);
    removeFile(pathFor(id));
}

} // namespace ferrick::stt
