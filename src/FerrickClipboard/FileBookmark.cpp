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

struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    std::optional<qint64> birthNs; // absent where the file system keeps no birth time

    bool matches(const Identity &other) const
    {
        if (device != other.device || inode != other.inode)
            return false;
        // An inode number can be reused after a delete; the birth time tells the
        // new file from the old one where both are known.
        return !birthNs || !other.birthNs || *birthNs == *other.birthNs;
    }
};

std::optional<Identity> identityAt(int dirfd, const char *path)
{
    struct statx st {};
    if (::statx(dirfd, path, AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st) != 0)
        return std::nullopt;
    Identity id;
    id.device = (quint64(st.stx_dev_major) << 32) | st.stx_dev_minor;
    id.inode = st.stx_ino;
    if (st.stx_mask & STATX_BTIME)
        id.birthNs = qint64(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec;
    return id;
}

std::optional<Identity> identityOf(const QString &path)
{
    return identityAt(AT_FDCWD, QFile::encodeName(path).constData());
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
            const auto id = identityAt(fd, name);
            if (!id || id->device != wanted.device)
                continue;
            const QString child = dir + QLatin1Char('/') + QFile::decodeName(name);
            if (id->matches(wanted)) {
                ::closedir(handle);
                return child;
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
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QString> resolve(const QByteArray &bookmark)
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
    if (object.contains(QStringLiteral("birth"))) {
        bool ok = false;
        wanted.birthNs = object.value(QStringLiteral("birth")).toString().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }

    if (const auto id = identityOf(path); id && id->matches(wanted))
        return path;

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
