/*
 * Checks how string messages become clipboard commands, and how a channel that receives them acts
 * on the model and reports back through a JSON snapshot file. The parameterised cases exercise
 * control::parse() alone. The fixture tests post messages to a fake notification center and then
 * look at the writer, the model and the snapshot. A channel comes into being only if it is both
 * allowed by the caller and armed in the defaults, so the fixture arms it before a test calls
 * make(). The failsafe is driven by a manual queue, while snapshots are written in the background
 * and must be waited for.
 */
#include "Platform/SnapshotWriter.h"
#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/ClipboardPanelModel.h"
#include "FerrickClipboard/ClipboardTestChannel.h"

#include "PanelTestSupport.h"

#include "Platform/TestControlChannel.h"
#include "Platform/fake/FakeDistributedNotificationCenter.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::clipboard;
using ferrick::clipboard::testsupport::RecordingPanelWriter;
namespace control = ferrick::clipboard::ClipboardTestControl;

namespace {

struct ParseCase {
    const char *name;
    QMap<QString, QString> userInfo;
    // Empty when the message has to be refused.
    std::optional<control::Command> command;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// failures instead of its raw bytes.
void PrintTo(const ParseCase &row, std::ostream *out)
{
    *out << row.name;
}

class ClipboardTestControlParseTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ClipboardTestControlParseTest, ReadsOnlyTheExactWireForm)
{
    EXPECT_EQ(control::parse(GetParam().userInfo), GetParam().command);
}

// Written in upper case while the Paste case sends lower case: the two match because QUuid
// compares values, not spelling.
const QUuid sampleId = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

// Unknown keys such as "extra" are ignored, but command names and values must match exactly:
// "Paste", "True" and "1" are all refused. The case names become part of the test names, so they
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, ClipboardTestControlParseTest,
    ::testing::Values(
        ParseCase{"Paste", {{"cmd", "paste"}, {"uuid", "6f9619ff-8b86-d011-b42d-00c04fc964ff"}}, control::Paste{sampleId}},
        ParseCase{"PasteWithoutUuid", {{"cmd", "paste"}}, std::nullopt},
        ParseCase{"PasteWithBadUuid", {{"cmd", "paste"}, {"uuid", "nope"}}, std::nullopt},
        ParseCase{"SuppressPayloadOn", {{"cmd", "suppressPayloadPaste"}, {"value", "true"}}, control::SuppressPayloadPaste{true}},
        ParseCase{"SuppressCaptureOff", {{"cmd", "suppressCapture"}, {"value", "false"}, {"extra", "x"}},
                  control::SuppressCapture{false}},
        ParseCase{"CapitalisedValue", {{"cmd", "suppressCapture"}, {"value", "True"}}, std::nullopt},
        ParseCase{"DigitValue", {{"cmd", "suppressCapture"}, {"value", "1"}}, std::nullopt},
        ParseCase{"UnknownCommand", {{"cmd", "Paste"}}, std::nullopt}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

class ClipboardTestChannelTest : public ::testing::Test
{
protected:
    ClipboardTestChannelTest()
    {
        defaults.setValue(control::defaultsKey(), true);
        item = ClipboardItem::text(QStringLiteral("hello"));
        store.insert(item, std::nullopt);
    }

    // Permission is fixed to true here, which leaves the defaults to decide whether a channel is
    // made. The clock function returns a constant that a double holds exactly, so the reported
    // timestamp can be compared with EXPECT_EQ.
    std::unique_ptr<ClipboardTestChannel> make()
    {
        return ClipboardTestChannel::make(true, defaults, center, model, nullptr, queue, [] { return 1000.5; },
                                          snapshotPath());
    }
    QString snapshotPath() const { return dir.filePath(QStringLiteral("snapshot.json")); }
    // Waits for the background writes first, since the file could otherwise still hold the
    // previous report. A file that cannot be read gives an empty object, whose missing keys read
    // as false or as an empty string.
    QJsonObject snapshot() const
    {
        (void)ferrick::platform::SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20));
        QFile file(snapshotPath());
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // Tests check the effect right after this call without advancing the queue, so a command has
    // to be handled before post() returns.
    void send(const QMap<QString, QString> &userInfo)
    {
        center.post(ferrick::platform::TestControlChannel::commandNotificationName(control::feature()), userInfo);
    }

    QTemporaryDir dir;
    ferrick::platform::ManualClock clock;
    // Declaration order matters from here on: the queue needs the clock, the store needs the
    // database, and the model needs the store and the writer.
    ferrick::platform::ManualMainQueue queue{clock};
    ferrick::platform::MemoryDefaultsStore defaults;
    ferrick::platform::FakeDistributedNotificationCenter center;
    std::shared_ptr<ClipboardDatabase> database = ClipboardDatabase::inMemoryForTesting();
    ClipboardHistoryStore store{database};
    RecordingPanelWriter writer;
    ClipboardPanelModel model{store, writer};
    ClipboardItem item;
};

TEST_F(ClipboardTestChannelTest, ExistsOnlyWhenAllowedAndArmed)
{
    // The constructor has already armed the defaults, so only the missing permission can prevent
    // this channel; the next check reverses the two conditions.
    EXPECT_EQ(ClipboardTestChannel::make(false, defaults, center, model, nullptr, queue), nullptr);
    defaults.setValue(control::defaultsKey(), false);
    EXPECT_EQ(make(), nullptr);
}

TEST_F(ClipboardTestChannelTest, PasteCopiesAListedItemWithoutAKeystrokeAndReports)
{
    const auto channel = make();
    ASSERT_NE(channel, nullptr);
    // Making the channel writes a first report before any command has arrived.
    EXPECT_EQ(snapshot().value(QStringLiteral("command")).toString(), QStringLiteral("armed"));
    send({{"cmd", "paste"}, {"uuid", item.id.toString(QUuid::WithoutBraces)}});
    EXPECT_EQ(writer.writes, std::vector<QString>{QStringLiteral("text:hello")});
    const QJsonObject outcome = snapshot();
    EXPECT_TRUE(outcome.value(QStringLiteral("found")).toBool());
    EXPECT_EQ(outcome.value(QStringLiteral("uuid")).toString(), uuidText(item.id));
    EXPECT_EQ(outcome.value(QStringLiteral("timestamp")).toDouble(), 1000.5);

    // An id that is not in the history is still reported, with found set to false, and the single
    // earlier write stays the only one.
    send({{"cmd", "paste"}, {"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)}});
    EXPECT_FALSE(snapshot().value(QStringLiteral("found")).toBool());
    EXPECT_EQ(writer.writes.size(), std::size_t(1));
}

TEST_F(ClipboardTestChannelTest, SuppressionsLiftThemselvesAfterTheFailsafe)
{
    const auto channel = make();
    send({{"cmd", "suppressPayloadPaste"}, {"value", "true"}});
    EXPECT_TRUE(model.isPayloadPasteSuppressed());
    queue.advance(200);
    send({{"cmd", "suppressPayloadPaste"}, {"value", "true"}}); // restarts the window
    // This is 499 s after the first command but 299 s after the second, so the suppression holds
    // only if the second restarted the countdown. Two more seconds make 301 s and lift it.
    queue.advance(299);
    EXPECT_TRUE(model.isPayloadPasteSuppressed());
    queue.advance(2);
    EXPECT_FALSE(model.isPayloadPasteSuppressed());
    EXPECT_FALSE(channel->isFailsafeArmed());
}

TEST_F(ClipboardTestChannelTest, CaptureSuppressionWithoutTheServiceChangesNothing)
{
    const auto channel = make();
    // The fixture passes a null pointer to make() where the capture service would go, so the state
    // stays false, yet the command is still named in the snapshot.
    send({{"cmd", "suppressCapture"}, {"value", "true"}});
    EXPECT_FALSE(channel->isCaptureSuppressed());
    EXPECT_FALSE(snapshot().value(QStringLiteral("captureSuppressed")).toBool());
    EXPECT_EQ(snapshot().value(QStringLiteral("command")).toString(), QStringLiteral("suppressCapture"));
}

TEST_F(ClipboardTestChannelTest, StoppingLiftsTheSuppressions)
{
    const auto channel = make();
    send({{"cmd", "suppressPayloadPaste"}, {"value", "true"}});
    channel->stop();
    EXPECT_FALSE(model.isPayloadPasteSuppressed());
    // The stopped channel object still exists here, so it is stop() itself that must end the
    // listening.
    send({{"cmd", "suppressPayloadPaste"}, {"value", "true"}});
    EXPECT_FALSE(model.isPayloadPasteSuppressed()) << "no command after stop";
}

} // namespace
