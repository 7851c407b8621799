/*
 * Finds Codex programs on disk and checks who could have altered them. A list of search folders is
 * built from PATH plus fixed places, each folder yields at most one native file through native(),
 * and candidates() gathers these in folder order. The ownership checker works on its own from a
 * path: it resolves the links again and relies on nothing the locator found. No state is kept
 * between calls, so each answer reflects the disk at that moment.
 */
#include "FerrickLimits/CodexBinaryLocator.h"

#include "Platform/posix/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace ferrick::limits {

namespace {

/// The first `count` bytes of a regular file (opened without blocking), or
/// fewer when the file is shorter; empty when it cannot be opened.
QByteArray leadingBytes(const QString &path, qsizetype count)
{
    auto opened = platform::RegularFile::open(path);
    if (opened.status != platform::RegularFile::Status::Ok)
        return {};
    // The buffer starts uninitialised, so it must be cut to what pread returned: a 2-byte file
    // asked for 4 bytes gives 2, and a caller's comparison with 4 bytes then fails.
    QByteArray bytes(count, Qt::Uninitialized);
    const ssize_t got = ::pread(opened.fd.get(), bytes.data(), size_t(count), 0);
    if (got <= 0)
        return {};
    bytes.truncate(got);
    return bytes;
}

/// `path` with every symbolic link resolved; none when it does not exist.
std::optional<QString> resolved(const QString &path)
{
    // With a null buffer realpath allocates the result itself, hence the free below once it has
    // been copied into a QString.
    char *real = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!real)
        return std::nullopt;
    QString result = QFile::decodeName(real);
    std::free(real);
    return result;
}

/// Entries of a folder (hidden ones included) as full paths, sorted.
QStringList sortedEntries(const QString &folder)
{
    QStringList result;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        result.append(dir.filePath(name));
    // The order decides which package wins in native() when several match, so it must not depend
    // on how the folder is stored.
    result.sort();
    return result;
}

std::optional<QString> native(const QString &folder)
{
    // Links are resolved before anything else, because an npm "codex" is usually a link and the
    // package must be found from the script's real place, not from the search folder.
    const auto file = resolved(QDir(folder).filePath(QStringLiteral("codex")));
    if (!file)
        return std::nullopt;
    if (LiveCodexBinaryLocator::isElf(*file))
        return file;
    if (!leadingBytes(*file, 2).startsWith("#!"))
        return std::nullopt;
    // An npm launcher script: the package's native program lies beside it.
    const QFileInfo script(*file);
    if (script.dir().dirName() != QLatin1String("bin"))
        return std::nullopt;
    // From "<package>/bin/<script>" one step up gives "<package>", where node_modules is looked
    // for. A folder that does not exist lists no entries, so the loops then simply end with none.
    QDir package = script.dir();
    package.cdUp();
    const QString scope = package.filePath(QStringLiteral("node_modules/@openai"));
    for (const QString &entry : sortedEntries(scope)) {
        if (!QFileInfo(entry).fileName().startsWith(QLatin1String("codex-linux-")))
            continue;
        for (const QString &vendor : sortedEntries(QDir(entry).filePath(QStringLiteral("vendor")))) {
            for (const char *relative : {"bin/codex", "codex/codex"}) {
                const auto candidate = resolved(QDir(vendor).filePath(QLatin1String(relative)));
                if (candidate && LiveCodexBinaryLocator::isElf(*candidate))
                    return candidate;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> CodexBinaryLocating::locate() const
{
    const QStringList all = candidates();
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

LiveCodexBinaryLocator::LiveCodexBinaryLocator(QStringList searchDirectories)
    : m_searchDirectories(std::move(searchDirectories))
{
}

QStringList LiveCodexBinaryLocator::standardSearchDirectories(const std::optional<QString> &environmentPath,
                                                              const QString &home)
{
    QStringList folders = environmentPath.value_or(QString()).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QDir homeDir(home);
    folders << homeDir.filePath(QStringLiteral(".npm-global/bin")) << QStringLiteral("/opt/homebrew/bin")
            << QStringLiteral("/usr/local/bin") << homeDir.filePath(QStringLiteral(".local/bin"))
            << homeDir.filePath(QStringLiteral(".bun/bin")) << homeDir.filePath(QStringLiteral(".volta/bin"));
    QStringList result;
    for (const QString &folder : folders) {
        // Cleaning comes before the comparison: with PATH "/usr/local/bin/:/usr/bin", the first
        // piece becomes "/usr/local/bin" and the fixed entry of that name is dropped later.
        const QString clean = QDir::cleanPath(folder);
        if (!result.contains(clean))
            result.append(clean);
    }
    return result;
}

QStringList LiveCodexBinaryLocator::candidates() const
{
    QStringList result;
    for (const QString &folder : m_searchDirectories) {
        // Compares resolved files, so two folders linking to one program give a single candidate,
        // at the place of the first.
        if (const auto found = native(folder); found && !result.contains(*found))
            result.append(*found);
    }
    return result;
}

bool LiveCodexBinaryLocator::isElf(const QString &path)
{
    // The literal is split because "\x7FELF" would read E as a further hex digit of the escape.
    return leadingBytes(path, 4) == QByteArray("\x7F" "ELF", 4);
}

bool CodexBinaryOwnershipChecker::isTrusted(const QString &executable) const
{
    const auto file = resolved(executable);
    if (!file)
        return false;
    auto opened = platform::RegularFile::open(*file, platform::RegularFile::Links::Refuse);
    if (opened.status != platform::RegularFile::Status::Ok)
        return false;
    // Root is accepted besides the current user, for system-wide installs. Mode 0755 passes; 0775
    // has the group write bit and fails.
    const auto ownedSafely = [](const struct stat &info) {
        const bool owner = info.st_uid == ::geteuid() || info.st_uid == 0;
        return owner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    };
    if (!ownedSafely(opened.info))
        return false;
    struct stat folder {};
    if (::stat(QFile::encodeName(QFileInfo(*file).absolutePath()).constData(), &folder) != 0
        || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    QByteArray magic(4, Qt::Uninitialized);
    // Reads through the descriptor opened above; isElf() would open the path a second time and
    // might see another file.
    return ::pread(opened.fd.get(), magic.data(), 4, 0) == 4 && magic == QByteArray("\x7F" "ELF", 4);
}

} // namespace ferrick::limits
