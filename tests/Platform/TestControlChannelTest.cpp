/*
 * Checks the channel through which a test drives the program: commands come in as notifications,
 * snapshots go out as files. The channel exists only if the caller allows it and an arming key is
 * set in the defaults, which a table of key values covers. Most tests use a fake notification
 * centre that delivers at once or on request; the last suite sends signals over a private D-Bus
 * instead. Snapshots are written in the background, so a test has to drain the writer before it
 * looks at the file. A further table sets TMPDIR to check where snapshots go by default.
 */
#include "Platform/TestControlChannel.h"
#include "Platform/SnapshotWriter.h"
#include "Platform/dbus/DBusDistributedNotificationCenter.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/FakeDistributedNotificationCenter.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include "EnvironmentGuard.h"
#include "PrivateSessionBus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace ferrick::platform;
using dbustest::PrivateSessionBus;
using ferrick::testsupport::EnvironmentGuard;

namespace {

const QString armingKey = QStringLiteral("FKTestDemoControl");
// The name for the feature "demo", which the tests pass to make(). One of them compares it with
// what the channel itself reports.
const QString commandName = QStringLiteral("app.ferrick.test.demo.command");

// One row: whether channels are allowed, what the arming key holds, and whether a channel must
// come out.
struct GateCase {
    const char *rowName;
    bool channelsAllowed;
    QVariant armingValue; // invalid: key absent
    bool expectChannel;
};
void PrintTo(const GateCase &row, std::ostream *out) { *out << row.rowName; }

class TestControlChannelGateTest : public ::testing::TestWithParam<GateCase>
{
};

TEST_P(TestControlChannelGateTest, ExistsOnlyWithTheBuildGateAndAnArmedKey)
{
    const GateCase &row = GetParam();
    MemoryDefaultsStore defaults;
    // An invalid value is not stored at all, so the row tests a key that is really absent.
    if (row.armingValue.isValid())
        defaults.setValue(armingKey, row.armingValue);
    FakeDistributedNotificationCenter center;
    int commands = 0;

    // The result is kept in a variable so that the channel is still alive when the command is
    // posted.
    const auto channel = TestControlChannel::make(QStringLiteral("demo"), row.channelsAllowed, defaults, armingKey,
                                                  center, [&](const NotificationUserInfo &) { ++commands; });
    center.post(commandName, {{QStringLiteral("cmd"), QStringLiteral("x")}});

    EXPECT_EQ(channel != nullptr, row.expectChannel);
    // Looked at besides the pointer, so that a refused channel that had subscribed all the same
    // would be caught.
    EXPECT_EQ(commands, row.expectChannel ? 1 : 0);
}

// The string rows show that text arms the channel unless it is empty, blank or a word for no in
// whatever case, such as False or NO. Numbers arm it when they are not zero. A byte array or a
// list does not, even if it holds "1" or true.
INSTANTIATE_TEST_SUITE_P(
    Arming, TestControlChannelGateTest,
    ::testing::Values(GateCase{"AllowedAndTrue", true, QVariant(true), true},
                      GateCase{"NotAllowedButArmed", false, QVariant(true), false},
                      GateCase{"AllowedKeyAbsent", true, QVariant(), false},
                      GateCase{"AllowedAndFalse", true, QVariant(false), false},
                      GateCase{"NonEmptyString", true, QVariant(QStringLiteral("microphone,calendar")), true},
                      GateCase{"EmptyString", true, QVariant(QString()), false},
                      GateCase{"BlankString", true, QVariant(QStringLiteral("  ")), false},
                      GateCase{"StringFalse", true, QVariant(QStringLiteral("False")), false},
                      GateCase{"StringNo", true, QVariant(QStringLiteral("NO")), false},
                      GateCase{"StringZero", true, QVariant(QStringLiteral("0")), false},
                      GateCase{"IntegerOne", true, QVariant(qint64(1)), true},
                      GateCase{"IntegerZero", true, QVariant(qint64(0)), false},
                      GateCase{"DoubleZero", true, QVariant(0.0), false},
                      GateCase{"Data", true, QVariant(QByteArray("1")), false},
                      GateCase{"Array", true, QVariant(QVariantList{true}), false}),
    [](const auto &info) { return std::string(info.param.rowName); });

class TestControlChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Arms the key for the tests of this fixture, so that a missing channel must have another
        // cause.
        defaults.setValue(armingKey, true);
    }
    // Makes an allowed channel whose commands land in the vector below and whose snapshot lies in
    // the test's own folder, whatever TMPDIR says.
    std::unique_ptr<TestControlChannel> make(const QString &feature = QStringLiteral("demo"))
    {
        return TestControlChannel::make(feature, true, defaults, armingKey, center,
                                        [this](const NotificationUserInfo &command) { commands.push_back(command); },
                                        dir.filePath(QStringLiteral("snapshot.json")));
    }

    QTemporaryDir dir;
    MemoryDefaultsStore defaults;
    FakeDistributedNotificationCenter center;
    std::vector<NotificationUserInfo> commands;
};

TEST_F(TestControlChannelTest, HandsItsOwnFeaturesCommandsToTheHandlerUntilStopped)
{
    const auto channel = make();
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->commandName(), commandName);
    EXPECT_TRUE(channel->isListening());

    const NotificationUserInfo paste{{QStringLiteral("cmd"), QStringLiteral("paste")}, {QStringLiteral("uuid"), QStringLiteral("A")}};
    center.post(commandName, paste);
    // Goes through the same centre under another feature's name. The count of one below shows that
    // the channel doesn't pick it up.
    center.post(QStringLiteral("app.ferrick.test.other.command"), {{QStringLiteral("cmd"), QStringLiteral("x")}});
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], paste);

    // Stops the channel while the object lives on, so the silence that follows comes from stop()
    // and not from destruction.
    channel->stop();
    center.post(commandName, paste);
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_FALSE(channel->isListening());
}

TEST_F(TestControlChannelTest, CommandArrivingAfterTheChannelIsGoneDoesNothing)
{
    // This centre holds a posted notification until deliverPending. That allows the order that
    // matters here: post, destroy the channel, then deliver. The handler must not run for a
    // channel that is gone.
    FakeDistributedNotificationCenter queued(FakeDistributedNotificationCenter::Delivery::Queued);
    auto channel = TestControlChannel::make(QStringLiteral("demo"), true, defaults, armingKey, queued,
                                            [this](const NotificationUserInfo &command) { commands.push_back(command); });
    ASSERT_TRUE(channel);
    queued.post(commandName, {{QStringLiteral("cmd"), QStringLiteral("x")}});
    channel.reset();
    queued.deliverPending();
    EXPECT_TRUE(commands.empty());
}

TEST_F(TestControlChannelTest, PayloadThatIsNotAStringMapIsIgnoredWithALogLine)
{
    const auto channel = make();
    // Installed after the channel is made, so that lines from its creation are not among the
    // records.
    CaptureLogSink::Installed log;

    center.postMalformed(commandName, QStringLiteral("the arguments are (si), not (sa{ss})"));

    EXPECT_TRUE(commands.empty());
    const auto records = log->records();
    // Subsystem, category and text have to match in one and the same record; three different lines
    // that each match one of them don't count.
    const bool logged = std::any_of(records.begin(), records.end(), [](const LogRecord &record) {
        return record.subsystem == QLatin1String("app.ferrick") && record.category == QLatin1String("testcontrol")
            && record.message.contains(QLatin1String("not a string map"));
    });
    EXPECT_TRUE(logged);
}

TEST_F(TestControlChannelTest, SnapshotGoesToTheFeaturesFileWithSortedKeys)
{
    const auto channel = make();
    // The keys are given out of order, and the empty string must appear in the file as "" instead
    // of being left out.
    channel->writeSnapshot({{QStringLiteral("uuid"), QString()}, {QStringLiteral("command"), QStringLiteral("armed")}});
    // writeSnapshot only queues the write, so the file can't be read until the queue has drained.
    ASSERT_TRUE(SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20)));

    QFile file(channel->snapshotPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(R"({"command":"armed","uuid":""})"));
}

/// TMPDIR for one row: unset, a literal value, or a real folder ("<dir>" in
/// `value` stands for a fresh temporary folder).
struct SnapshotFolderCase {
    const char *rowName;
    std::optional<QByteArray> value;
    /// "<dir>" stands for the canonical path of that folder.
    QString expectedFolder;
};
void PrintTo(const SnapshotFolderCase &row, std::ostream *out) { *out << row.rowName; }

class TestControlChannelFolderTest : public ::testing::TestWithParam<SnapshotFolderCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The temporary path may itself run through a link. The expectations use the resolved
        // path, while TMPDIR below gets the path as it is, so resolving it is part of the test.
        canonicalDir = QFileInfo(dir.path()).canonicalFilePath();
        const auto &value = GetParam().value;
        // Replaces the placeholder in a copy, since the row is const and replace() changes the
        // array in place. A row without a value passes nullopt, which stands for an unset
        // variable.
        environment.set("TMPDIR", value ? std::optional(QByteArray(*value).replace("<dir>", QFile::encodeName(dir.path())))
                                        : std::nullopt);
    }
    QString expectedFolder() const { return QString(GetParam().expectedFolder).replace(QStringLiteral("<dir>"), canonicalDir); }

    QTemporaryDir dir;
    QString canonicalDir;
    EnvironmentGuard environment;
};

TEST_P(TestControlChannelFolderTest, SnapshotsGoToTheTemporaryFolder)
{
    EXPECT_EQ(TestControlChannel::snapshotFolder(), expectedFolder());
    EXPECT_EQ(TestControlChannel::defaultSnapshotPath(QStringLiteral("launch-42")),
              expectedFolder() + QStringLiteral("/ferrick-test-launch-42.json"));
}

// An unset, empty or missing folder leads to /tmp. Trailing slashes are dropped, so that the file
// name is joined with exactly one.
INSTANTIATE_TEST_SUITE_P(
    Table, TestControlChannelFolderTest,
    ::testing::Values(SnapshotFolderCase{"Unset", std::nullopt, QStringLiteral("/tmp")},
                      SnapshotFolderCase{"Empty", QByteArray(""), QStringLiteral("/tmp")},
                      SnapshotFolderCase{"AFolder", QByteArray("<dir>"), QStringLiteral("<dir>")},
                      SnapshotFolderCase{"TrailingSlashes", QByteArray("<dir>//"), QStringLiteral("<dir>")},
                      SnapshotFolderCase{"MissingFolder", QByteArray("<dir>/missing"), QStringLiteral("/tmp")}),
    [](const auto &info) { return std::string(info.param.rowName); });

TEST_F(TestControlChannelTest, AChannelWithoutAPathWritesIntoTheTemporaryFolder)
{
    EnvironmentGuard environment;
    // Set before the channel is made, so the folder is the same whether it is looked up then or at
    // the time of writing. It also keeps the file inside the test's own folder.
    environment.set("TMPDIR", QFile::encodeName(dir.path()));
    // Leaves out the path argument, unlike the fixture's make(), so that the default path is used.
    const auto channel = TestControlChannel::make(QStringLiteral("demo"), true, defaults, armingKey, center,
                                                  [](const NotificationUserInfo &) {});
    ASSERT_TRUE(channel);
    channel->writeSnapshot({{QStringLiteral("command"), QStringLiteral("armed")}});
    ASSERT_TRUE(SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20)));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("ferrick-test-demo.json"))));
}

TEST_F(TestControlChannelTest, FeatureNamesThatCouldLeaveTheSnapshotFolderAreRefused)
{
    CaptureLogSink::Installed log;
    // The name becomes part of a file name, where a slash would lead to another folder. The rows
    // also cover an empty name, a capital letter, a dot and a leading hyphen.
    for (const QString &feature : {QStringLiteral("../etc/passwd"), QStringLiteral("a/b"), QStringLiteral(""),
                                   QStringLiteral("Demo"), QStringLiteral("demo.x"), QStringLiteral("-demo")}) {
        EXPECT_FALSE(make(feature)) << feature.toStdString();
    }
    // A hyphen inside the name is allowed, which shows that the refusals above are not caused by
    // the gate or the key.
    EXPECT_TRUE(make(QStringLiteral("auto-switch")));
    EXPECT_TRUE(log->contains(LogLevel::Error, QStringLiteral("not a valid feature name")));
}

// The same channel over the real D-Bus centre, fed by another program.
class TestControlChannelOverDBusTest : public ::testing::Test
{
protected:
    // One bus serves the whole suite, and it is taken down after the last test.
    static inline std::unique_ptr<PrivateSessionBus> bus;
    static void SetUpTestSuite() { bus = std::make_unique<PrivateSessionBus>(); }
    static void TearDownTestSuite() { bus.reset(); }
    void SetUp() override { ONDREL_REQUIRE_PRIVATE_BUS(bus); }
};

TEST_F(TestControlChannelOverDBusTest, MalformedSignalIsLoggedAndNeverReachesTheHandler)
{
    const QDBusConnection connection = bus->connect();
    DBusDistributedNotificationCenter center(connection);
    MemoryDefaultsStore defaults;
    defaults.setValue(armingKey, true);
    std::vector<NotificationUserInfo> commands;
    const auto channel = TestControlChannel::make(QStringLiteral("demo"), true, defaults, armingKey, center,
                                                  [&](const NotificationUserInfo &command) { commands.push_back(command); });
    ASSERT_TRUE(channel);
    // The subscription must have reached the bus before the other program sends. A D-Bus signal is
    // not kept for later listeners and would be lost.
    ASSERT_TRUE(dbustest::flush(connection));
    CaptureLogSink::Installed log;

    // Sends a number where a string map belongs. This goes first, so that the valid command after
    // it gives the test something to wait for.
    ASSERT_TRUE(bus->sendNotificationSignal({QStringLiteral("string:") + commandName, QStringLiteral("int32:3")}));
    ASSERT_TRUE(bus->sendNotificationSignal(
        {QStringLiteral("string:") + commandName, QStringLiteral("dict:string:string:cmd,paste")}));
    ASSERT_TRUE(dbustest::waitUntil([&] { return !commands.empty(); }));

    // Exactly one command, the valid one, shows that the malformed signal was not passed on, not
    // even as an empty map.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], (NotificationUserInfo{{QStringLiteral("cmd"), QStringLiteral("paste")}}));
    EXPECT_TRUE(log->contains(LogLevel::Notice, QStringLiteral("not a string map")));
}

} // namespace
