#pragma once

#include "FerrickCore/MainThreadStalls.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ferrick::core {

/// The records of a test build's watch over the main thread's database work:
/// each time the running program's main thread opened or closed a database,
/// ran a statement itself, or waited while a database's queue ran one for it.
/// The program writes one JSON line per distinct use (`line`); the desktop
/// cases read them back (`parse`, `all`) and fail a case that has any. Pure:
/// no clock, no file, no thread.
namespace MainThreadDatabaseUses {

/// What the main thread did.
enum class Kind {
    /// Opened a database file (its statements of preparation are recorded apart).
    Open,
    /// Ran a statement, or waited while the database's queue ran it.
    Statement,
    /// Closed a database: waited for the queue to finish what was queued.
    Close,
};

/// The environment variable that names the file the records go to (read only
/// in a build that allows test channels; nothing is recorded without it).
inline const char *const logVariable = "ONDREL_TEST_MAIN_DATABASE_LOG";

/// How many words of a statement a record keeps.
constexpr int statementWords = 6;

struct Use {
    qint64 pid = 0;
    Kind kind = Kind::Statement;
    /// The database file's name, without its folder (":memory:" for a private one).
    QString database;
    /// The statement's first words (firstWords); empty for an open or a close,
    /// and for a wait on a queue whose block ran no statement of its own.
    QString statement;
    /// What the main thread was delivering then.
    MainThreadStalls::Delivery delivery;
    /// Where it was called from, innermost first: "<object file>+0x<offset>",
    /// for addr2line.
    QStringList frames;
    bool operator==(const Use &) const = default;
};

/// "open", "statement", "close", and back (none for another word).
QString kindName(Kind kind);
std::optional<Kind> kindNamed(const QString &name);

/// The first `statementWords` words of `sql`, separated by one space:
/// comments, line breaks and runs of blanks read as one space; a
/// word-internal comma stays with its word ("SELECT id, text FROM").
QString firstWords(const QString &sql);
/// The file name of `path` (":memory:" for an empty path).
QString databaseName(const QString &path);

/// One compact JSON object followed by a line feed.
QByteArray line(const Use &use);
/// The record of one line; none for a line that is not one (a torn last line).
std::optional<Use> parse(const QByteArray &line);
/// The records of a file's contents, in order, each distinct use once
/// (the same process, kind, database, statement and delivery).
QList<Use> all(const QByteArray &contents);

/// "notes.db: SELECT id FROM notes WHERE … delivering MouseButtonRelease to QPushButton "save"".
QString describe(const Use &use);

} // namespace MainThreadDatabaseUses

} // namespace ferrick::core
