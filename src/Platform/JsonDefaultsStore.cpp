#include "Platform/JsonDefaultsStore.h"

#include "Platform/Logger.h"
#include "Platform/posix/FileDescriptor.h"
#include "Platform/posix/RegularFile.h"
#include "Platform/SerialQueue.h"
#include "Platform/XdgPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <climits>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrick::platform {

namespace {

constexpr auto lockWaitLimit = std::chrono::seconds(10);
constexpr auto lockRetryInterval = std::chrono::milliseconds(5);
constexpr int maxSymbolicLinkHops = 40;
// Temporary files are "<file name><temporarySuffix>XXXXXX".
constexpr char temporarySuffix[] = ".tmp-";

const Logger &logger()
{
    static const Logger log(QStringLiteral("app.ferrick"), QStringLiteral("defaults"));
    return log;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/// Which version of the file we last read or wrote. Every write renames a new
/// inode into place, so the inode alone already tells our writes apart; size
/// and modification time catch editors that rewrite the file in place.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;

    bool operator==(const FileStamp &) const = default;

    static FileStamp of(const struct stat &st)
    {
        return {true, st.st_dev, st.st_ino, st.st_size,
                qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
};

struct RawRead {
    enum class Status { Unchanged, Missing, Ok, Corrupt, Unreadable };
    Status status = Status::Missing;
    QJsonObject object;
    FileStamp stamp;
    QString error;
};

/// Reads and parses the file. With `known`, a file whose stamp matches is not
/// read (Unchanged). The stamp comes from the descriptor that was read, so it
/// always describes the returned contents.
RawRead readRaw(const QString &path, const FileStamp *known = nullptr)
{
    RawRead result;
    // A named pipe or device at the path must not block the caller: open
    // without blocking, then accept only a regular file.
    RegularFile::Opened opened = RegularFile::open(path);
    if (opened.status == RegularFile::Status::Missing) {
        result.status = known && !known->exists ? RawRead::Status::Unchanged : RawRead::Status::Missing;
        return result;
    }
    if (opened.status != RegularFile::Status::Ok) {
        result.status = RawRead::Status::Unreadable;
        result.error = opened.error;
        return result;
    }
    result.stamp = FileStamp::of(opened.info);
    if (known && *known == result.stamp) {
        result.status = RawRead::Status::Unchanged;
        return result;
    }
    // Parsing costs a few times the file's size in memory; a file beyond any
    // sane size is refused and left where it is for a person to look at.
    RegularFile::Contents contents = RegularFile::readAll(opened, JsonDefaultsStore::maximumFileBytes);
    if (contents.status != RegularFile::Status::Ok) {
        result.status = RawRead::Status::Unreadable;
        result.error = contents.status == RegularFile::Status::TooLarge
            ? contents.error + QStringLiteral(" (left as it is)")
            : contents.error;
        return result;
    }
    const QByteArray &bytes = contents.bytes;
    if (bytes.trimmed().isEmpty()) {
        // An empty file (a fresh `touch`, or an editor's truncation) holds no keys.
        result.status = RawRead::Status::Ok;
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.status = RawRead::Status::Corrupt;
        result.error = QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return result;
    }
    if (!document.isObject()) {
        result.status = RawRead::Status::Corrupt;
        result.error = QStringLiteral("the top level is not a JSON object");
        return result;
    }
    result.status = RawRead::Status::Ok;
    result.object = document.object();
    return result;
}

/// Decodes every entry; those that cannot be decoded are skipped and logged,
/// and listed in `undecodable` with the reason.
QVariantMap decodeObject(const QJsonObject &object, const QString &path, QMap<QString, QString> *undecodable = nullptr)
{
    QVariantMap values;
    for (auto it = object.begin(); it != object.end(); ++it) {
        QString error;
        QVariant value = JsonDefaultsStore::decodeValue(it.value(), &error);
        if (value.isValid()) {
            values.insert(it.key(), value);
        } else {
            logger().error(QStringLiteral("Skipped \"%1\" in %2: %3").arg(it.key(), path, error));
            if (undecodable)
                undecodable->insert(it.key(), error);
        }
    }
    return values;
}

/// The file a write to `path` replaces: `path` itself, or, when it is a
/// symbolic link (or a chain of them), the file the link points at. So a linked
/// defaults file (kept in a dotfiles folder, say) is updated where it lives and
/// the link stays, instead of being replaced by a regular file. Nothing when
/// the links cannot be followed; `error` says why.
std::optional<QString> writeTarget(const QString &path, QString *error)
{
    QString current = path;
    for (int hop = 0; hop <= maxSymbolicLinkHops; ++hop) {
        const QByteArray native = QFile::encodeName(current);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0) {
            if (errno == ENOENT)
                return current; // created there
            *error = QStringLiteral("cannot inspect %1: %2").arg(current, errnoText(errno));
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode))
            return current;
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(native.constData(), buffer, sizeof buffer);
        if (length < 0 || size_t(length) >= sizeof buffer) {
            *error = QStringLiteral("cannot read the symbolic link %1: %2")
                         .arg(current, length < 0 ? errnoText(errno) : QStringLiteral("target too long"));
            return std::nullopt;
        }
        const QString target = QFile::decodeName(QByteArray(buffer, length));
        current = QDir::cleanPath(QFileInfo(current).dir().filePath(target));
    }
    *error = QStringLiteral("%1 is a chain of more than %2 symbolic links").arg(path, QString::number(maxSymbolicLinkHops));
    return std::nullopt;
}

/// Creates `dir` and its missing parents with mode 0700.
bool ensureFolder(const QString &dir, QString *error)
{
    const QString clean = QDir::cleanPath(dir);
    QStringList missing;
    QString current = clean;
    while (!current.isEmpty() && !QFileInfo(current).exists()) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString &folder : missing) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("cannot create folder %1: %2").arg(folder, errnoText(errno));
            return false;
        }
    }
    if (!QFileInfo(clean).isDir()) {
        *error = QStringLiteral("%1 is not a folder").arg(clean);
        return false;
    }
    return true;
}

/// An exclusive flock on the sibling lock file, held for its lifetime. The
/// lock file is never removed: removing it would let two writers lock two
/// different files.
class FileLock
{
public:
    enum class Wait { Bounded, No };

    explicit FileLock(const QString &lockPath, Wait wait = Wait::Bounded)
        : m_fd(::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                      0600))
    {
        if (!m_fd.isValid()) {
            m_error = QStringLiteral("cannot open %1: %2").arg(lockPath, errnoText(errno));
            return;
        }
        // Polled with a limit so that a stopped process holding the lock cannot
        // stall this queue (and the program's exit) for ever.
        const auto deadline = std::chrono::steady_clock::now() + lockWaitLimit;
        for (;;) {
            if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) == 0) {
                m_locked = true;
                return;
            }
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                m_error = QStringLiteral("cannot lock %1: %2").arg(lockPath, errnoText(errno));
                return;
            }
            if (wait == Wait::No || std::chrono::steady_clock::now() >= deadline) {
                m_error = QStringLiteral("%1 stayed locked by another process").arg(lockPath);
                return;
            }
            std::this_thread::sleep_for(lockRetryInterval);
        }
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock()
    {
        if (m_locked)
            ::flock(m_fd.get(), LOCK_UN);
    }

    bool isLocked() const { return m_locked; }
    const QString &error() const { return m_error; }

private:
    FileDescriptor m_fd;
    bool m_locked = false;
    QString m_error;
};

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

/// Writes `bytes` to a temporary file (mode 0600) beside `path`, syncs it and
/// renames it over `path`, so readers see the old or the new file, never a part.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QByteArray tempPath = QFile::encodeName(path) + temporarySuffix + "XXXXXX";
    FileDescriptor fd(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (!fd.isValid()) {
        *error = QStringLiteral("cannot create a temporary file beside %1: %2").arg(path, errnoText(errno));
        return false;
    }
    auto fail = [&](const QString &what) {
        *error = QStringLiteral("%1 %2: %3").arg(what, QFile::decodeName(tempPath), errnoText(errno));
        ::unlink(tempPath.constData());
        return false;
    };
    if (::fchmod(fd.get(), 0600) != 0)
        return fail(QStringLiteral("cannot set the mode of"));
    if (!writeAll(fd.get(), bytes))
        return fail(QStringLiteral("cannot write"));
    if (::fsync(fd.get()) != 0)
        return fail(QStringLiteral("cannot sync"));
    if (!fd.reset())
        return fail(QStringLiteral("cannot close"));
    if (::rename(tempPath.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(QStringLiteral("cannot rename into place"));
    // Make the rename itself durable.
    FileDescriptor dirFd(::open(QFile::encodeName(QFileInfo(path).path()).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.isValid())
        ::fsync(dirFd.get());
    return true;
}

/// Renames an unparseable file to "<file>.corrupt-<yyyyMMdd-HHmmss>" (with a
/// counter when that name is taken). Returns the new path, or empty on failure.
QString moveAside(const QString &path, QString *error)
{
    const QString base = path + QStringLiteral(".corrupt-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QByteArray from = QFile::encodeName(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = attempt == 0 ? base : base + QStringLiteral("-%1").arg(attempt);
        const QByteArray to = QFile::encodeName(target);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno == EEXIST)
            continue;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without RENAME_NOREPLACE: check, then rename.
            if (QFileInfo::exists(target))
                continue;
            if (::rename(from.constData(), to.constData()) == 0)
                return target;
        }
        *error = errnoText(errno);
        return {};
    }
    *error = QStringLiteral("no free name beside %1").arg(path);
    return {};
}

/// Removes the temporary files a writer killed between creating and renaming
/// one left beside `target`. Only under the lock, which every writer holds
/// while its temporary file exists, so none of them is still being written.
void removeStaleTemporaries(const QString &target, const QString &lockPath)
{
    const FileLock lock(lockPath, FileLock::Wait::No);
    if (!lock.isLocked())
        return; // another writer is at work; a later start cleans up
    const QFileInfo info(target);
    const QDir folder = info.dir();
    const QString pattern = info.fileName() + QLatin1String(temporarySuffix) + QStringLiteral("??????");
    const QStringList names = folder.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QByteArray native = QFile::encodeName(folder.filePath(name));
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlink(native.constData()) == 0)
            logger().notice(QStringLiteral("Removed %1, left by an interrupted write").arg(folder.filePath(name)));
    }
}

JsonDefaultsStore::FileValues decodeFile(const QJsonObject &object, const QString &path)
{
    QMap<QString, QString> undecodable;
    JsonDefaultsStore::FileValues file;
    file.values = decodeObject(object, path, &undecodable);
    for (auto it = undecodable.cbegin(); it != undecodable.cend(); ++it)
        file.undecodable.insert(it.key());
    return file;
}

} // namespace

/// The state of the file as the writer queue knows it. Only touched on that
/// queue, except during construction (before any task is queued).
struct JsonDefaultsStore::Writer {
    QString path;
    QString lockPath;
    QString folder;
    /// The file's last known contents, undecodable entries included, so that
    /// writing one key never drops entries this version cannot read.
    QJsonObject raw;
    FileStamp stamp;
    std::atomic<bool> writeFailed = false;
    std::atomic<bool> reloadQueued = false;

    /// Applies one change to the file. `reloaded` receives the file's values
    /// (after the change) when another process had changed the file.
    bool write(const QString &key, const QVariant &value, std::optional<FileValues> &reloaded)
    {
        QString error;
        if (!ensureFolder(folder, &error)) {
            logger().error(QStringLiteral("Could not save \"%1\": %2").arg(key, error));
            return false;
        }
        const std::optional<QString> target = writeTarget(path, &error);
        if (!target) {
            logger().error(QStringLiteral("Could not save \"%1\": %2").arg(key, error));
            return false;
        }
        FileLock lock(lockPath);
        if (!lock.isLocked()) {
            // The file stays valid without the lock (the rename is atomic); only a
            // concurrent writer's keys could be missed, which beats losing ours.
            logger().error(QStringLiteral("Saving \"%1\" without the lock: %2").arg(key, lock.error()));
        }
        bool changedElsewhere = false;
        const RawRead current = readRaw(path, &stamp);
        switch (current.status) {
        case RawRead::Status::Unchanged:
            break;
        case RawRead::Status::Missing:
            if (stamp.exists) {
                raw = QJsonObject();
                changedElsewhere = true;
            }
            stamp = FileStamp();
            break;
        case RawRead::Status::Ok:
            raw = current.object;
            stamp = current.stamp;
            changedElsewhere = true;
            break;
        case RawRead::Status::Corrupt: {
            QString moveError;
            const QString aside = moveAside(*target, &moveError);
            if (aside.isEmpty()) {
                logger().error(QStringLiteral("Could not save \"%1\": %2 cannot be parsed (%3) and cannot be "
                                              "moved aside (%4)")
                                   .arg(key, *target, current.error, moveError));
                return false;
            }
            logger().error(QStringLiteral("%1 could not be parsed (%2); moved it to %3 and wrote the last "
                                          "known values")
                               .arg(*target, current.error, aside));
            break;
        }
        case RawRead::Status::Unreadable:
            logger().error(QStringLiteral("Could not save \"%1\": cannot read %2: %3").arg(key, path, current.error));
            return false;
        }

        if (value.isValid())
            raw.insert(key, encodeValue(value));
        else
            raw.remove(key);
        if (!writeAtomically(*target, QJsonDocument(raw).toJson(QJsonDocument::Indented), &error)) {
            logger().error(QStringLiteral("Could not save \"%1\": %2").arg(key, error));
            return false;
        }
        struct stat st {};
        stamp = ::stat(QFile::encodeName(path).constData(), &st) == 0 ? FileStamp::of(st) : FileStamp();
        if (changedElsewhere)
            reloaded = decodeFile(raw, path);
        return true;
    }

    /// Reads the file when another process changed it; returns its values then.
    std::optional<FileValues> reloadIfChanged()
    {
        const RawRead current = readRaw(path, &stamp);
        switch (current.status) {
        case RawRead::Status::Unchanged:
            return std::nullopt;
        case RawRead::Status::Missing:
            if (!stamp.exists)
                return std::nullopt;
            raw = QJsonObject();
            stamp = FileStamp();
            return FileValues();
        case RawRead::Status::Ok:
            raw = current.object;
            stamp = current.stamp;
            return decodeFile(raw, path);
        case RawRead::Status::Corrupt:
            // Possibly a writer that rewrites in place and has not finished: keep
            // the values we have; the next event reloads, and the next write of
            // ours moves a file that is still broken aside.
            logger().error(QStringLiteral("%1 changed but cannot be parsed (%2); keeping the current values")
                               .arg(path, current.error));
            return std::nullopt;
        case RawRead::Status::Unreadable:
            logger().error(QStringLiteral("%1 changed but cannot be read: %2").arg(path, current.error));
            return std::nullopt;
        }
        return std::nullopt;
    }
};

JsonDefaultsStore::JsonDefaultsStore(QString path, ExternalChanges externalChanges)
    : m_path(QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
    , m_context(std::make_unique<QObject>())
    , m_writer(std::make_shared<Writer>())
{
    m_writer->path = m_path;
    m_writer->lockPath = m_path + QStringLiteral(".lock");
    m_writer->folder = QFileInfo(m_path).path();

    QString error;
    if (!ensureFolder(m_writer->folder, &error))
        logger().error(QStringLiteral("Defaults folder unavailable: %1").arg(error));
    if (const std::optional<QString> target = writeTarget(m_path, &error))
        removeStaleTemporaries(*target, m_writer->lockPath);

    RawRead initial = readRaw(m_path);
    if (initial.status == RawRead::Status::Corrupt) {
        // Re-check under the lock: another process may just have replaced it.
        FileLock lock(m_writer->lockPath);
        initial = readRaw(m_path);
        if (initial.status == RawRead::Status::Corrupt) {
            QString moveError;
            const std::optional<QString> target = writeTarget(m_path, &moveError);
            const QString aside = target ? moveAside(*target, &moveError) : QString();
            if (!aside.isEmpty()) {
                logger().error(QStringLiteral("The defaults file %1 could not be parsed (%2). It was moved to %3 "
                                              "and the defaults start empty.")
                                   .arg(m_path, initial.error, aside));
                initial = RawRead();
            } else {
                // Leave it where it is: the first write tries to move it aside again.
                logger().error(QStringLiteral("The defaults file %1 could not be parsed (%2) nor moved aside (%3); "
                                              "the defaults start empty.")
                                   .arg(m_path, initial.error, moveError));
            }
        }
    }
    switch (initial.status) {
    case RawRead::Status::Ok:
        m_writer->raw = initial.object;
        m_writer->stamp = initial.stamp;
        {
            FileValues file = decodeFile(initial.object, m_path);
            m_values = std::move(file.values);
            m_undecodable = std::move(file.undecodable);
        }
        break;
    case RawRead::Status::Unreadable:
        logger().error(QStringLiteral("Cannot read the defaults file %1: %2; the defaults start empty.")
                           .arg(m_path, initial.error));
        break;
    default:
        break;
    }

    m_queue = std::make_unique<SerialQueue>(QStringLiteral("app.ferrick.defaults"));

    if (externalChanges == ExternalChanges::Watch) {
        m_watcher = std::make_unique<QFileSystemWatcher>();
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, m_watcher.get(),
                         [this](const QString &) { scheduleReload(); });
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(),
                         [this](const QString &) { scheduleReload(); });
        if (QFileInfo(m_writer->folder).isDir())
            m_watcher->addPath(m_writer->folder);
        rearmWatcher();
    }
}

JsonDefaultsStore::~JsonDefaultsStore()
{
    // Finish the queued writes first; their results, posted to m_context, are
    // dropped along with it.
    m_queue.reset();
    m_watcher.reset();
    m_context.reset();
}

QString JsonDefaultsStore::defaultPath()
{
    return xdg::configHome() + QStringLiteral("/Ferrick/app.ferrick.json");
}

QVariant JsonDefaultsStore::value(const QString &key) const
{
    return m_values.value(key);
}

void JsonDefaultsStore::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        removeValue(key);
        return;
    }
    const std::optional<QVariant> normal = valueToStore(key, value, m_values.value(key));
    if (!normal)
        return;
    m_values.insert(key, *normal);
    enqueueWrite(key, *normal);
    m_observers.notify(key);
}

void JsonDefaultsStore::removeValue(const QString &key)
{
    if (m_values.remove(key) == 0) {
        // An entry this version cannot decode has no value to notify about, but
        // removing it must still remove it from the file.
        if (m_undecodable.remove(key))
            enqueueWrite(key, QVariant());
        return;
    }
    m_undecodable.remove(key);
    enqueueWrite(key, QVariant());
    m_observers.notify(key);
}

bool JsonDefaultsStore::hasEntry(const QString &key) const
{
    return m_values.contains(key) || m_undecodable.contains(key);
}

QStringList JsonDefaultsStore::keys() const
{
    return m_values.keys();
}

core::Subscription JsonDefaultsStore::observe(const QString &key, std::function<void()> handler)
{
    return m_observers.observe(key, std::move(handler));
}

bool JsonDefaultsStore::synchronize()
{
    m_queue->sync([] {});
    return !m_writer->writeFailed.exchange(false);
}

void JsonDefaultsStore::enqueueWrite(const QString &key, const QVariant &value)
{
    ++m_pendingWrites[key];
    QObject *context = m_context.get();
    m_queue->async([this, writer = m_writer, context, key, value] {
        std::optional<FileValues> reloaded;
        if (!writer->write(key, value, reloaded))
            writer->writeFailed = true;
        // Runs on the main thread unless the store (and with it `context`) is gone.
        QMetaObject::invokeMethod(
            context, [this, key, reloaded] { finishWrite(key, reloaded); }, Qt::QueuedConnection);
    });
}

void JsonDefaultsStore::finishWrite(const QString &key, const std::optional<FileValues> &reloaded)
{
    auto it = m_pendingWrites.find(key);
    if (it != m_pendingWrites.end() && --it.value() <= 0)
        m_pendingWrites.erase(it);
    if (reloaded)
        applyFileValues(*reloaded);
}

void JsonDefaultsStore::scheduleReload()
{
    rearmWatcher();
    if (m_writer->reloadQueued.exchange(true))
        return;
    QObject *context = m_context.get();
    m_queue->async([this, writer = m_writer, context] {
        // Cleared before reading, so an event that arrives during the read
        // queues another reload.
        writer->reloadQueued = false;
        std::optional<FileValues> values = writer->reloadIfChanged();
        if (!values)
            return;
        QMetaObject::invokeMethod(
            context, [this, values = std::move(*values)] { applyFileValues(values); }, Qt::QueuedConnection);
    });
}

void JsonDefaultsStore::rearmWatcher()
{
    if (!m_watcher)
        return;
    // A rename over the file ends the watch on the old inode; watch the new one.
    if (!m_watcher->files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher->addPath(m_path);
    if (!m_watcher->directories().contains(m_writer->folder) && QFileInfo(m_writer->folder).isDir())
        m_watcher->addPath(m_writer->folder);
}

void JsonDefaultsStore::applyFileValues(const FileValues &file)
{
    const QVariantMap &fileValues = file.values;
    for (const QString &key : file.undecodable) {
        if (!m_pendingWrites.contains(key))
            m_undecodable.insert(key);
    }
    for (auto it = m_undecodable.begin(); it != m_undecodable.end();) {
        if (!file.undecodable.contains(*it) && !m_pendingWrites.contains(*it))
            it = m_undecodable.erase(it);
        else
            ++it;
    }
    QStringList allKeys = m_values.keys();
    for (auto it = fileValues.cbegin(); it != fileValues.cend(); ++it) {
        if (!m_values.contains(it.key()))
            allKeys.append(it.key());
    }
    QStringList changed;
    for (const QString &key : std::as_const(allKeys)) {
        // A change of ours still on its way to the file is newer than what it holds.
        if (m_pendingWrites.contains(key))
            continue;
        const QVariant fileValue = fileValues.value(key);
        if (isSameValue(m_values.value(key), fileValue))
            continue;
        if (fileValue.isValid())
            m_values.insert(key, fileValue);
        else
            m_values.remove(key);
        changed.append(key);
    }
    // Notify after every value is stored, so handlers see a consistent state.
    for (const QString &key : std::as_const(changed))
        m_observers.notify(key);
}

std::optional<QVariantMap> JsonDefaultsStore::readFile(const QString &path, QString *error,
                                                       QMap<QString, QString> *undecodable)
{
    const RawRead read = readRaw(path);
    switch (read.status) {
    case RawRead::Status::Missing:
        return QVariantMap();
    case RawRead::Status::Ok:
        return decodeObject(read.object, path, undecodable);
    default:
        if (error)
            *error = read.error;
        return std::nullopt;
    }
}

QJsonValue JsonDefaultsStore::encodeValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QJsonObject{{QStringLiteral("bool"), value.toBool()}};
    case QMetaType::LongLong:
        return QJsonObject{{QStringLiteral("int"), value.toLongLong()}};
    case QMetaType::Double:
        return QJsonObject{{QStringLiteral("double"), value.toDouble()}};
    case QMetaType::QString:
        return QJsonObject{{QStringLiteral("string"), value.toString()}};
    case QMetaType::QByteArray:
        return QJsonObject{{QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &element : value.toList())
            array.append(encodeValue(element));
        return QJsonObject{{QStringLiteral("array"), array}};
    }
    case QMetaType::QVariantMap: {
        QJsonObject dict;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            dict.insert(it.key(), encodeValue(it.value()));
        return QJsonObject{{QStringLiteral("dict"), dict}};
    }
    default: {
        // Not a normalised value: normalise it first rather than write nothing.
        const QVariant normal = normalizedValue(value);
        return normal.isValid() ? encodeValue(normal) : QJsonValue();
    }
    }
}

QVariant JsonDefaultsStore::decodeValue(const QJsonValue &tagged, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return QVariant();
    };
    if (!tagged.isObject() || tagged.toObject().size() != 1)
        return fail(QStringLiteral("not a tagged value (an object with one type key)"));
    const QJsonObject object = tagged.toObject();
    const QString tag = object.begin().key();
    const QJsonValue v = object.begin().value();
    const QString malformed = QStringLiteral("malformed \"%1\" value").arg(tag);

    if (tag == QLatin1String("bool"))
        return v.isBool() ? QVariant(v.toBool()) : fail(malformed);
    if (tag == QLatin1String("int")) {
        // toInteger answers only for whole numbers within qint64; the two
        // defaults tell a real answer from the fallback.
        if (!v.isDouble() || v.toInteger(0) != v.toInteger(1))
            return fail(malformed);
        return QVariant(static_cast<qint64>(v.toInteger()));
    }
    if (tag == QLatin1String("double"))
        return v.isDouble() ? QVariant(v.toDouble()) : fail(malformed);
    if (tag == QLatin1String("string"))
        return v.isString() ? QVariant(v.toString()) : fail(malformed);
    if (tag == QLatin1String("data")) {
        if (!v.isString())
            return fail(malformed);
        auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail(malformed);
        return QVariant(*decoded);
    }
    if (tag == QLatin1String("array")) {
        if (!v.isArray())
            return fail(malformed);
        QVariantList list;
        const QJsonArray array = v.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            QString inner;
            QVariant element = decodeValue(array.at(i), &inner);
            if (!element.isValid())
                return fail(QStringLiteral("element %1: %2").arg(i).arg(inner));
            list.append(element);
        }
        return QVariant(list);
    }
    if (tag == QLatin1String("dict")) {
        if (!v.isObject())
            return fail(malformed);
        QVariantMap map;
        const QJsonObject dict = v.toObject();
        for (auto it = dict.begin(); it != dict.end(); ++it) {
            QString inner;
            QVariant element = decodeValue(it.value(), &inner);
            if (!element.isValid())
                return fail(QStringLiteral("entry \"%1\": %2").arg(it.key(), inner));
            map.insert(it.key(), element);
        }
        return QVariant(map);
    }
    return fail(QStringLiteral("unknown tag \"%1\"").arg(tag));
}

} // namespace ferrick::platform
