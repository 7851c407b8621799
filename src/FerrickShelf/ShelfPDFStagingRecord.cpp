/*
 * Keeps an on-disk journal of PDF staging folders, so that folders an interrupted run left behind
 * can be found and removed later. The constructor loads the earlier entries as leftovers, opened
 * and closed track the folders in use now, and sweepLeftovers deletes what it can of the old ones.
 * Both sets share one mutex, and each change to them rewrites the journal. Deletion is strict: a
 * folder must pass checks on name, owner and contents before anything in it is touched.
 */
#include "FerrickShelf/ShelfPDFStagingRecord.h"

#include "Platform/Logger.h"
#include "Platform/posix/FileDescriptor.h"
#include "Platform/posix/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrick::shelf {

namespace {

/// The journal holds a few lines at a time; anything larger is not ours.
constexpr qint64 maxJournalBytes = 1 << 20;

const platform::Logger &stagingLog()
{
    static const platform::Logger log(QStringLiteral("app.ferrick.shelf"), QStringLiteral("pdf.staging"));
    return log;
}

/// One folder a line, percent-encoded: a newline in a folder's path cannot split it.
std::set<QString> readJournal(const QString &path)
{
    // Stays empty when the journal cannot be read in full or is too large, so nothing is swept
    // then. Empty pieces are skipped because each line ends in a newline, leaving one after the
    // last.
    std::set<QString> folders;
    const platform::RegularFile::Contents contents = platform::RegularFile::read(path, maxJournalBytes);
    if (contents.status != platform::RegularFile::Status::Ok)
        return folders;
    for (const QByteArray &line : contents.bytes.split('\n'))
        if (!line.isEmpty())
            folders.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(line)));
    return folders;
}

/// Removes the staged files of a staging folder and the folder itself; false
/// (with the reason) when the folder is not the tools' own or holds anything else.
bool removeStagingFolder(const QString &folder, QString &why)
{
    const QFileInfo info(folder);
    if (!QDir::isAbsolutePath(folder) || !ShelfPDFStagingRecord::isStagingName(info.fileName())) {
        why = QStringLiteral("not a staging folder's name");
        return false;
    }
    const QByteArray name = QFile::encodeName(info.fileName());
    // Later steps go through this descriptor and the folder's own instead of the full path, so
    // renaming a folder higher up meanwhile cannot redirect them.
    const platform::FileDescriptor parent(
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isValid()) {
        why = QStringLiteral("its folder cannot be opened");
        return false;
    }
    // Never through a link: the folder itself, opened where it lies.
    const platform::FileDescriptor own(
        ::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!own.isValid() || ::fstat(own.get(), &status) != 0 || status.st_uid != ::getuid()) {
        why = QStringLiteral("not a folder of this user's");
        return false;
    }
    // fdopendir takes over the descriptor it is given and closedir closes it. Listing through a
    // duplicate keeps own open for the checks and deletions; if fdopendir fails, the duplicate
    // must be closed by hand.
    const int listed = ::fcntl(own.get(), F_DUPFD_CLOEXEC, 0);
    DIR *entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        why = QStringLiteral("it cannot be read");
        return false;
    }
    // Only what a job puts there, PDF files (never a folder); anything else
    // and the folder is left whole.
    std::vector<QByteArray> staged;
    bool onlyStaged = true;
    // The whole listing is checked before anything is deleted: with "a.pdf" and "notes.txt"
    // inside, both stay. Links are not followed, so a link named "x.pdf" is not a regular file and
    // also stops the removal.
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray entryName(entry->d_name);
        if (entryName == "." || entryName == "..")
            continue;
        struct stat entryStatus {};
        if (::fstatat(own.get(), entry->d_name, &entryStatus, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entryStatus.st_mode)
            || !entryName.toLower().endsWith(".pdf")) {
            onlyStaged = false;
            break;
        }
        staged.push_back(entryName);
    }
    ::closedir(entries);
    if (!onlyStaged) {
        why = QStringLiteral("it holds more than staged files");
        return false;
    }
    // Failures are not checked here, because a file that remains makes the removal of the folder
    // below fail and supplies the reason.
    for (const QByteArray &file : staged)
        ::unlinkat(own.get(), file.constData(), 0);
    if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

// Reads through the member because the parameter has been moved from, so m_journalPath must be
// declared before m_leftovers.
ShelfPDFStagingRecord::ShelfPDFStagingRecord(QString journalPath)
    : m_journalPath(std::move(journalPath))
    , m_leftovers(readJournal(m_journalPath))
{
}

// Accepts only ".shelf-pdf-" followed by a UUID in upper case without braces; lower-case hex
// digits do not match.
bool ShelfPDFStagingRecord::isStagingName(const QString &name)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\.shelf-pdf-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return form.match(name).hasMatch();
}

void ShelfPDFStagingRecord::opened(const QString &folder)
{
    const std::lock_guard lock(m_mutex);
    m_open.insert(folder);
    save();
}

void ShelfPDFStagingRecord::closed(const QString &folder)
{
    const std::lock_guard lock(m_mutex);
    // A folder that was not open changes nothing, so the journal is not rewritten.
    if (m_open.erase(folder) > 0)
        save();
}

QStringList ShelfPDFStagingRecord::leftovers() const
{
    const std::lock_guard lock(m_mutex);
    return QStringList(m_leftovers.begin(), m_leftovers.end());
}

QStringList ShelfPDFStagingRecord::sweepLeftovers()
{
    QStringList removed;
    // The files are removed outside the lock: a job may record its folder meanwhile.
    for (const QString &folder : leftovers()) {
        QString why;
        if (removeStagingFolder(folder, why)) {
            removed.append(folder);
            stagingLog().notice(QStringLiteral("removed the staging folder %1 that an interrupted PDF job left").arg(folder));
        } else if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()) {
            stagingLog().notice(QStringLiteral("left %1 as it is: %2").arg(folder, why));
        }
    }
    const std::lock_guard lock(m_mutex);
    if (!m_leftovers.empty()) {
        // Folders that could not be removed are dropped too and will not be tried again. Saving
        // afterwards keeps the entries of jobs now open.
        m_leftovers.clear();
        save();
    }
    return removed;
}

// The caller must hold m_mutex. Leftovers are written along with open folders, so recording a new
// job does not lose those not yet swept. QSaveFile replaces the journal only on commit, so a
// failed write leaves the previous one in place.
void ShelfPDFStagingRecord::save()
{
    QByteArray text;
    for (const std::set<QString> *folders : {&m_leftovers, &m_open})
        for (const QString &folder : *folders)
            text += folder.toUtf8().toPercentEncoding() + '\n';
    QSaveFile file(m_journalPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        stagingLog().error(QStringLiteral("could not keep the list of staging folders in %1").arg(m_journalPath));
}

} // namespace ferrick::shelf
