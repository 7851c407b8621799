#include "FerrickClipboard/FileBookmark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <deque>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace ferrick::clipboard::FileBookmark {

namespace {

const QString magicKey = QStringLiteral("ondrel.fileBookmark");
// Bounds of the search for a moved file: enough for a home folder's usual
// neighbourhood, small enough to stay well under a second on a cold disk.
constexpr int maxVisitedEntries = 50000;
constexpr int maxSearchDepth = 8;
constexpr int maxAncestorLevels = 2;

/// What tells one file from another on the same file system. Device and
/// inode number alone are not enough: a file system hands a freed inode
/// number to the next new file, often within milliseconds. Three further
/// marks, each where it is available:
/// - the file handle the file system itself gives out for the file
///   (name_to_handle_at): it carries the inode's generation, which changes
///   whenever an inode number is reused, and it does not change with a rename
///   or a move. Where both sides have one, it decides.
/// - the birth time: a reused inode is born anew. Alone it is not enough: file
///   systems stamp times at the clock's tick (a few milliseconds), so a file
///   deleted and its inode reused within one tick keeps the same birth time.
/// - the modification time and size. A rename or move never changes them, so
///   requiring them to match cannot misjudge a plain move; the ctime cannot
///   serve, a rename changes it. They are required only for a file found away
///   from its old path and only where no handle decides: there a file both
///   moved and changed is not followed (it reads as moved or deleted), which
///   is safer than taking an unrelated file that reused the inode.
struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    std::optional<qint64> birthNs; // absent where the file system keeps no birth time
    std::optional<QByteArray> handle; // absent where the file system gives out no handles
    std::optional<qint64> modifiedNs; // absent in bookmarks stored before it was recorded
    std::optional<qint64> size;

    /// Whether `found`, at the bookmark's own path or (`elsewhere`) away from
    /// it, is the file this identity was taken from.
    bool matches(const Identity &found, bool elsewhere) const
    {
        if (device != found.device || inode != found.inode)
            return false;
        if (birthNs && found.birthNs && *birthNs != *found.birthNs)
            return false;
        if (handle && found.handle)
            return *handle == *found.handle;
        if (!elsewhere)
            return true;
        return (!modifiedNs || modifiedNs == found.modifiedNs) && (!size || size == found.size);
    }
};

qint64 nanoseconds(const statx_timestamp &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

/// The file system's handle of the entry itself (links are not followed):
/// its type and bytes, none where the file system has no handles to give.
std::optional<QByteArray> handleAt(int dirfd, const char *path)
{
    alignas(file_handle) unsigned char storage[sizeof(file_handle) + MAX_HANDLE_SZ] = {};
    auto *handle = reinterpret_cast<file_handle *>(storage);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    if (::name_to_handle_at(dirfd, path, handle, &mountId, 0) != 0)
        return std::nullopt;
    QByteArray bytes(reinterpret_cast<const char *>(&handle->handle_type), sizeof handle->handle_type);
    bytes.append(reinterpret_cast<const char *>(handle->f_handle), qsizetype(handle->handle_bytes));
    return bytes;
}

/// The device and inode of the entry; `complete` adds what tells a reused
/// inode from the original (asked for only once the inode matches).
std::optional<Identity> identityAt(int dirfd, const char *path, bool complete)
{
    struct statx st {};
    const unsigned int mask = complete ? STATX_INO | STATX_BTIME | STATX_MTIME | STATX_SIZE : STATX_INO;
    if (::statx(dirfd, path, AT_SYMLINK_NOFOLLOW, mask, &st) != 0)
        return std::nullopt;
    Identity id;
    id.device = (quint64(st.stx_dev_major) << 32) | st.stx_dev_minor;
    id.inode = st.stx_ino;
    if (!complete)
        return id;
    if (st.stx_mask & STATX_BTIME)
        id.birthNs = nanoseconds(st.stx_btime);
    if (st.stx_mask & STATX_MTIME)
        id.modifiedNs = nanoseconds(st.stx_mtime);
    if (st.stx_mask & STATX_SIZE)
        id.size = qint64(st.stx_size);
    id.handle = handleAt(dirfd, path);
    return id;
}

std::optional<Identity> identityOf(const QString &path)
{
    return identityAt(AT_FDCWD, QFile::encodeName(path).constData(), true);
}

// Breadth-first walk of `root` on the device of `wanted`, without following
// links, skipping `skip` (a subtree already searched).
std::optional<QString> search(const QString &root, const Identity &wanted, const QString &skip, int &budget)
{
    std::deque<std::pair<QString, int>> pending{{root, 0}};
    while (!pending.empty() && budget > 0) {
        auto [dir, depth] = pending.front();
        pending.pop_front();
        DIR *handle = ::opendir(QFile::encodeName(dir).constData());
        if (!handle)
            continue;
        const int fd = ::dirfd(handle);
        while (dirent *entry = ::readdir(handle)) {
            if (--budget <= 0)
                break;
            const char *name = entry->d_name;
            if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
                continue;
            const auto id = identityAt(fd, name, false);
            if (!id || id->device != wanted.device)
                continue;
            const QString child = dir + QLatin1Char('/') + QFile::decodeName(name);
            if (id->inode == wanted.inode) {
                if (const auto complete = identityAt(fd, name, true); complete && wanted.matches(*complete, true)) {
                    ::closedir(handle);
                    return child;
                }
            }
            const bool isDir = entry->d_type == DT_DIR
                || (entry->d_type == DT_UNKNOWN && QFileInfo(child).isDir() && !QFileInfo(child).isSymLink());
            if (isDir && depth + 1 < maxSearchDepth && child != skip)
                pending.emplace_back(child, depth + 1);
        }
        ::closedir(handle);
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> make(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const auto id = identityOf(absolute);
    if (!id)
        return std::nullopt;
    QJsonObject object{
        {magicKey, 1},
        {QStringLiteral("device"), QString::number(id->device)},
        {QStringLiteral("inode"), QString::number(id->inode)},
        {QStringLiteral("path"), absolute},
    };
    if (id->birthNs)
        object.insert(QStringLiteral("birth"), QString::number(*id->birthNs));
    if (id->handle)
        object.insert(QStringLiteral("handle"), QString::fromLatin1(id->handle->toBase64()));
    if (id->modifiedNs)
        object.insert(QStringLiteral("modified"), QString::number(*id->modifiedNs));
    if (id->size)
        object.insert(QStringLiteral("size"), QString::number(*id->size));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

namespace {

/// The file a bookmark names and where it was; none when the bytes are not a bookmark.
std::optional<std::pair<Identity, QString>> parse(const QByteArray &bookmark)
{
    const auto object = QJsonDocument::fromJson(bookmark).object();
    if (object.value(magicKey).toInt() != 1)
        return std::nullopt;
    bool okDevice = false, okInode = false;
    Identity wanted;
    wanted.device = object.value(QStringLiteral("device")).toString().toULongLong(&okDevice);
    wanted.inode = object.value(QStringLiteral("inode")).toString().toULongLong(&okInode);
    const QString path = object.value(QStringLiteral("path")).toString();
    if (!okDevice || !okInode || !QDir::isAbsolutePath(path))
        return std::nullopt;
    // Bookmarks stored before a field was recorded lack it and match without it.
    bool ok = true;
    const auto number = [&](const QString &key) -> std::optional<qint64> {
        if (!object.contains(key))
            return std::nullopt;
        bool valid = false;
        const qint64 value = object.value(key).toString().toLongLong(&valid);
        ok = ok && valid;
        return value;
    };
    wanted.birthNs = number(QStringLiteral("birth"));
    wanted.modifiedNs = number(QStringLiteral("modified"));
    wanted.size = number(QStringLiteral("size"));
    if (object.contains(QStringLiteral("handle"))) {
        const auto decoded = QByteArray::fromBase64Encoding(object.value(QStringLiteral("handle")).toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        ok = ok && decoded && !decoded.decoded.isEmpty();
        wanted.handle = decoded.decoded;
    }
    if (!ok)
        return std::nullopt;
    return std::pair{wanted, path};
}

} // namespace

std::optional<QString> resolveInPlace(const QByteArray &bookmark)
{
    const auto parsed = parse(bookmark);
    if (!parsed)
        return std::nullopt;
    const auto &[wanted, path] = *parsed;
    if (const auto id = identityOf(path); id && wanted.matches(*id, false))
        return path;
    return std::nullopt;
}

std::optional<QString> resolve(const QByteArray &bookmark)
{
    if (std::optional<QString> inPlace = resolveInPlace(bookmark))
        return inPlace;
    const auto parsed = parse(bookmark);
    if (!parsed)
        return std::nullopt;
    const auto &[wanted, path] = *parsed;

    // Moved or renamed: look around where it was, widening a level at a time.
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo::exists(folder) && folder != QStringLiteral("/"))
        folder = QFileInfo(folder).absolutePath();
    int budget = maxVisitedEntries;
    QString searched;
    for (int level = 0; level <= maxAncestorLevels && budget > 0; ++level) {
        if (const auto found = search(folder, wanted, searched, budget))
            return found;
        if (folder == QStringLiteral("/"))
            break;
        searched = folder;
        folder = QFileInfo(folder).absolutePath();
    }
    return std::nullopt;
}

} // namespace ferrick::clipboard::FileBookmark
