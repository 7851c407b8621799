// The records of database work on the main thread: a statement is kept by its
// first words (comments and line breaks read as blanks, quoted text as
// written), a record reads back as written, and a file reads back as each
// distinct use once, torn lines left out.
#include "FerrickCore/MainThreadDatabaseUses.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrick::core {
namespace {

namespace uses = MainThreadDatabaseUses;

// `sql` is the statement as a caller would write it, and `words` is the shortened form to be kept.
struct WordsRow {
    std::string name;
    QString sql;
    QString words;
};

// gtest finds this through the row's namespace; without it a failure would print the raw bytes of
// the row.
void PrintTo(const WordsRow &row, std::ostream *out)
{
    *out << row.name;
}

class MainThreadDatabaseUsesWords : public ::testing::TestWithParam<WordsRow>
{
};

TEST_P(MainThreadDatabaseUsesWords, KeepsTheStatementsFirstWords)
{
    EXPECT_EQ(uses::firstWords(GetParam().sql), GetParam().words);
}

// At most six words are kept, split at blanks, so a comma stays with its word: SELECT, id, kind,
// text, FROM and items fill the limit and the WHERE part is cut. In the indented UPDATE the equals
// sign and the question mark count as words too. A block comment that is never closed swallows the
// rest of the statement. Dashes inside quotes don't start a comment, so the text after them
// survives.
INSTANTIATE_TEST_SUITE_P(
    Table, MainThreadDatabaseUsesWords,
    ::testing::Values(
        WordsRow{"short", QStringLiteral("COMMIT"), QStringLiteral("COMMIT")},
        WordsRow{"long_cut_at_six_words",
                 QStringLiteral("SELECT id, kind, text FROM items WHERE pinned = 1 ORDER BY created"),
                 QStringLiteral("SELECT id, kind, text FROM items")},
        WordsRow{"line_breaks_and_indents", QStringLiteral("\n    UPDATE notes\n\t SET   body = ?\nWHERE id = ?"),
                 QStringLiteral("UPDATE notes SET body = ?")},
        WordsRow{"line_comment", QStringLiteral("-- the pinned ones first\nSELECT id FROM items"),
                 QStringLiteral("SELECT id FROM items")},
        WordsRow{"block_comment", QStringLiteral("SELECT /* newest */ id FROM items"),
                 QStringLiteral("SELECT id FROM items")},
        WordsRow{"unclosed_block_comment", QStringLiteral("DELETE FROM items /* why"),
                 QStringLiteral("DELETE FROM items")},
        WordsRow{"dashes_in_quotes_stay", QStringLiteral("SELECT '--x' FROM t"), QStringLiteral("SELECT '--x' FROM t")},
        WordsRow{"empty", QString(), QString()}),
    [](const ::testing::TestParamInfo<WordsRow> &info) { return info.param.name; });

// Everything not passed in is the same in each use, so two results differ only in the arguments
// that differ. The tests for distinct uses depend on that.
uses::Use useOf(qint64 pid, uses::Kind kind, const QString &statement, const QString &receiverName)
{
    uses::Use use;
    use.pid = pid;
    use.kind = kind;
    use.database = QStringLiteral("clipboard.db");
    use.statement = statement;
    use.delivery = {QStringLiteral("MouseButtonRelease"), QStringLiteral("QPushButton"), receiverName,
                    QStringLiteral("QWidget"), QStringLiteral("row"), 2};
    use.frames = {QStringLiteral("/x/Ondrel+0x1f00"), QStringLiteral("/x/Ondrel+0x2a")};
    return use;
}

TEST(MainThreadDatabaseUses, LineReadsBackAsWritten)
{
    for (const uses::Kind kind : {uses::Kind::Open, uses::Kind::Statement, uses::Kind::Close}) {
        // The statement holds quotes and a literal backslash, so it reads back unchanged only if
        // the writer escapes both.
        const uses::Use use = useOf(12, kind, QStringLiteral("SELECT \"a\\tb\" FROM items"), QStringLiteral("pin"));
        const QByteArray text = uses::line(use);
        EXPECT_TRUE(text.endsWith('\n'));
        // The file is split into records at line feeds, so a record must hold just the one that
        // ends it.
        EXPECT_EQ(text.count('\n'), 1);
        const std::optional<uses::Use> back = uses::parse(text);
        ASSERT_TRUE(back.has_value()) << text.constData();
        EXPECT_EQ(*back, use);
    }
    // Three ways to be unreadable: JSON cut off inside a key, a kind that isn't known, and a
    // record with no database.
    EXPECT_FALSE(uses::parse("{\"pid\":1,\"kind\":\"open\",\"datab").has_value());
    EXPECT_FALSE(uses::parse("{\"pid\":1,\"kind\":\"stepped\",\"database\":\"a.db\"}").has_value());
    EXPECT_FALSE(uses::parse("{\"pid\":1,\"kind\":\"open\"}").has_value());
}

// `unpin` differs from `pin` only in the receiver's name and `otherProcess` only in the process,
// yet each counts as a use of its own. Only a record equal in all its fields is a repeat.
TEST(MainThreadDatabaseUses, FileReadsBackEachDistinctUseOnce)
{
    const uses::Use pin = useOf(1, uses::Kind::Statement, QStringLiteral("UPDATE items SET pinned"), QStringLiteral("pin"));
    const uses::Use unpin =
        useOf(1, uses::Kind::Statement, QStringLiteral("UPDATE items SET pinned"), QStringLiteral("unpin"));
    const uses::Use otherProcess =
        useOf(2, uses::Kind::Statement, QStringLiteral("UPDATE items SET pinned"), QStringLiteral("pin"));
    const uses::Use open = useOf(1, uses::Kind::Open, QString(), QStringLiteral("pin"));
    // Six records go in: `pin` twice, and `open` once whole and once cut to its first 20 bytes.
    // Four come out, in the order in which each was first seen.
    const QByteArray contents = uses::line(pin) + uses::line(unpin) + uses::line(pin) + uses::line(otherProcess)
        + uses::line(open) + uses::line(open).left(20);
    const QList<uses::Use> read = uses::all(contents);
    EXPECT_EQ(read, (QList<uses::Use>{pin, unpin, otherProcess, open}));
}

TEST(MainThreadDatabaseUses, DescribesTheDatabaseTheUseAndTheDelivery)
{
    EXPECT_EQ(uses::describe(useOf(1, uses::Kind::Statement, QStringLiteral("DELETE FROM items"), QStringLiteral("x"))),
              QStringLiteral("clipboard.db: DELETE FROM items … delivering MouseButtonRelease to QPushButton \"x\" "
                             "(child of QWidget \"row\")"));
    // An empty statement is worded as a wait on the database's queue, and a cleared delivery as
    // work outside any event.
    uses::Use wait = useOf(1, uses::Kind::Statement, QString(), QString());
    wait.delivery = {};
    EXPECT_EQ(uses::describe(wait), QStringLiteral("clipboard.db: waited on its queue outside any event delivery"));
    // Only the last part of the path is kept, which leaves the user's directories out of the text;
    // an empty path is shown as an in-memory database.
    EXPECT_EQ(uses::databaseName(QStringLiteral("/home/a/.local/share/Ondrel/notes.db")), QStringLiteral("notes.db"));
    EXPECT_EQ(uses::databaseName(QString()), QStringLiteral(":memory:"));
}

} // namespace
} // namespace ferrick::core
