/*
 * Turns the exception that kept notes.db from opening into the stage, title and advice the Notes
 * tab shows. The causes are tested in a fixed order and the first match wins: a file held
 * elsewhere, a newer version's file, SQLite's code, a failed migration, then a general text. Only
 * the first gives Busy; the rest give Failed. Nothing is opened or retried here.
 */
#include "FerrickApp/notes/NotesOpening.h"

#include "FerrickNotes/NotesDatabase.h"
#include "Platform/database/DatabaseError.h"

#include <QDir>

#include <sqlite3.h>

namespace ferrick::app {

namespace {

/// SQLite's primary code of `failure`; 0 when it is not a database error.
int codeOf(const std::exception_ptr &failure)
{
    // Rethrowing is how the type inside an exception_ptr is found. A null one must not be
    // rethrown, so it skips to the 0 below.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const platform::DatabaseError &error) {
        return error.code();
    } catch (...) {
    }
    // 0 is no error code the switch in `failed` lists: a plain std::runtime_error gives 0 here,
    // takes the default branch and goes on to the migration test.
    return 0;
}

bool isMigrationFailure(const std::exception_ptr &failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const platform::DatabaseMigrationError &) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

NotesOpening NotesOpening::opening()
{
    return {Stage::Opening, QStringLiteral("Notes are opening\u2026"), {}};
}

NotesOpening NotesOpening::failed(const std::exception_ptr &failure, const QString &folder)
{
    const QString file = QDir::toNativeSeparators(QDir(folder).filePath(notes::NotesDatabase::fileName()));
    // Tested before the codes, since the switch has no case for a busy file and would let it end
    // as Failed.
    if (platform::DatabaseError::isBusy(failure))
        return {Stage::Busy, QStringLiteral("Notes are waiting for another program"),
                QStringLiteral("Another program is using the notes database. Notes open as soon as it lets go.")};
    const QString title = QStringLiteral("Notes cannot be opened: %1.").arg(notes::NotesDatabase::describeFailure(failure));
    // This version leaves what a newer one wrote as it is: only that one opens it.
    if (platform::DatabaseMigrationError::isWrittenByNewerVersion(failure))
        return {Stage::Failed, title,
                QStringLiteral("Update Ondrel to open them. This version leaves \u201c%1\u201d as it is; a restart "
                               "does not change that.")
                    .arg(file)};
    // Comes before the migration test, so a failure that carries one of these codes gets the
    // advice for its cause: with SQLITE_FULL the person is told to free space, not to move the
    // file away.
    switch (codeOf(failure)) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        // Quitting and reopening reads the same damaged file again.
        return {Stage::Failed, title,
                QStringLiteral("A restart does not mend it. Move \u201c%1\u201d elsewhere, or put back a copy from a "
                               "backup in its place: Notes then open, empty or with that copy, without a restart.")
                    .arg(file)};
    case SQLITE_FULL:
        return {Stage::Failed, title, QStringLiteral("Free some space on the disk: Notes then open without a restart.")};
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
        return {Stage::Failed, title,
                QStringLiteral("Check that \u201c%1\u201d is a file you may read and change: Notes then open without a "
                               "restart.")
                    .arg(file)};
    // Leaves the switch without returning, so the migration test still runs.
    default:
        break;
    }
    // A file that cannot be brought up to date stays so, however often it is tried.
    if (isMigrationFailure(failure))
        return {Stage::Failed, title,
                QStringLiteral("A restart does not mend it. Move \u201c%1\u201d elsewhere, or put back a copy from a "
                               "backup in its place: Notes then open, empty or with that copy, without a restart.")
                    .arg(file)};
    return {Stage::Failed, title,
            QStringLiteral("Ondrel tries again by itself. If it stays so, move \u201c%1\u201d elsewhere to start with no "
                           "notes.")
                .arg(file)};
}

} // namespace ferrick::app
