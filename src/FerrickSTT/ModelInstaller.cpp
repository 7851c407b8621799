/*
 * Turns a staged download into an installed model, and clears what interrupted runs left behind.
 * Both installers check the staged file's size and digest before touching the destination, then
 * put the result in place by renaming, so a failed check leaves the installed copy as it was. A
 * single file is renamed directly; an archive is unpacked, checked file by file and gathered in a
 * scratch folder first. Either way the staged file is gone when the call returns. The sweep finds
 * leftovers by the name patterns used for staging and scratch.
 */
#include "FerrickSTT/ModelInstaller.h"

#include "FerrickSTT/EngineProcessLauncher.h"
#include "FerrickSTT/WhisperModelCatalog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ferrick::stt::ModelInstaller {

namespace {

constexpr qsizetype readPieceBytes = 1048576;
// The archive of the Parakeet model unpacks in about a minute; a tar run that
// takes fifteen has hung.
constexpr double unpackLimitSeconds = 15 * 60;
const QString tarProgram = QStringLiteral("/usr/bin/tar");

const QString notExpected = QStringLiteral("the published file is not the one this version expects");

/// Checks the staged download as a whole: first its size, then its digest.
std::optional<QString> checkDownload(const QString &staged, qint64 expectedBytes, const QString &expectedSHA256)
{
    // Digests are compared as case-sensitive text and sha256 returns lower-case hexadecimal, so
    // the expected digest must be lower-case too.
    const auto size = WhisperModelCatalog::sizeOnDisk(staged);
    const auto digest = sha256(staged);
    if (!size || !digest)
        return QStringLiteral("could not read the download");
    // An empty expected digest (one not yet recorded) never matches.
    if (*size != expectedBytes || expectedSHA256.isEmpty() || *digest != expectedSHA256)
        return notExpected;
    return std::nullopt;
}

/// Exchanges the names of two folders in one step, or renames `from` to `to`
/// when nothing is at `to` yet.
bool replaceByRename(const QString &from, const QString &to)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    // After an exchange the old folder sits at `from`. The installer passes a path inside its
    // scratch folder, so the replaced copy is deleted with the scratch.
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
        return true;
    // ENOENT means one of the two names is missing. If it is `from`, the plain rename below fails
    // as well.
    if (errno != ENOENT)
        return false;
    // NOREPLACE makes this fail if something has appeared at `to` since the exchange was tried.
    return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0;
}

} // namespace

std::optional<QString> sha256(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; the S_ISREG test
    // then turns the pipe away. The type is read from the open descriptor, so it describes the
    // very file that is hashed.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(readPieceBytes);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A signal can interrupt a read before any data arrives; that is no end of file, so the
        // read is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // a failed read ends the digest, which then does not match
        hash.addData(QByteArrayView(buffer.data(), n));
    }
    ::close(fd);
    return QString::fromLatin1(hash.result().toHex());
}

// A failure of either kind deletes the staged file, so another try needs a new download.
InstallOutcome installWhisper(const QString &staged, qint64 expectedBytes, const QString &expectedSHA256,
                              const QString &destination)
{
    if (const auto problem = checkDownload(staged, expectedBytes, expectedSHA256)) {
        QFile::remove(staged);
        return InstallOutcome::failed(*problem);
    }
    // One rename replaces an installed copy, so there is never a moment without one.
    if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(destination).constData()) != 0) {
        QFile::remove(staged);
        return InstallOutcome::failed(QStringLiteral("could not save it"));
    }
    return InstallOutcome::installed();
}

InstallOutcome installParakeet(const ParakeetModel &model, const QString &staged, const QString &destination,
                               const std::function<void()> &onUnpacking, EngineProcessLauncher &launcher)
{
    // The steps run in a lambda so that each early return still reaches the removal of the staged
    // archive below. The scratch folder is already gone by then, as its guard ends with the
    // lambda.
    const auto outcome = [&]() -> InstallOutcome {
        if (const auto problem = checkDownload(staged, model.archiveBytes, model.archiveSHA256))
            return InstallOutcome::failed(*problem);
        if (onUnpacking)
            onUnpacking();

        const QFileInfo target(destination);
        const QString parent = target.absolutePath();
        // The scratch folder shares the destination's parent so the final step can be a rename
        // within one file system. "-unpacking-" is also the text sweepLeftovers matches; change
        // both together. The random UUID keeps two installs from sharing a folder.
        const QString scratch = QDir(parent).filePath(target.fileName() + QStringLiteral("-unpacking-")
                                                      + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        if (!QDir().mkpath(scratch))
            return InstallOutcome::failed(QStringLiteral("no room to unpack it"));
        // Declared before `tar`, so it is destroyed after it, on success and failure alike.
        struct ScratchRemoval {
            QString path;
            ~ScratchRemoval() { QDir(path).removeRecursively(); }
        } removal {scratch};

        platform::ChildProcess::Options options;
        options.executable = tarProgram;
        // --no-same-owner: the archive comes from outside; its files belong to us.
        options.arguments = {QStringLiteral("-xjf"), staged, QStringLiteral("-C"), scratch,
                             QStringLiteral("--no-same-owner")};
        auto tar = launcher.start(options, {});
        if (!tar)
            return InstallOutcome::failed(QStringLiteral("could not unpack it"));
        tar->closeInput();
        if (!tar->waitForExit(unpackLimitSeconds)) {
            // The second wait gives tar time to end before the folder it writes into is removed.
            tar->terminate(2.0);
            tar->waitForExit(5.0);
            return InstallOutcome::failed(QStringLiteral("could not unpack it"));
        }
        // A tar ended by a signal is a failure too, whatever its code says.
        const auto status = tar->exitStatus();
        if (!status || status->kind != platform::ChildExitStatus::Kind::Exited || status->code != 0)
            return InstallOutcome::failed(QStringLiteral("could not unpack it"));

        const QDir unpacked(QDir(scratch).filePath(model.archiveDirectoryName));
        // Every file is checked before the first one is moved. A symbolic link under a listed name
        // yields no digest and counts as missing.
        for (const auto &file : model.files) {
            const auto digest = sha256(unpacked.filePath(file.name));
            if (!digest)
                return InstallOutcome::failed(QStringLiteral("the archive is missing ") + file.name);
            if (file.sha256.isEmpty() || *digest != file.sha256)
                return InstallOutcome::failed(file.name + QStringLiteral(" is not the file this version expects"));
        }

        // The verified files go into a folder of their own inside the scratch
        // folder, which then trades names with the installed folder.
        const QString ready = QDir(scratch).filePath(QStringLiteral("ready"));
        if (!QDir().mkpath(ready) || !QDir().mkpath(parent))
            return InstallOutcome::failed(QStringLiteral("could not save it"));
        // Only files listed in the model move. Anything else the archive held stays behind and is
        // deleted with the scratch folder.
        for (const auto &file : model.files) {
            if (!QFile::rename(unpacked.filePath(file.name), QDir(ready).filePath(file.name)))
                return InstallOutcome::failed(QStringLiteral("could not save it"));
        }
        if (!replaceByRename(ready, destination))
            return InstallOutcome::failed(QStringLiteral("could not save it"));
        return InstallOutcome::installed();
    }();
    QFile::remove(staged);
    return outcome;
}

int sweepLeftovers(const QString &dataDirectory, double before, const QString &runToken)
{
    // The closing dash keeps run "A1" from claiming the files of run "A12".
    const QString ours = runToken.isEmpty() ? QString() : QStringLiteral("ferrick-model-") + runToken + QLatin1Char('-');
    const auto models = WhisperModelCatalog::directory(dataDirectory);
    if (!models)
        return 0;
    int removed = 0;
    const QDir folder(*models);
    for (const QString &name : folder.entryList({QStringLiteral("ferrick-model-*.part")},
                                                QDir::Files | QDir::Hidden | QDir::System)) {
        // Every name starts with an empty string, so without the isEmpty test a call with no token
        // would skip all files.
        if (!ours.isEmpty() && name.startsWith(ours))
            continue;
        struct stat info {};
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        // lstat and unlink act on a symbolic link itself, not on its target.
        if (::lstat(path.constData(), &info) != 0)
            continue;
        // Nanoseconds are added as a fraction: with `before` at 100.7, a file from 100.5 is
        // removed and one from 100.9 stays.
        const double modified = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
        if (modified < before && ::unlink(path.constData()) == 0)
            ++removed;
    }
    const QDir parakeet(folder.filePath(QStringLiteral("parakeet")));
    if (parakeet.exists()) {
        for (const QString &name : parakeet.entryList({QStringLiteral("*-unpacking-*")},
                                                      QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (QDir(parakeet.filePath(name)).removeRecursively())
                ++removed;
        }
    }
    return removed;
}

} // namespace ferrick::stt::ModelInstaller
