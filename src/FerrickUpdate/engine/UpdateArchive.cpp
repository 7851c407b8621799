/*
 * Unpacks an archive entry by entry, working relative to open folder descriptors instead of full
 * path strings. For each header, extract checks the path, link kind and mode bits, then has
 * openFolders walk to the parent without following links, and only then creates the file, link or
 * folder there. The byte total and entry count run across the whole archive. The first failure
 * ends the work and leaves what was already written in place. Folder permissions are applied in a
 * final pass.
 */
#include "FerrickUpdate/engine/UpdateArchive.h"

#include <QFile>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <memory>
#include <set>
#include <vector>

namespace ferrick::update::UpdateArchive {

namespace {

/// A descriptor closed on scope exit.
class Fd
{
public:
    // The value -1 means no descriptor; openFolders returns such an Fd to report failure.
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    // The source is left at -1, so exactly one object closes the descriptor.
    Fd(Fd &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd &operator=(Fd &&other) noexcept
    {
        // Without this test, assigning an object to itself would close its own descriptor and lose
        // it.
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }

private:
    int m_fd;
};

Result failure(const QString &entry, const QString &why)
{
    // Both values go into a single arg call, so a "%2" inside an entry name is kept as text and
    // not replaced by the reason.
    return {false, QStringLiteral("The update archive is unsafe: “%1” %2.").arg(entry, why)};
}

/// The path's components without "." and empty ones; nothing for an unsafe path.
std::optional<QStringList> components(const QString &path)
{
    // For example, "App/./Contents//Info" gives App, Contents, Info, while "App/../x" is refused.
    // A path like "./" leaves no parts and is refused too, so callers can rely on at least one
    // part.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QStringLiteral("."))
            continue;
        if (part == QStringLiteral(".."))
            return std::nullopt;
        parts.append(part);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts;
}

/// Opens (creating when missing) each folder of `parts` below `root` without
/// following any symbolic link. Invalid when a component is a link or not a folder.
Fd openFolders(int root, const QStringList &parts)
{
    // Works on a duplicate, so closing the result never closes the caller's root. With no parts
    // the result is the root folder itself.
    Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (const QString &part : parts) {
        const QByteArray name = QFile::encodeName(part);
        // An existing name is fine here because entries share folders. The openat call below then
        // decides whether it is a real folder. The mode 0700 is provisional for folders with an
        // entry of their own.
        if (::mkdirat(current.get(), name.constData(), 0700) != 0 && errno != EEXIST)
            return Fd();
        Fd next(::openat(current.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isValid())
            return Fd();
        current = std::move(next);
    }
    return current;
}

Result writeFile(archive *reader, int folder, const QByteArray &name, mode_t mode, const QString &entryPath,
                 qint64 &total, const Limits &limits)
{
    // O_EXCL makes a name that already exists fail, be it a file or a link, so nothing is
    // overwritten or written through. The file stays at 0600 until its contents are complete.
    Fd out(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.isValid())
        return failure(entryPath, errno == EEXIST ? QStringLiteral("appears twice")
                                                  : QStringLiteral("cannot be written"));
    const void *block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    qint64 written = 0;
    for (;;) {
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return failure(entryPath, QStringLiteral("is damaged"));
        // The total belongs to the whole archive and is tested before the block is written, so
        // many small files hit the limit just as one large file does.
        total += static_cast<qint64>(size);
        if (total > limits.maxTotalBytes)
            return failure(entryPath, QStringLiteral("makes the archive too large"));
        // Sparse files arrive with holes; pwrite keeps the offsets.
        const char *bytes = static_cast<const char *>(block);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(out.get(), bytes + done, size - done, offset + static_cast<la_int64_t>(done));
            if (n < 0 && errno == EINTR)
                continue;
            // A result of 0 counts as failure too, since retrying without progress could loop
            // forever.
            if (n <= 0)
                return failure(entryPath, QStringLiteral("cannot be written"));
            done += static_cast<size_t>(n);
        }
        // Tracks the furthest end of any block, including an empty one. A last block of size 0 at
        // offset 4096 writes nothing but sets this to 4096, and ftruncate then extends the file
        // over the trailing hole.
        written = std::max<qint64>(written, offset + static_cast<qint64>(size));
    }
    // The mask removes write access for group and others: 0777 becomes 0755 and 0664 becomes 0644.
    // Using fchmod keeps the umask out of the result.
    if (::ftruncate(out.get(), written) != 0 || ::fchmod(out.get(), mode & 0755) != 0)
        return failure(entryPath, QStringLiteral("cannot be written"));
    return {true, {}};
}

} // namespace

bool isContainedLink(const QString &entryPath, const QString &target)
{
    // The count of parts equals the real depth on disk, because extract opens the parent folders
    // without following links.
    const std::optional<QStringList> linkParts = components(entryPath);
    if (!linkParts || target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    // For a link at "App/Contents/Frameworks/Current" the depth is 3. The target "../../x" lowers
    // it to 1, still inside App, and is accepted; a third ".." finds depth 1 and is refused. A
    // link directly in App starts at 1 and may use no ".." at all.
    qsizetype depth = linkParts->size() - 1; // folders between the unpacking folder and the link
    bool descending = false;
    for (const QString &part : target.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QStringLiteral("."))
            continue;
        if (part == QStringLiteral("..")) {
            // ".." after a name could climb out of a folder reached through
            // another link; only leading ".." have a known meaning.
            // The top folder is the application folder; nothing may leave it.
            if (descending || depth <= 1)
                return false;
            --depth;
        } else {
            descending = true;
        }
    }
    return true;
}

Result extract(const QString &archivePath, const QString &destination, const Limits &limits)
{
    // O_NOFOLLOW refuses a destination that is itself a symbolic link. All later work is relative
    // to this descriptor.
    Fd root(::open(QFile::encodeName(destination).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.isValid())
        return {false, QStringLiteral("The update could not be unpacked: its folder is missing.")};
    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 65536) != ARCHIVE_OK)
        return {false, QStringLiteral("The update archive could not be opened.")};

    struct Folder {
        // Paths are kept instead of open descriptors, so an archive with many folders does not use
        // up the process's descriptor limit.
        QStringList parts;
        mode_t mode;
    };
    std::vector<Folder> folders;
    qint64 total = 0;
    int count = 0;
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A warning on a header still leaves a usable entry and is tolerated; for file data,
        // writeFile accepts nothing short of full success.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return {false, QStringLiteral("The update archive is damaged.")};
        // Folders and links count as well as files. With the default limit, entry 100001 is
        // refused.
        if (++count > limits.maxEntries)
            return {false, QStringLiteral("The update archive has too many entries.")};
        const char *rawPath = archive_entry_pathname(entry);
        const QString path = rawPath ? QFile::decodeName(rawPath) : QString();
        const std::optional<QStringList> parts = components(path);
        if (!parts)
            return failure(path, QStringLiteral("has an absolute or climbing path"));
        // Tested before the file type, since a hard link may otherwise look like a regular file.
        if (archive_entry_hardlink(entry))
            return failure(path, QStringLiteral("is a hard link"));
        const mode_t mode = archive_entry_mode(entry);
        if (mode & (S_ISUID | S_ISGID | S_ISVTX))
            return failure(path, QStringLiteral("carries setuid, setgid or sticky bits"));
        const QStringList parentParts = parts->mid(0, parts->size() - 1);
        const QByteArray name = QFile::encodeName(parts->last());
        const mode_t type = archive_entry_filetype(entry);
        // A folder may be listed twice or after its contents, because openFolders accepts existing
        // ones. Files and links may not repeat.
        if (type == AE_IFDIR) {
            Fd folder = openFolders(root.get(), *parts);
            if (!folder.isValid())
                return failure(path, QStringLiteral("goes through a link or a file"));
            folders.push_back({*parts, mode});
            continue;
        }
        Fd parent = openFolders(root.get(), parentParts);
        if (!parent.isValid())
            return failure(path, QStringLiteral("goes through a link or a file"));
        if (type == AE_IFREG) {
            const Result written = writeFile(reader.get(), parent.get(), name, mode, path, total, limits);
            if (!written.ok)
                return written;
        } else if (type == AE_IFLNK) {
            const char *rawTarget = archive_entry_symlink(entry);
            const QString target = rawTarget ? QFile::decodeName(rawTarget) : QString();
            if (!isContainedLink(path, target))
                return failure(path, QStringLiteral("is a link leaving the update"));
            // The target is stored as text and not followed. A later entry whose path passes
            // through this link fails in openFolders.
            if (::symlinkat(QFile::encodeName(target).constData(), parent.get(), name.constData()) != 0)
                return failure(path, errno == EEXIST ? QStringLiteral("appears twice")
                                                     : QStringLiteral("cannot be written"));
        } else {
            return failure(path, QStringLiteral("is a device, pipe or socket"));
        }
    }
    // Folder modes last, so a read-only folder could still be filled.
    for (const Folder &folder : folders) {
        Fd fd = openFolders(root.get(), folder.parts);
        // The owner always keeps full access, so 0555 becomes 0755. A parent is often handled
        // before its children, and without the owner bits openFolders could no longer reach them.
        if (!fd.isValid() || ::fchmod(fd.get(), (folder.mode & 0755) | 0700) != 0)
            return failure(folder.parts.join(QLatin1Char('/')), QStringLiteral("cannot be written"));
    }
    // Without this test, an archive that produced nothing would be reported as a success.
    if (count == 0)
        return {false, QStringLiteral("The update archive is empty.")};
    return {true, {}};
}

} // namespace ferrick::update::UpdateArchive
