/*
 * Checks that an autostart entry written to a folder reads back as the same command, and how
 * foreign entries, damaged ones and links are treated. Each test makes its own temporary folder,
 * so the tests share no files. The status returned by reading tells enabled, disabled, unreadable
 * and missing entries apart.
 */
#include "Platform/XdgAutostartEntry.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using ferrick::platform::XdgAutostartEntry;

namespace {

struct QuotingRow {
    const char *name;
    QString argument;
};

/// Test names and failure messages show the row's name.
void PrintTo(const QuotingRow &row, std::ostream *out) { *out << row.name; }

class XdgAutostartEntryQuoting : public ::testing::TestWithParam<QuotingRow>
{
};

TEST_P(XdgAutostartEntryQuoting, AnyPathSurvivesTheRoundTrip)
{
    QTemporaryDir folder;
    const XdgAutostartEntry entry(folder.path(), QStringLiteral("test.desktop"));
    // The tested argument stands both first and last with a plain flag between, so a quoting
    // mistake that swallows or splits a neighbour shows up as a different list.
    const QStringList command{GetParam().argument, QStringLiteral("-g"), GetParam().argument};
    ASSERT_TRUE(entry.write({QStringLiteral("Ondrel"), {}, command}));
    const auto reading = entry.read();
    EXPECT_EQ(reading.status, XdgAutostartEntry::Status::Enabled);
    EXPECT_EQ(reading.command, command);
}

// Characters that the Exec line or a shell would interpret must come back literally: %u could be
// taken for a field code, and the leading space could be trimmed away.
INSTANTIATE_TEST_SUITE_P(
    Paths, XdgAutostartEntryQuoting,
    ::testing::Values(QuotingRow{"Plain", "/opt/Ondrel.app"}, QuotingRow{"Spaces", "/home/me/My Apps/Ondrel.app"},
                      QuotingRow{"ShellCharacters", "/x/$(touch pwned)`id`;&|<>*?#~'.app"},
                      QuotingRow{"QuotesAndBackslashes", "/x/a\"b\\c\\\\d.app"},
                      QuotingRow{"FieldCodeLookalike", "/x/100%u %f %%.app"},
                      QuotingRow{"LeadingSpace", " /x/Ondrel.app"},
                      QuotingRow{"NonAscii", QStringLiteral("/home/\u0432\u0430\u0441\u044f/\u00e9t\u00e9.app")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(XdgAutostartEntry, RefusesValuesTheFormatCannotCarry)
{
    QTemporaryDir folder;
    const XdgAutostartEntry entry(folder.path(), QStringLiteral("test.desktop"));
    QString error;
    // Written out as it stands, the newline would start a second Exec line. The write must fail
    // with a message and leave no file behind, which the Missing status confirms.
    EXPECT_FALSE(entry.write({QStringLiteral("Ondrel"), {}, {QStringLiteral("/x/a\nExec=evil")}}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(entry.read().status, XdgAutostartEntry::Status::Missing);
}

TEST(XdgAutostartEntry, ReadsForeignEntries)
{
    QTemporaryDir folder;
    const XdgAutostartEntry entry(folder.path(), QStringLiteral("test.desktop"));
    QFile file(entry.filePath());
    // Truncating on open makes each text replace the last one, and closing flushes it before the
    // entry is read.
    const auto write = [&](const QByteArray &text) {
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
        file.close();
    };
    // Only Exec in the main group counts; the /bin/false of the action group must not replace it.
    write("[Desktop Entry]\nExec=/bin/true --flag\n[Desktop Action x]\nExec=/bin/false\n");
    EXPECT_EQ(entry.read(), (XdgAutostartEntry::Reading{XdgAutostartEntry::Status::Enabled, {"/bin/true", "--flag"}}));
    write("[Desktop Entry]\nExec=/bin/true\nHidden=true\n");
    EXPECT_EQ(entry.read().status, XdgAutostartEntry::Status::Disabled);
    write("[Desktop Entry]\nExec=/bin/true %U\n");
    EXPECT_EQ(entry.read().status, XdgAutostartEntry::Status::Unreadable) << "field codes are not ours";
    // The quote is never closed, so the end of the argument cannot be known.
    write("[Desktop Entry]\nExec=\"/bin/true\n");
    EXPECT_EQ(entry.read().status, XdgAutostartEntry::Status::Unreadable);
    EXPECT_TRUE(entry.remove());
    EXPECT_EQ(entry.read().status, XdgAutostartEntry::Status::Missing);
    EXPECT_TRUE(entry.remove()) << "a missing entry is already removed";
}

TEST(XdgAutostartEntry, ALinkAtTheEntryIsReplacedNeverWrittenThrough)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("bashrc"));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("precious");
    file.close();
    const XdgAutostartEntry entry(folder.path(), QStringLiteral("test.desktop"));
    // The link occupies the entry's own path, so simply opening that path for writing would
    // truncate the file it points to.
    ASSERT_TRUE(QFile::link(victim, entry.filePath()));

    const QStringList command{QStringLiteral("/opt/Ondrel.app/Contents/MacOS/ondrel-open"), QStringLiteral("-g")};
    QString error;
    ASSERT_TRUE(entry.write({QStringLiteral("Ondrel"), {}, command}, &error)) << error.toStdString();

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(entry.filePath()).isSymLink());
    EXPECT_EQ(entry.read(), (XdgAutostartEntry::Reading{XdgAutostartEntry::Status::Enabled, command}));
}

} // namespace
