// The ondrel-defaults tool, run as a child process against a temporary file.
#include "Platform/JsonDefaultsStore.h"

#include "Platform/DefaultsTestSupport.h"
#include "Platform/NamedPipeSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::platform;
using namespace ferrick::platform::testsupport;

namespace {

struct ToolRun {
    // Stays at -1 when the tool did not finish, which matches none of the exit codes the tests
    // expect.
    int exitCode = -1;
    QString out;
    QString err;
};

class OndrelDefaultsToolTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Uses dir, so it must be declared after it. The Ferrick folder does not exist at first: a
    // test that writes the file itself has to create it, while the others leave that to the tool.
    QString path = dir.filePath(QStringLiteral("Ferrick/app.ferrick.json"));

    void SetUp() override { ASSERT_TRUE(QFileInfo(defaultsToolPath()).isExecutable()) << defaultsToolPath().toStdString(); }

    // Passes the arguments exactly as given, so a test can leave out --file. Most tests go through
    // run(), which puts the temporary file's path in front.
    ToolRun runRaw(const QStringList &args) const
    {
        QProcess process;
        process.start(defaultsToolPath(), args);
        ToolRun run;
        // Catches a tool that failed to start, one still running after 30 s and one that crashed.
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            // Reaps the killed child before the QProcess object goes away.
            process.waitForFinished(5000);
            // ADD_FAILURE instead of a fatal assertion, because those cannot be used in a function
            // that returns a value.
            ADD_FAILURE() << "ondrel-defaults did not finish: " << args.join(' ').toStdString();
            return run;
        }
        run.exitCode = process.exitCode();
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    ToolRun run(const QStringList &args) const { return runRaw(QStringList{"--file", path} + args); }
};

struct WriteRow {
    std::string name;
    QStringList valueArgs;
    // Compared together with its type, so "-5" stored as a string differs from the number.
    QVariant stored;
    // The JSON text the tool prints, without the final newline.
    QString readOutput;
};

/// Test names and failure messages show the row's name.
void PrintTo(const WriteRow &row, std::ostream *out) { *out << row.name; }

class OndrelDefaultsToolWrite : public OndrelDefaultsToolTest, public ::testing::WithParamInterface<WriteRow>
{
};

TEST_P(OndrelDefaultsToolWrite, StoresTheTypedValueAndReadsItBackAsJson)
{
    const WriteRow &row = GetParam();
    const ToolRun write = run(QStringList{"write", "ferrick.test.key"} + row.valueArgs);
    ASSERT_EQ(write.exitCode, 0) << write.err.toStdString();

    // Reads the file through the store's own reader, so a matching mistake in the tool's write and
    // read commands cannot hide a wrongly stored value.
    const auto values = JsonDefaultsStore::readFile(path);
    ASSERT_TRUE(values.has_value());
    EXPECT_TRUE(DefaultsStore::isSameValue(values->value(QStringLiteral("ferrick.test.key")), row.stored))
        << values->value(QStringLiteral("ferrick.test.key")).typeName();

    const ToolRun read = run({"read", "ferrick.test.key"});
    EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_EQ(read.out.trimmed(), row.readOutput);
}

// "stringFlag" shows that a value starting with a dash is not taken for a flag. "intMax" is the
// largest qint64, which a double cannot hold exactly, so it proves integers do not pass through
// one. "data" accepts mixed-case hex and reads back in lower case; its QByteArray needs the
// explicit length 3 because the first byte is zero and would end a C string.
INSTANTIATE_TEST_SUITE_P(
    ValueTypes, OndrelDefaultsToolWrite,
    ::testing::Values(
        WriteRow{"plainString", {"hello world"}, QStringLiteral("hello world"), R"("hello world")"},
        WriteRow{"stringFlag", {"-string", "-5"}, QStringLiteral("-5"), R"("-5")"},
        WriteRow{"boolYes", {"-bool", "YES"}, true, "true"},
        WriteRow{"boolFalse", {"-bool", "false"}, false, "false"},
        WriteRow{"intNegative", {"-int", "-42"}, qint64(-42), "-42"},
        WriteRow{"intMax", {"-int", "9223372036854775807"}, qint64(9223372036854775807LL), "9223372036854775807"},
        WriteRow{"float", {"-float", "1.5"}, 1.5, "1.5"},
        WriteRow{"data", {"-data", "00fF10"}, QByteArray("\x00\xff\x10", 3), R"("00ff10")"},
        WriteRow{"array", {"-array", "a", "b c"}, QVariantList{QStringLiteral("a"), QStringLiteral("b c")},
                 "[\n    \"a\",\n    \"b c\"\n]"},
        WriteRow{"emptyArray", {"-array"}, QVariantList(), "[\n]"}),
    [](const ::testing::TestParamInfo<WriteRow> &info) { return info.param.name; });

TEST_F(OndrelDefaultsToolTest, ReadWithoutKeyPrintsEveryKeySorted)
{
    // Written in reverse order, so the sorted output cannot simply be the order of insertion.
    ASSERT_EQ(run({"write", "b", "-int", "2"}).exitCode, 0);
    ASSERT_EQ(run({"write", "a", "-bool", "NO"}).exitCode, 0);
    const ToolRun read = run({"read"});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    // Compared untrimmed, so the indentation and the final newline are part of the expected
    // output.
    EXPECT_EQ(read.out, QStringLiteral("{\n    \"a\": false,\n    \"b\": 2\n}\n"));
}

TEST_F(OndrelDefaultsToolTest, DeleteRemovesOnlyThatKey)
{
    ASSERT_EQ(run({"write", "a", "1"}).exitCode, 0);
    ASSERT_EQ(run({"write", "b", "2"}).exitCode, 0);
    const ToolRun deleted = run({"delete", "a"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err.toStdString();
    // Without a type flag the tool stores text, so the remaining value is the string "2" and not a
    // number.
    EXPECT_EQ(JsonDefaultsStore::readFile(path), (QVariantMap{{"b", QStringLiteral("2")}}));
}

struct BadUsageRow {
    std::string name;
    // Arguments after the --file pair, unless the list is empty or itself starts with "--"; then
    // it is the whole command line.
    QStringList args;
};

/// Test names and failure messages show the row's name.
void PrintTo(const BadUsageRow &row, std::ostream *out) { *out << row.name; }

class OndrelDefaultsToolBadUsage : public OndrelDefaultsToolTest, public ::testing::WithParamInterface<BadUsageRow>
{
};

TEST_P(OndrelDefaultsToolBadUsage, ExitsWithUsageAndChangesNothing)
{
    // Gives the file a known content, so a rejected command that still wrote something would be
    // noticed below.
    ASSERT_EQ(run({"write", "kept", "-int", "1"}).exitCode, 0);
    // The rows "noArguments" and "fileWithoutPath" must reach the tool bare, since adding --file
    // and a path would remove the very mistake they test. A row such as {"write", "kept"} becomes
    // --file, path, write, kept.
    const ToolRun bad = runRaw(GetParam().args.isEmpty() || GetParam().args.first().startsWith("--")
                                   ? GetParam().args
                                   : QStringList{"--file", path} + GetParam().args);
    // 64 is EX_USAGE from sysexits.h, kept apart from the 1 used for missing keys and unreadable
    // files.
    EXPECT_EQ(bad.exitCode, 64);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("usage: ondrel-defaults"))) << bad.err.toStdString();
    EXPECT_EQ(JsonDefaultsStore::readFile(path), (QVariantMap{{"kept", qint64(1)}}));
}

// The write rows aim at "kept", so a value accepted by mistake would replace the 1 stored there.
// "intOverflow" is one above the largest qint64, "intNotNumber" has a valid start with letters
// after it, and "dataOddDigits" ends in half a byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, OndrelDefaultsToolBadUsage,
    ::testing::Values(BadUsageRow{"noArguments", {}}, BadUsageRow{"fileWithoutPath", {"--file"}},
                      BadUsageRow{"unknownCommand", {"remove", "kept"}}, BadUsageRow{"writeWithoutValue", {"write", "kept"}},
                      BadUsageRow{"writeTwoValues", {"write", "kept", "a", "b"}},
                      BadUsageRow{"intNotNumber", {"write", "kept", "-int", "12abc"}},
                      BadUsageRow{"intOverflow", {"write", "kept", "-int", "9223372036854775808"}},
                      BadUsageRow{"boolWord", {"write", "kept", "-bool", "maybe"}},
                      BadUsageRow{"floatNotFinite", {"write", "kept", "-float", "inf"}},
                      BadUsageRow{"dataOddDigits", {"write", "kept", "-data", "abc"}},
                      BadUsageRow{"dataNotHex", {"write", "kept", "-data", "zz"}},
                      BadUsageRow{"unknownFlag", {"write", "kept", "-date", "2024"}},
                      BadUsageRow{"flagWithoutValue", {"write", "kept", "-int"}},
                      BadUsageRow{"readTwoKeys", {"read", "a", "b"}}, BadUsageRow{"deleteWithoutKey", {"delete"}}),
    [](const ::testing::TestParamInfo<BadUsageRow> &info) { return info.param.name; });

TEST_F(OndrelDefaultsToolTest, MissingKeysAndUnreadableFilesFailWithExitOne)
{
    // Makes the file exist, so the failures below come from the missing key and not from a missing
    // file.
    ASSERT_EQ(run({"write", "present", "x"}).exitCode, 0);
    for (const QStringList &args : {QStringList{"read", "absent"}, QStringList{"delete", "absent"}}) {
        const ToolRun failed = run(args);
        EXPECT_EQ(failed.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(failed.err.contains(QStringLiteral("\"absent\""))) << failed.err.toStdString();
    }

    // Reading a corrupt file reports it and leaves it in place.
    QFile file(path);
    // Truncate discards the valid content, leaving bytes that are not JSON.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{broken");
    file.close();
    const ToolRun read = run({"read"});
    EXPECT_EQ(read.exitCode, 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Byte for byte the same, so reading neither repaired nor replaced the file.
    EXPECT_EQ(file.readAll(), QByteArray("{broken"));
}

// ---- Entries this version cannot decode ----------------------------------------

struct UndecodableRow {
    std::string name;
    QByteArray entry; ///< the JSON value stored under "odd"
    QString reason;   ///< what `read odd` says
};

class OndrelDefaultsToolUndecodable : public OndrelDefaultsToolTest,
                                      public ::testing::WithParamInterface<UndecodableRow>
{
};

TEST_P(OndrelDefaultsToolUndecodable, ReadSaysWhyAndDeleteRemovesIt)
{
    // QFile does not create folders, and no earlier run of the tool has made this one.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written by hand to put a chosen entry beside a good one. Stored values are objects whose
    // single key names the type, as in {"int": 1}; the "Untagged" row gives {"kept": {"int": 1},
    // "odd": 5}.
    file.write(R"({"kept": {"int": 1}, "odd": )" + GetParam().entry + "}");
    file.close();

    const ToolRun read = run({"read", "odd"});
    EXPECT_EQ(read.exitCode, 1);
    // Passing both values to one arg() call substitutes them in a single pass, so a percent sign
    // in the path is not taken for a placeholder.
    EXPECT_TRUE(read.err.contains(QStringLiteral("\"odd\" in %1 cannot be read: %2").arg(path, GetParam().reason)))
        << read.err.toStdString();

    const ToolRun deleted = run({"delete", "odd"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Parsed as plain JSON, so the check does not depend on the store's decoder. "kept" must
    // survive the removal of its undecodable neighbour.
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().keys(), QStringList{"kept"});
}

// One row per way an entry can fail here: a tag that is not known, a known tag with a value of the
// wrong kind, and a bare value with no tag.
INSTANTIATE_TEST_SUITE_P(
    Entries, OndrelDefaultsToolUndecodable,
    ::testing::Values(UndecodableRow{"UnknownTag", R"({"date": "2024-01-01"})", "unknown tag \"date\""},
                      UndecodableRow{"MalformedValue", R"({"int": "seven"})", "malformed \"int\" value"},
                      UndecodableRow{"Untagged", "5", "not a tagged value"}),
    [](const ::testing::TestParamInfo<UndecodableRow> &info) { return info.param.name; });

TEST_F(OndrelDefaultsToolTest, NamedPipeAtTheFileFailsAtOnceAndIsLeftAlone)
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(makeNamedPipe(path));
    for (const QStringList &args : {QStringList{"read"}, QStringList{"write", "k", "v"}, QStringList{"delete", "k"}}) {
        // runRaw gives up (and fails the test) after 30 s when the tool blocks.
        const ToolRun failed = run(args);
        EXPECT_EQ(failed.exitCode, 1) << args.join(' ').toStdString() << ": " << failed.err.toStdString();
    }
    EXPECT_TRUE(QFileInfo(path).exists());
    // Tells the pipe from a regular file: a write that renamed a new file over it would pass the
    // check above and fail this one.
    EXPECT_FALSE(QFileInfo(path).isFile());
}

// ---- Another process's change reaches a running store ------------------------

TEST_F(OndrelDefaultsToolTest, WriteByTheToolReachesTheRunningStoreObserverForThatKeyOnly)
{
    JsonDefaultsStore store(path);
    store.setValue(QStringLiteral("mine"), QStringLiteral("kept"));
    // Puts "mine" on disk before the tool runs, so the tool's rewrite has to carry it along.
    ASSERT_TRUE(store.synchronize());
    int keyCalls = 0;
    int otherCalls = 0;
    const auto keySubscription = store.observe(QStringLiteral("ferrick.test.flag"), [&] { ++keyCalls; });
    const auto otherSubscription = store.observe(QStringLiteral("mine"), [&] { ++otherCalls; });

    ASSERT_EQ(run({"write", "ferrick.test.flag", "-bool", "YES"}).exitCode, 0);
    // The tool has already exited, but the store learns of the change later, so the test has to
    // wait for the callback.
    ASSERT_TRUE(waitUntil([&] { return keyCalls > 0; }));
    EXPECT_EQ(store.boolValue(QStringLiteral("ferrick.test.flag")), true);

    // The watch survives the rename of a new file over the old one.
    ASSERT_EQ(run({"write", "ferrick.test.flag", "-bool", "NO"}).exitCode, 0);
    // Waits on the value itself: keyCalls is already above zero from the first write, so the
    // earlier condition would be met at once.
    ASSERT_TRUE(waitUntil([&] { return store.boolValue(QStringLiteral("ferrick.test.flag")) == false; }));
    ASSERT_EQ(run({"delete", "ferrick.test.flag"}).exitCode, 0);
    ASSERT_TRUE(waitUntil([&] { return !store.contains(QStringLiteral("ferrick.test.flag")); }));

    // One call for each change: YES, NO and the deletion. A duplicate notification for one of them
    // would fail here.
    EXPECT_EQ(keyCalls, 3);
    // The file was replaced three times with "mine" in it, but its value stayed the same, so its
    // observer must stay silent.
    EXPECT_EQ(otherCalls, 0);
    EXPECT_EQ(store.stringValue(QStringLiteral("mine")), QStringLiteral("kept"));
    EXPECT_EQ(JsonDefaultsStore::readFile(path), (QVariantMap{{"mine", QStringLiteral("kept")}}));
}

} // namespace
