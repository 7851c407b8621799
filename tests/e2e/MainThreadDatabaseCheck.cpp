/*
 * Sorts the recorded database uses of one desktop case into those a known fault excuses and those
 * that fail the case, then leaves the result as tab-separated lines in the build tree. The table
 * and the records meet in judgeDatabaseUses, which asks covers about each use and returns a
 * verdict; writeDatabaseSummary turns that verdict into a file. Case names are compared with the
 * stall check's caseNameMatches, so both tables follow one wildcard rule. Apart from the constant
 * table, no state is kept between calls.
 */
#include "MainThreadDatabaseCheck.h"

#include "BuildTree.h"
#include "MainThreadStallCheck.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>

namespace ferrick::e2e {

namespace uses = core::MainThreadDatabaseUses;

// The table is built on the first call and stays for the life of the program, so callers may hold
// on to the reference.
const std::vector<DatabaseAllowance> &knownMainThreadDatabaseFaults()
{
    const QString clipboard = QStringLiteral("clipboard.db");
    const QString clipboardNewest = QStringLiteral("SELECT uuid, kind, preview, byte_size, source_bundle_id,");
    // The dictation history is opened on the main thread the first time it is
    // asked for (migrations included: Settings > Dictation built, or the first
    // dictation recorded), and Settings > Dictation and the Dictation tab list
    // it there each time they are built, shown or their history switch is
    // turned on: any case that builds the settings page, walks every tab or
    // dictates meets it.
    const QString dictations = QStringLiteral("dictations.db");
    const QString dictationPage = QStringLiteral("the dictation history is opened (DictationRuntime::historyStore) and "
                                                 "listed (DictationSettingsView::readEntries, DictationTab::reload) on "
                                                 "the main thread");
    // The welcome's try-it pages note where the clipboard and the notes stand
    // as a probe begins (WelcomeProbeModel::begin), on the main thread: every
    // case that walks the welcome's pages meets it.
    const QString welcomeProbe = QStringLiteral("the welcome's try-it page counts the notes and reads the clipboard's "
                                                "newest item on the main thread as its probe begins "
                                                "(WelcomeProbeModel::begin)");
    const QString notes = QStringLiteral("notes.db");
    const QString notesCount = QStringLiteral("SELECT COUNT(*) FROM notes");
    const QString any = QStringLiteral("*");
    // The wildcard works only at the end of a name, so each prefix needs rows of its own:
    // "OndrelWelcome*" does not match "Pages/OndrelWelcome.Case/Row".
    static const std::vector<DatabaseAllowance> table{
        {QStringLiteral("OndrelWelcome*"), notes, notesCount, welcomeProbe},
        {QStringLiteral("OndrelWelcome*"), clipboard, clipboardNewest, welcomeProbe},
        {QStringLiteral("Pages/OndrelWelcome*"), notes, notesCount, welcomeProbe},
        {QStringLiteral("Pages/OndrelWelcome*"), clipboard, clipboardNewest, welcomeProbe},
        {QStringLiteral("Desktops/OndrelWelcome*"), notes, notesCount, welcomeProbe},
        {QStringLiteral("Desktops/OndrelWelcome*"), clipboard, clipboardNewest, welcomeProbe},
        {QStringLiteral("Stored/OndrelWelcome*"), notes, notesCount, welcomeProbe},
        {QStringLiteral("Stored/OndrelWelcome*"), clipboard, clipboardNewest, welcomeProbe},
        {QStringLiteral("Themes/OndrelWelcome*"), notes, notesCount, welcomeProbe},
        {QStringLiteral("Themes/OndrelWelcome*"), clipboard, clipboardNewest, welcomeProbe},
        {QStringLiteral("OndrelKeyboardWalkWelcome*"), notes, notesCount, welcomeProbe},
        {QStringLiteral("OndrelKeyboardWalkWelcome*"), clipboard, clipboardNewest, welcomeProbe},
        {any, dictations, QStringLiteral("open"), dictationPage},
        {any, dictations, QStringLiteral("PRAGMA secure_delete = ON"), dictationPage},
        {any, dictations, QStringLiteral("SELECT COUNT(*) FROM sqlite_master"), dictationPage},
        {any, dictations, QStringLiteral("CREATE TABLE IF NOT EXISTS ondrel_migrations"), dictationPage},
        {any, dictations, QStringLiteral("SELECT identifier FROM ondrel_migrations"), dictationPage},
        {any, dictations, QStringLiteral("CREATE TABLE dictations"), dictationPage},
        {any, dictations, QStringLiteral("INSERT INTO ondrel_migrations"), dictationPage},
        {any, dictations, QStringLiteral("SELECT uuid, text, created_at FROM dictations"), dictationPage},
    };
    return table;
}

namespace {

/// The word an allowance uses for the record's statement.
QString statementOf(const uses::Use &use)
{
    // Opens and closes are named by their kind alone; any text in their statement field is
    // ignored.
    switch (use.kind) {
    case uses::Kind::Open:
        return QStringLiteral("open");
    case uses::Kind::Close:
        return QStringLiteral("close");
    case uses::Kind::Statement:
        break;
    }
    return use.statement.isEmpty() ? QStringLiteral("wait") : use.statement;
}

// Case, database and statement must all match. The space after the allowance's words decides where
// a word ends: "CREATE TABLE dictations" covers "CREATE TABLE dictations (uuid" but not "CREATE
// TABLE dictations(uuid", so a change of spacing in the SQL can make a covered use fail.
bool covers(const DatabaseAllowance &allowance, const QString &testName, const uses::Use &use)
{
    if (!caseNameMatches(allowance.testName, testName) || allowance.database != use.database)
        return false;
    const QString statement = statementOf(use);
    // A word begun is a word whole: "SELECT" never covers "SELECTED".
    return statement == allowance.statement || statement.startsWith(allowance.statement + QLatin1Char(' '));
}

} // namespace

// Each use lands in exactly one of the two lists, in the order it was recorded. The first matching
// row gives the reason, so a narrow row has to stand before a broader one for its reason to be
// reported.
DatabaseVerdict judgeDatabaseUses(const QString &testName, const QList<uses::Use> &found,
                                  const std::vector<DatabaseAllowance> &allowances)
{
    DatabaseVerdict verdict;
    for (const uses::Use &use : found) {
        const auto allowance = std::find_if(allowances.begin(), allowances.end(), [&](const DatabaseAllowance &a) {
            return covers(a, testName, use);
        });
        if (allowance != allowances.end())
            verdict.allowed.append({use, allowance->reason});
        else
            verdict.failing.append(use);
    }
    return verdict;
}

QString databaseSummaryFolder()
{
    return buildtree::binaryDir() + QStringLiteral("/e2e-main-database");
}

void writeDatabaseSummary(const QString &testName, const DatabaseVerdict &verdict)
{
    QString fileName = testName;
    // A slash would be read as a folder: "Table/Suite.Case/Row" is stored as
    // "Table_Suite.Case_Row.tsv".
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString path = databaseSummaryFolder() + QLatin1Char('/') + fileName + QStringLiteral(".tsv");
    // A case without uses removes the file an earlier run may have left, or the summary would go
    // on showing uses that no longer happen.
    if (verdict.failing.isEmpty() && verdict.allowed.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(databaseSummaryFolder());
    // The text goes to a temporary file that takes the final name at commit(), so a reader never
    // meets half a summary. A file that can't be opened is passed over silently, as the verdict
    // itself doesn't depend on it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const auto write = [&](const QString &state, const uses::Use &use) {
        QString description = uses::describe(use);
        // Tabs and line breaks separate columns and records, so they become spaces to keep a use
        // on one line.
        description.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // The four strings go in with one arg() call, so a "%1" inside a statement, as in a LIKE
        // pattern, is not taken for a placeholder.
        file.write(QStringLiteral("%1\t%2\t%3\t%4\n")
                       .arg(state, testName, description, use.frames.join(QLatin1Char(' ')))
                       .toUtf8());
    };
    for (const uses::Use &use : verdict.failing)
        write(QStringLiteral("FAILED"), use);
    for (const auto &[use, reason] : verdict.allowed)
        write(QStringLiteral("allowed"), use);
    file.commit();
}

} // namespace ferrick::e2e
