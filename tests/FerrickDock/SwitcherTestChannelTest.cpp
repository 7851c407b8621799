/*
 * Checks the switcher's JSON report, first as a pure conversion and then as a file on disk. The
 * channel attaches to a controller, writes once when started and again at each report the
 * controller publishes, numbering the writes from 1. The controller here has no windows and no
 * trust, so reconcile is enough to make it publish. Files are written in the background, so
 * reading has to wait for pending writes.
 */
#include "Platform/SnapshotWriter.h"
#include "FerrickDock/SwitcherTestChannel.h"
#include "FerrickDock/SwitcherWindowListing.h"
#include "FerrickDock/WindowSwitcherController.h"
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

TEST(SwitcherTestControlTest, SnapshotHasSortedKeysAndNullsForAbsentValues)
{
    SwitcherReport report;
    report.enabled = true;
    // The comparison is byte for byte, so it also fixes the compact form, the alphabetical keys in
    // the nested object, and null rather than a missing key for absent values.
    EXPECT_EQ(SwitcherTestControl::snapshotJSON(report, 48, 524288, 1, 2.5),
              QByteArray(R"({"binding":{"keyCode":48,"modifiers":524288},"committedWindowID":null,"enabled":true,)"
                         R"("items":[],"selectedIndex":null,"sequence":1,"shownCount":0,"tapInstalled":false,)"
                         R"("timestamp":2.5,"triggerToVisibleMs":null,"visible":false})"));
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so an id passed through a
    // plain int would come out wrong. The slash in the title must also survive the round trip.
    report.items = {{4000000000u, 12, QStringLiteral("a/b"), QStringLiteral("live"), true}};
    report.selectedIndex = 0;
    report.committedWindowID = 4000000000u;
    report.triggerToVisibleMs = 150;
    const QJsonObject object = QJsonDocument::fromJson(SwitcherTestControl::snapshotJSON(report, 48, 524288, 2, 3)).object();
    EXPECT_EQ(object["committedWindowID"].toInteger(), 4000000000LL);
    EXPECT_EQ(object["triggerToVisibleMs"].toInt(), 150);
    const QJsonObject item = object["items"].toArray().first().toObject();
    EXPECT_EQ(item.keys(), (QStringList{"onScreen", "pid", "thumbnailState", "title", "windowID"}));
    EXPECT_EQ(item["title"].toString(), QStringLiteral("a/b"));
}

class NoWindows final : public SwitcherWindowListing
{
public:
    std::vector<SwitcherWindow> windows() override { return {}; }
};

TEST(SwitcherTestChannelTest, WritesAtStartAndAtEveryPublication)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("switcher.json"));
    platform::MemoryDefaultsStore defaults;
    platform::ManualClock clock(10);
    platform::ManualMainQueue queue(clock);
    NoWindows source;
    WindowSwitcherController controller({defaults, [] { return false; }, nullptr, source, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, [] { return 0.0; }, queue, false});
    // Waiting first keeps a read from seeing the file of an earlier write, or none at all.
    const auto read = [&] {
        EXPECT_TRUE(ferrick::platform::SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20)));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    };
    {
        // The inner scope destroys the channel before the controller, which the last reconcile
        // depends on.
        SwitcherTestChannel channel(controller, 48, 524288, [&] { return clock.now(); }, path);
        channel.start();
        EXPECT_EQ(read()["sequence"].toInt(), 1);
        EXPECT_EQ(read()["timestamp"].toDouble(), 10);
        controller.reconcile();
        controller.reconcile(); // unchanged reports are written too
        // Start wrote 1 and the two reconciles wrote 2 and 3; reading the file does not advance
        // the number.
        EXPECT_EQ(read()["sequence"].toInt(), 3);
        EXPECT_EQ(read()["binding"].toObject()["modifiers"].toInt(), 524288);
    }
    controller.reconcile(); // the channel is gone: nothing is written, nothing breaks
    EXPECT_EQ(read()["sequence"].toInt(), 3);
}

} // namespace
} // namespace ferrick::dock
