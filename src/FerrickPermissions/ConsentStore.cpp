/*
 * Keeps the answers to permission questions in a JSON file, one record per kind, and loads that
 * file anew for each read. Changes all pass through mutate(), which takes a lock file, reloads,
 * alters the map and writes the whole file back, so stores sharing a path do not overwrite each
 * other's answers. A missing file means no answers; one that cannot be read or parsed yields no
 * records and a problem text, the only state shared between threads, guarded by m_problemLock.
 */
#include "FerrickPermissions/ConsentStore.h"

#include "FerrickCore/AppDataDirectory.h"
#include "Platform/JsonDefaultsStore.h"
#include "Platform/Logger.h"
#include "Platform/SnapshotWriter.h"
#include "Platform/posix/RegularFile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace ferrick::permissions {

namespace {

constexpr qint64 maxFileBytes = 64 * 1024;
constexpr int formatVersion = 1;

const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.permissions"),
                                         QStringLiteral("permissions.consent"));
    return logger;
}

struct Loaded {
    bool ok = true;        ///< missing counts as ok (no answers)
    QString problem;       ///< why not ok
    std::map<PermissionKind, ConsentRecord> records;
};

// Only the exact words "granted" and "denied" make a record. A value that is no object turns into
// an empty one, finds no answer and ends as nullopt, so a garbled entry reads as unanswered and
// not as a grant.
std::optional<ConsentRecord> parseRecord(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const QString answer = object.value(QStringLiteral("answer")).toString();
    ConsentRecord record;
    if (answer == u"granted")
        record.answer = ConsentAnswer::Granted;
    else if (answer == u"denied")
        record.answer = ConsentAnswer::Denied;
    else
        return std::nullopt;
    // A missing or non-numeric time becomes 0; the answer itself still counts.
    const double at = object.value(QStringLiteral("answeredAt")).toDouble(0);
    record.answeredAt = std::isfinite(at) ? at : 0;
    return record;
}

Loaded load(const QString &path)
{
    Loaded loaded;
    platform::RegularFile::Contents contents
        = platform::RegularFile::read(path, maxFileBytes, platform::RegularFile::Links::Refuse);
    // ok stays true here, which lets the first setAnswer() create the file.
    if (contents.status == platform::RegularFile::Status::Missing)
        return loaded;
    if (contents.status != platform::RegularFile::Status::Ok) {
        loaded.ok = false;
        loaded.problem = QStringLiteral("%1 is %2").arg(path, platform::RegularFile::describe(contents.status,
                                                                                              maxFileBytes));
        return loaded;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(contents.bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        loaded.ok = false;
        loaded.problem = QStringLiteral("%1 is not a consent record").arg(path);
        return loaded;
    }
    const QJsonObject kinds = document.object().value(QStringLiteral("kinds")).toObject();
    for (auto it = kinds.begin(); it != kinds.end(); ++it) {
        // An unknown kind or malformed record is skipped alone and the rest still load. As
        // mutate() writes back only what was loaded, the next successful change removes such
        // entries from the file.
        const auto kind = permissionKindFromRaw(it.key());
        const auto record = parseRecord(it.value());
        if (kind && record)
            loaded.records[*kind] = *record;
    }
    return loaded;
}

QByteArray serialise(const std::map<PermissionKind, ConsentRecord> &records)
{
    QJsonObject kinds;
    for (const auto &[kind, record] : records) {
        // Key and answer words must stay readable by permissionKindFromRaw() and parseRecord(), or
        // stored answers are skipped on the next load.
        kinds.insert(rawValue(kind),
                     QJsonObject{{QStringLiteral("answer"), record.answer == ConsentAnswer::Granted
                                                                 ? QStringLiteral("granted")
                                                                 : QStringLiteral("denied")},
                                 {QStringLiteral("answeredAt"), record.answeredAt}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), formatVersion}, {QStringLiteral("kinds"), kinds}})
        .toJson(QJsonDocument::Indented);
}

/// An exclusive flock on "<path>.lock", held for the object's life.
class FileLock
{
public:
    // Waits until the lock is free. A failure does not throw but leaves m_fd at -1 with the reason
    // in error(), so callers must check isLocked().
    explicit FileLock(const QString &path)
    {
        // The lock has a file of its own: a lock on the data file would stay with the old inode if
        // a write put a new file in its place.
        const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
        // O_NOFOLLOW refuses a symbolic link at the lock's name. O_CLOEXEC matters because a flock
        // belongs to the open file description: a program started meanwhile would inherit it and
        // keep the lock held.
        m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (m_fd < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            // EINTR only means a signal cut the wait short, so the loop tries again.
            if (errno != EINTR) {
                // The text is taken before close(), which may change errno.
                m_error = QString::fromLocal8Bit(std::strerror(errno));
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    // Closing the descriptor releases the lock. The lock file stays on disk: were it unlinked, one
    // process could hold the old file while another locked a new one of the same name.
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool isLocked() const { return m_fd >= 0; }
    const QString &error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

void setError(QString *error, const QString &text)
{
    log().error(text);
    if (error)
        *error = text;
}

} // namespace

QString ConsentStore::defaultPath()
{
    const platform::JsonDefaultsStore defaults(platform::JsonDefaultsStore::defaultPath(),
                                               platform::JsonDefaultsStore::ExternalChanges::Ignore);
    return core::AppDataDirectory::resolve(core::AppDataDirectory::processEnvironment(), defaults)
        + QLatin1Char('/') + fileName;
}

ConsentStore::ConsentStore(QString path)
    : m_path(std::move(path))
{
}

// Reads the whole file for one kind; a caller needing several does better with one records() call.
std::optional<ConsentRecord> ConsentStore::record(PermissionKind kind) const
{
    const auto all = records();
    const auto found = all.find(kind);
    if (found == all.end())
        return std::nullopt;
    return found->second;
}

std::map<PermissionKind, ConsentRecord> ConsentStore::records() const
{
    Loaded loaded = load(m_path);
    bool newProblem = false;
    {
        const std::lock_guard guard(m_problemLock);
        // A lasting problem is logged once, not on each read. A good load empties m_problem, so
        // the same problem is logged again if it comes back later.
        newProblem = !loaded.ok && loaded.problem != m_problem;
        m_problem = loaded.problem;
    }
    // A logger of its own: records() is also read on worker threads, which
    // may still run while exit() ends the function statics.
    if (newProblem)
        platform::Logger(QStringLiteral("app.ferrick.permissions"), QStringLiteral("permissions.consent"))
            .error(loaded.problem);
    // A member is not moved implicitly on return; without std::move the map would be copied.
    return std::move(loaded.records);
}

// Tells what the latest load or change left behind and does not look at the file itself; empty
// until something has been loaded.
QString ConsentStore::problem() const
{
    const std::lock_guard guard(m_problemLock);
    return m_problem;
}

bool ConsentStore::setAnswer(PermissionKind kind, ConsentAnswer answer, double answeredAt, QString *error)
{
    return mutate(Mutation::Set, kind, {answer, answeredAt}, error);
}

bool ConsentStore::reset(PermissionKind kind, QString *error)
{
    return mutate(Mutation::Reset, kind, {}, error);
}

bool ConsentStore::resetAll(QString *error)
{
    // The kind is only a filler, as the ResetAll branch of mutate() does not use it.
    return mutate(Mutation::ResetAll, PermissionKind::Accessibility, {}, error);
}

bool ConsentStore::mutate(Mutation mutation, PermissionKind kind, ConsentRecord record, QString *error)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    try {
        // The folder must exist before the lock is taken, because the lock file is created in it.
        core::AppDataDirectory::createPrivateDirectory(folder);
    } catch (const core::AppDataDirectory::CreationError &failure) {
        setError(error, QString::fromUtf8(failure.what()));
        return false;
    }
    FileLock lock(m_path);
    if (!lock.isLocked()) {
        setError(error, QStringLiteral("could not lock %1: %2").arg(m_path, lock.error()));
        return false;
    }
    // Loading under the lock picks up answers another process stored in the meantime; a map read
    // earlier would undo them when written back.
    Loaded loaded = load(m_path);
    {
        const std::lock_guard guard(m_problemLock);
        m_problem = loaded.problem;
    }
    // loaded.ok alone cannot tell unparsable contents from a path that holds something other than
    // a usable file. ResetAll may overwrite the former, while the latter is refused for every
    // mutation.
    const platform::RegularFile::Status status = platform::RegularFile::inspect(m_path);
    const bool replaceable = status == platform::RegularFile::Status::Ok
        || status == platform::RegularFile::Status::Missing;
    if (!replaceable || (!loaded.ok && mutation != Mutation::ResetAll)) {
        // The problem is empty when load() succeeded but the later inspect() did not, so the text
        // then comes from the status.
        setError(error, loaded.problem.isEmpty()
                            ? QStringLiteral("%1 is %2").arg(m_path, platform::RegularFile::describe(status))
                            : loaded.problem);
        return false;
    }
    switch (mutation) {
    case Mutation::Set:
        loaded.records[kind] = record;
        break;
    case Mutation::Reset:
        loaded.records.erase(kind);
        break;
    case Mutation::ResetAll:
        loaded.records.clear();
        break;
    }
    if (!platform::SnapshotWriter::writeBytes(m_path, serialise(loaded.records))) {
        setError(error, QStringLiteral("could not write %1").arg(m_path));
        return false;
    }
    {
        // After a ResetAll over unparsable contents, m_problem still holds the text from the load
        // above, which the new file has made untrue.
        const std::lock_guard guard(m_problemLock);
        m_problem.clear();
    }
    return true;
}

} // namespace ferrick::permissions
