/*
 * Checks the path from a posted notification to the JSON snapshot on disk. A command's user info
 * is parsed, the channel passes the command to the controller, and the resulting state is written
 * to a file in the background. A hover writes its snapshot only when its listing and captures have
 * ended, and only if no newer command has come in between; a dismissal is written without waiting
 * for them. Parsing and JSON encoding are also tested alone, without a channel.
 */
#include "Platform/SnapshotWriter.h"
#include "FerrickDock/DockTestChannel.h"

#include "DockFakes.h"
#include "FerrickDock/DockPreviewController.h"
#include "Platform/fake/FakeDistributedNotificationCenter.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ferrick::dock {
namespace {

using platform::NotificationUserInfo;
using testsupport::window;

// One notification payload and the command it must give, with nullopt for a payload that must be
// rejected.
struct Parse {
    const char *name;
    NotificationUserInfo info;
    std::optional<DockTestControl::Command> command;
};

class DockTestControlParseTest : public ::testing::TestWithParam<Parse>
{
};

// Names and values are matched with their case, so "Dismiss" and "TRUE" are rejected, as is a
// hover without a usable bundle id.
TEST_P(DockTestControlParseTest, ParsesExactlyTheThreeCommands)
{
    EXPECT_EQ(DockTestControl::parse(GetParam().info), GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DockTestControlParseTest,
    ::testing::Values(
        Parse{"hover", {{"cmd", "hover"}, {"bundleID", "org.example.App"}}, DockTestControl::Hover{"org.example.App"}},
        Parse{"hoverWithoutID", {{"cmd", "hover"}}, std::nullopt},
        Parse{"hoverEmptyID", {{"cmd", "hover"}, {"bundleID", ""}}, std::nullopt},
        Parse{"suppressTrue", {{"cmd", "suppressPhantomFilter"}, {"value", "true"}},
              DockTestControl::SuppressPhantomFilter{true}},
        Parse{"suppressFalse", {{"cmd", "suppressPhantomFilter"}, {"value", "false"}},
              DockTestControl::SuppressPhantomFilter{false}},
        Parse{"suppressCapitals", {{"cmd", "suppressPhantomFilter"}, {"value", "TRUE"}}, std::nullopt},
        Parse{"dismiss", {{"cmd", "dismiss"}}, DockTestControl::Dismiss{}},
        Parse{"unknown", {{"cmd", "Dismiss"}}, std::nullopt}, Parse{"empty", {}, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Text that is not valid JSON gives an empty object, whose fields then read as 0, false or an
// empty string.
QJsonObject parsed(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

TEST(DockTestControlSnapshotTest, CountsOnlyThumbnailsOfListedWindowsAndRoundsSizes)
{
    // The sizes lie on either side of the rounding point: 99.5 becomes 100 and 40.4 becomes 40.
    DockWindow wide = window(5, 99.5, 40.4, std::nullopt);
    const QByteArray json = DockTestControl::snapshotJSON(QStringLiteral("org.example.App"), {wide, window(6, 50, 50)},
                                                          {5, 99}, true, false, true, 12.5);
    // This compares the raw bytes, because the order of the keys can no longer be seen once the
    // text is parsed.
    EXPECT_TRUE(json.startsWith("{\"bundleID\":\"org.example.App\",\"hasAccessibility\":true"));
    const QJsonObject object = parsed(json);
    EXPECT_EQ(object["previewCount"].toInt(), 2);
    // Thumbnails exist for 5 and 99, but 99 is not among the listed windows, so one is counted.
    EXPECT_EQ(object["thumbnailCount"].toInt(), 1);
    const QJsonObject first = object["previews"].toArray()[0].toObject();
    EXPECT_EQ(first["width"].toInt(), 100);
    EXPECT_EQ(first["height"].toInt(), 40);
    EXPECT_EQ(first["title"].toString(), QString());
    EXPECT_TRUE(first["thumbnail"].toBool());

    const QJsonObject empty = parsed(DockTestControl::snapshotJSON(std::nullopt, {}, {}, false, false, false, 1));
    EXPECT_EQ(empty["bundleID"].toString(), QString());
    EXPECT_EQ(empty["previewCount"].toInt(), 0);
    EXPECT_TRUE(empty["previews"].toArray().isEmpty());
    // JSON has no way to write NaN, so the whole snapshot is replaced by a fixed error object.
    EXPECT_EQ(DockTestControl::snapshotJSON(std::nullopt, {}, {}, false, false, false, std::nan("")),
              QByteArray("{\"error\":\"snapshot could not be encoded\"}"));
}

/// A live channel over a controller and a capturer answered by hand.
class DockTestChannelTest : public ::testing::Test
{
protected:
    // The defaults key and the path must be set before the start. Starting also writes a first
    // snapshot, stamped 100, which the tests use as their baseline.
    void SetUp() override
    {
        defaults.setValue(DockTestControl::defaultsKey, true);
        path = dir.filePath(QStringLiteral("dock.json"));
        ASSERT_TRUE(channel.start(true, defaults, center, path));
    }
    QJsonObject snapshot() const
    {
        // Snapshots are written in the background, so the file may still be out of date until
        // those writes finish. A file that cannot be opened gives an empty object.
        EXPECT_TRUE(platform::SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20)));
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? parsed(file.readAll()) : QJsonObject();
    }
    void send(const NotificationUserInfo &info) { center.post(DockTestControl::commandNotification, info); }

    QTemporaryDir dir;
    QString path;
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    MainQueueHoverDelayScheduling delay{queue};
    MainQueueHoverDelayScheduling deadlines{queue};
    platform::MemoryDefaultsStore defaults;
    testsupport::FakeHoverObserver observer;
    testsupport::ManualCapturer capturer;
    DockPreviewController controller{DockPreviewController::Collaborators{
        observer, capturer, DockPreviewPolicy{}, 320, defaults, delay, deadlines, 2.0, false, true, true}};
    platform::FakeDistributedNotificationCenter center;
    double now = 100;
    // The channel comes last because it works on the controller above, so it is destroyed first.
    // Its clock reads the member at each call, which lets a test choose the next timestamp.
    DockTestChannel channel{controller, [this] { return now; }};
};

TEST_F(DockTestChannelTest, HoverSnapshotComesWhenTheRunEndsAndOnlyForTheNewestCommand)
{
    EXPECT_EQ(snapshot()["timestamp"].toDouble(), 100);
    now = 101;
    send({{"cmd", "hover"}, {"bundleID", "org.example.App"}});
    now = 102;
    send({{"cmd", "hover"}, {"bundleID", "org.example.Other"}});
    // This answers the first hover, which the second has superseded, so it must lead to no
    // snapshot.
    capturer.list({window(1, 100, 100)});
    capturer.list({window(2, 100, 100, QStringLiteral("B"), true, QStringLiteral("org.example.Other"))});
    EXPECT_EQ(snapshot()["timestamp"].toDouble(), 100); // still capturing
    now = 103;
    capturer.capture(Qt::red);
    const QJsonObject done = snapshot();
    EXPECT_EQ(done["bundleID"].toString(), QStringLiteral("org.example.Other"));
    EXPECT_EQ(done["thumbnailCount"].toInt(), 1);
    // The stamp is the time at which the run ended, 103, and not 102, when the command was sent.
    EXPECT_EQ(done["timestamp"].toDouble(), 103);
}

TEST_F(DockTestChannelTest, DismissAfterHoverWinsAndFilterSwitchIsReported)
{
    send({{"cmd", "hover"}, {"bundleID", "org.example.App"}});
    now = 150;
    send({{"cmd", "dismiss"}});
    EXPECT_EQ(snapshot()["timestamp"].toDouble(), 150);
    EXPECT_EQ(snapshot()["bundleID"].toString(), QString());
    now = 160;
    // The dismissed hover's listing arrives late. Had it still written a snapshot, the stamp would
    // be 160.
    capturer.list({window(1, 100, 100)});
    EXPECT_EQ(snapshot()["timestamp"].toDouble(), 150);

    send({{"cmd", "suppressPhantomFilter"}, {"value", "true"}});
    EXPECT_TRUE(snapshot()["phantomFilterSuppressed"].toBool());
    // A payload that does not parse must leave the generation as it was; only real commands may
    // advance it.
    const std::uint64_t before = channel.commandGeneration();
    send({{"cmd", "nonsense"}});
    EXPECT_EQ(channel.commandGeneration(), before);
}

} // namespace
} // namespace ferrick::dock
