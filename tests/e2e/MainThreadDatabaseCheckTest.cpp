// The desktop cases' verdict on database work of Ondrel's main thread: an
// allowance covers only its own case, database and statement (whole words),
// so another use in an allowed case still fails it; opens, closes and waits
// that ran no statement are named by their own words.
#include "MainThreadDatabaseCheck.h"

#include <gtest/gtest.h>

namespace ferrick::e2e {
namespace {

namespace uses = core::MainThreadDatabaseUses;

// The process id and the delivery are the same in each record, as the verdict looks at the kind,
// database and statement alone.
uses::Use useOf(uses::Kind kind, const QString &database, const QString &statement)
{
    uses::Use use;
    use.pid = 7;
    use.kind = kind;
    use.database = database;
    use.statement = statement;
    use.delivery = {QStringLiteral("MouseButtonRelease"), QStringLiteral("QPushButton"), QStringLiteral("pin"), {}, {}, 1};
    return use;
}

// A table for the tests alone, so that adding or removing known faults doesn't disturb them. Its
// rows stand for an exact case name, a wildcard with an open, and a wait.
const std::vector<DatabaseAllowance> allowances{
    {QStringLiteral("Suite.Case"), QStringLiteral("clipboard.db"), QStringLiteral("SELECT COUNT(*)"),
     QStringLiteral("the counter counts on the main thread")},
    {QStringLiteral("Table/Rows.*"), QStringLiteral("notes.db"), QStringLiteral("open"),
     QStringLiteral("the notes open on the main thread")},
    {QStringLiteral("Suite.Waits"), QStringLiteral("history.db"), QStringLiteral("wait"),
     QStringLiteral("the history waits for its queue")},
};

// One judged use and the outcome expected of it. The statement is empty for opens, closes and
// waits.
struct VerdictRow {
    // Becomes part of the GoogleTest name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *label;
    const char *testName;
    uses::Kind kind;
    const char *database;
    const char *statement;
    bool allowed;
};

class MainThreadDatabaseVerdict : public ::testing::TestWithParam<VerdictRow>
{
};

// Judges a single use, so one list must hold one entry and the other none. Checking both sizes
// also catches a use that is dropped or listed twice.
TEST_P(MainThreadDatabaseVerdict, AllowanceCoversOnlyItsCaseDatabaseAndStatement)
{
    const VerdictRow &row = GetParam();
    const uses::Use use = useOf(row.kind, QString::fromLatin1(row.database), QString::fromLatin1(row.statement));
    const DatabaseVerdict verdict = judgeDatabaseUses(QString::fromLatin1(row.testName), {use}, allowances);
    EXPECT_EQ(verdict.allowed.size(), row.allowed ? 1 : 0);
    EXPECT_EQ(verdict.failing.size(), row.allowed ? 0 : 1);
    if (row.allowed)
        EXPECT_FALSE(verdict.allowed.constFirst().second.isEmpty());
}

// The refused rows sit close to an allowed one. "SELECT COUNT(*)x FROM items" starts with the
// allowance's text but has an "x" where the space must be, and "Suite.CaseTwo" starts with
// "Suite.Case", which has no '*' and so must be equal. "Table/Rows.Case/Row" passes because it
// starts with "Table/Rows.", and the Statement record with empty text is judged as "wait".
INSTANTIATE_TEST_SUITE_P(
    Table, MainThreadDatabaseVerdict,
    ::testing::Values(
        VerdictRow{"statement_in_its_case", "Suite.Case", uses::Kind::Statement, "clipboard.db",
                   "SELECT COUNT(*) FROM items WHERE pinned", true},
        VerdictRow{"same_statement_elsewhere", "Suite.CaseTwo", uses::Kind::Statement, "clipboard.db",
                   "SELECT COUNT(*) FROM items", false},
        VerdictRow{"another_statement_in_its_case", "Suite.Case", uses::Kind::Statement, "clipboard.db",
                   "DELETE FROM items WHERE id", false},
        VerdictRow{"another_database", "Suite.Case", uses::Kind::Statement, "notes.db", "SELECT COUNT(*) FROM notes",
                   false},
        VerdictRow{"a_word_begun_is_not_the_word", "Suite.Case", uses::Kind::Statement, "clipboard.db",
                   "SELECT COUNT(*)x FROM items", false},
        VerdictRow{"open_in_a_row_of_a_table", "Table/Rows.Case/Row", uses::Kind::Open, "notes.db", "", true},
        VerdictRow{"close_is_not_open", "Table/Rows.Case/Row", uses::Kind::Close, "notes.db", "", false},
        VerdictRow{"a_statement_is_not_open", "Table/Rows.Case/Row", uses::Kind::Statement, "notes.db",
                   "SELECT id FROM notes", false},
        VerdictRow{"wait_without_statement", "Suite.Waits", uses::Kind::Statement, "history.db", "", true},
        VerdictRow{"wait_allowance_is_no_statement_allowance", "Suite.Waits", uses::Kind::Statement, "history.db",
                   "DELETE FROM history", false}),
    [](const ::testing::TestParamInfo<VerdictRow> &info) { return std::string(info.param.label); });

// Checks the real table, where a blank field would make a row that excuses nothing or gives no
// reason. A test name of "*" is accepted here, since the dictation rows apply to any case.
TEST(MainThreadDatabaseCheck, EveryKnownFaultNamesItsCaseDatabaseStatementAndFault)
{
    for (const DatabaseAllowance &allowance : knownMainThreadDatabaseFaults()) {
        EXPECT_FALSE(allowance.testName.isEmpty());
        EXPECT_FALSE(allowance.database.isEmpty()) << allowance.testName.toStdString();
        // Trimmed first, so that a text of spaces alone counts as missing.
        EXPECT_FALSE(allowance.statement.trimmed().isEmpty()) << allowance.testName.toStdString();
        EXPECT_FALSE(allowance.reason.trimmed().isEmpty()) << allowance.testName.toStdString();
    }
}

} // namespace
} // namespace ferrick::e2e
