/*
 * Copies a file, folder or link into a fresh private folder so that a drag can hand out the copy,
 * and later sweeps old copies away. A root is picked by comparing the size of the source with the
 * free memory space, then the shared namespace folder is checked and a folder for this one drag is
 * made in it. That quick preparation is separate from the copying, which may run long and can be
 * stopped through an atomic flag. A failed copy takes its whole drag folder with it. No state is
 * kept between calls; the file system holds it all.
 */
#include "FerrickShelf/ShelfDragOutPolicy.h"

#include <QDir>
#include <QUuid>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ferrick::shelf {

namespace {

const QString namespaceName = QStringLiteral("app.ferrick.shelf-dragout");

std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Closes its descriptor on every way out of a function; a negative value means there is none. Do
// not copy one, since both copies would close the same descriptor.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A null flag means the copy cannot be stopped.
bool stopped(const std::atomic<bool> *stop)
{
    return stop && stop->load();
}

bool copyRegular(const std::string &from, const std::string &to, mode_t mode, const std::atomic<bool> *stop)
{
    // If the path has become a link since copyEntry looked at it, O_NOFOLLOW makes the open fail
    // instead of reading the link's target.
    Fd in{::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (in.fd < 0)
        return false;
    // O_EXCL refuses a name that already exists, so nothing is overwritten. The mask keeps the
    // plain permission bits and drops setuid, setgid and sticky: 04755 becomes 0755, which the
    // umask may narrow further.
    Fd out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777)};
    if (out.fd < 0)
        return false;
    // In pieces of 16 MiB, so a copy asked to stop (at quit) ends soon.
    for (;;) {
        if (stopped(stop))
            return false;
        // The null offsets make the kernel advance both descriptors' own positions, so each round,
        // and the read and write loop below, carries on where the last piece ended.
        const ssize_t copied = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, 1 << 24, 0);
        if (copied == 0)
            return true;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        // These errors mean that this way of copying is not available for the two files, so the
        // loop below takes over. Others, such as a full disk, end the copy.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break;
    }
    // Plain reads and writes where the kernel cannot copy between these files.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        if (stopped(stop))
            return false;
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take less than it was offered: if 400000 of 1048576 bytes go out, the next
        // round starts at offset 400000 with 648576 left.
        for (ssize_t done = 0; done < got;) {
            const ssize_t wrote = ::write(out.fd, buffer.data() + done, std::size_t(got - done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return false;
            done += wrote;
        }
    }
}

bool copyEntry(const std::string &from, const std::string &to, const std::atomic<bool> *stop)
{
    // lstat describes a link itself, so the link branch below is reached instead of the target's
    // type.
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0)
        return false;
    if (S_ISLNK(info.st_mode)) {
        // The buffer is one byte longer than the reported length, so a completely filled one shows
        // that the target was cut off. For a length of 10 it holds 11 bytes: a result of 10 is
        // accepted, 11 is refused. A reported length of 0 falls back to 4096.
        std::string target(std::size_t(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
        if (length < 0 || std::size_t(length) >= target.size())
            return false;
        // readlink writes no terminating null and returns the length, so the string is cut to it.
        target.resize(std::size_t(length));
        return ::symlink(target.c_str(), to.c_str()) == 0;
    }
    if (S_ISREG(info.st_mode))
        return copyRegular(from, to, info.st_mode, stop);
    if (!S_ISDIR(info.st_mode))
        return false;
    // The new folder starts as 0700 so that its entries can be created even when the source is
    // read-only, such as 0555. The source's own mode is set after the contents are in.
    if (::mkdir(to.c_str(), 0700) != 0)
        return false;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(from.c_str()), ::closedir);
    if (!dir)
        return false;
    // The first entry that fails ends the whole walk; what was copied so far stays until
    // copyPrepared removes the drag folder.
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!copyEntry(from + '/' + name, to + '/' + name, stop))
            return false;
    }
    ::chmod(to.c_str(), info.st_mode & 0777);
    return true;
}

void removeTree(const std::string &path)
{
    std::error_code ignored;
    // remove_all never follows links: a planted link goes, its target stays.
    std::filesystem::remove_all(path, ignored);
}

} // namespace

QString ShelfDragOutPolicy::namespaceRoot(const QString &root)
{
    return QDir(root).filePath(namespaceName);
}

std::optional<QString> ShelfDragOutPolicy::privateNamespace(const QString &root)
{
    const QString folder = namespaceRoot(root);
    const std::string path = native(folder);
    // An existing name is not a failure yet: the checks below decide whether it can be used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat info {};
    // With lstat a link to a folder does not count as a folder, even if its target belongs to this
    // user.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return std::nullopt;
    // Any bit for group or others triggers the chmod: 0755 & 077 leaves 055, so the folder is
    // narrowed to 0700.
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return std::nullopt;
    return folder;
}

QString ShelfDragOutPolicy::defaultUniqueName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

std::optional<ShelfDragOutPolicy::PreparedCopy> ShelfDragOutPolicy::prepare(const QString &source, const QString &root,
                                                                           const std::function<QString()> &makeUniqueName)
{
    const std::optional<QString> space = privateNamespace(root);
    if (!space)
        return std::nullopt;
    const QString name = makeUniqueName();
    // The name must be a single path component; a slash or dot name would put the drag folder
    // outside the namespace or on the namespace folder itself.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    // Cleaning first drops a trailing slash, so "/tmp/Docs/" gives "Docs". The root folder "/"
    // gives an empty name and is refused.
    const QString fileName = QDir::cleanPath(source).section(QLatin1Char('/'), -1);
    if (fileName.isEmpty())
        return std::nullopt;
    const QString folder = QDir(*space).filePath(name);
    // A name already in use is refused rather than shared.
    if (::mkdir(native(folder).c_str(), 0700) != 0)
        return std::nullopt;
    return PreparedCopy{QDir::cleanPath(source), folder, QDir(folder).filePath(fileName)};
}

bool ShelfDragOutPolicy::copyPrepared(const PreparedCopy &copy, const std::atomic<bool> *stop)
{
    if (copyEntry(native(copy.source), native(copy.path), stop))
        return true;
    // Removes the folder made by prepare as well as the partial copy, so a retry needs a new
    // prepare.
    removeTree(native(copy.folder));
    return false;
}

std::optional<QString> ShelfDragOutPolicy::materialize(const QString &source, const QString &root,
                                                       const std::function<QString()> &makeUniqueName)
{
    const std::optional<PreparedCopy> copy = prepare(source, root, makeUniqueName);
    if (!copy || !copyPrepared(*copy))
        return std::nullopt;
    return copy->path;
}

std::optional<qint64> ShelfDragOutPolicy::freeBytes(const QString &path)
{
    struct statvfs info {};
    if (path.isEmpty() || ::statvfs(native(path).c_str(), &info) != 0)
        return std::nullopt;
    // f_bavail counts the blocks open to ordinary users in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

qint64 ShelfDragOutPolicy::copyBytes(const QString &source)
{
    const std::string path = native(QDir::cleanPath(source));
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return 0;
    if (S_ISREG(info.st_mode))
        return qint64(info.st_size);
    if (!S_ISDIR(info.st_mode))
        return 0;
    qint64 total = 0;
    std::error_code error;
    // The iterator does not descend into linked folders by default. An error ends the walk, and
    // the total so far is returned.
    for (auto it = std::filesystem::recursive_directory_iterator(path, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        // is_regular_file looks through a link at its target, so links need their own check to
        // stay out of the sum.
        if (it->is_regular_file(ignored) && !it->is_symlink(ignored))
            total += qint64(it->file_size(ignored));
    }
    return total;
}

QString ShelfDragOutPolicy::rootFor(const QString &source, const DragRoots &roots,
                                    const std::function<std::optional<qint64>(const QString &)> &freeSpace)
{
    if (roots.memory.isEmpty())
        return roots.disk;
    const std::optional<qint64> room = freeSpace ? freeSpace(roots.memory) : std::nullopt;
    // With 100 MiB free, a copy of 50 MiB goes to memory and one a byte larger to disk. Unknown
    // free space also means disk.
    return room && copyBytes(source) <= *room / 2 ? roots.memory : roots.disk;
}

std::optional<ShelfDragOutPolicy::PreparedCopy> ShelfDragOutPolicy::prepareForDrag(
    const QString &source, const DragRoots &roots,
    const std::function<std::optional<qint64>(const QString &)> &freeSpace)
{
    const QString root = rootFor(source, roots, freeSpace);
    if (root.isEmpty())
        return std::nullopt;
    // Only the disk root is created here. The result of mkpath can be ignored, as prepare fails
    // when the root is missing.
    if (root == roots.disk)
        QDir().mkpath(root);
    return prepare(source, root);
}

std::optional<QString> ShelfDragOutPolicy::materializeForDrag(
    const QString &source, const DragRoots &roots,
    const std::function<std::optional<qint64>(const QString &)> &freeSpace)
{
    const std::optional<PreparedCopy> copy = prepareForDrag(source, roots, freeSpace);
    if (!copy || !copyPrepared(*copy))
        return std::nullopt;
    return copy->path;
}

void ShelfDragOutPolicy::cleanupStaleCopies(const QString &root, double olderThan, double now)
{
    const QString folder = namespaceRoot(root);
    const std::string path = native(folder);
    struct stat info {};
    // The same type and owner checks as in privateNamespace, but a missing folder is not created
    // just to be swept.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir)
        return;
    // Paths are gathered first and removed after the listing, so the folder does not change while
    // readdir walks it.
    std::vector<std::string> stale;
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat entryInfo {};
        if (::fstatat(::dirfd(dir.get()), name.c_str(), &entryInfo, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // This is the entry's own modification time, not that of the files inside it. With now at
        // 100000 and olderThan at 86400, an entry from 13600 is exactly old enough and goes.
        const double modified = double(entryInfo.st_mtim.tv_sec) + double(entryInfo.st_mtim.tv_nsec) / 1e9;
        if (now - modified >= olderThan)
            stale.push_back(path + '/' + name);
    }
    for (const std::string &entry : stale)
        removeTree(entry);
}

} // namespace ferrick::shelf
