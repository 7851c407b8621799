/*
 * These tests check a shelf controller that holds a bounded list of items, newest first, beside
 * three switches kept in a defaults store. Each test gets a fresh store, a clock fixed at 1000 and
 * a controller limited to 50 items and 26214400 inline bytes. The tests drive it through its
 * public calls, then read back the items, the free slots and the change version. Adds, removals,
 * drag outcomes and bookmark refreshes are told apart by whether they move that version or the
 * count.
 */
#include "FerrickShelf/ShelfController.h"

#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

using namespace ferrick::shelf;

namespace {

class ShelfControllerTest : public testing::Test
{
protected:
    // Members are built in declaration order, so the store and the clock must stay above the
    // controller, which is given both.
    ferrick::platform::MemoryDefaultsStore defaults;
    double clock = 1000;
    ShelfController controller{[this] { return clock; }, 50, 26214400, defaults};

    QString firstText() const { return std::get<ShelfText>(controller.items().front().kind).text; }
};

TEST_F(ShelfControllerTest, KeepsTheNewestFiftyAndCountsOnlyTakenAdds)
{
    EXPECT_EQ(controller.freeSlots(), 50);
    for (int i = 0; i < 51; ++i)
        ASSERT_TRUE(controller.add(ShelfText{QString::number(i)}));
    EXPECT_EQ(controller.count(), 50);
    EXPECT_EQ(firstText(), QStringLiteral("50"));
    EXPECT_EQ(std::get<ShelfText>(controller.items().back().kind).text, QStringLiteral("1"));
    // The version counts adds that were taken, not items held: after 51 adds it is 51 while the
    // list stays at 50, the text "0" having dropped off the old end.
    EXPECT_EQ(controller.changeVersion(), 51);
    EXPECT_EQ(controller.freeSlots(), 0);

    controller.remove(controller.items().front().id);
    controller.clear();
    EXPECT_EQ(controller.count(), 0);
    // Neither removing one item nor clearing the rest moves the version, so it still reads 51 on
    // an empty shelf.
    EXPECT_EQ(controller.changeVersion(), 51);
}

TEST_F(ShelfControllerTest, RefusesAnItemOverTheInlineLimitWithoutCountingIt)
{
    int notified = 0;
    const auto subscription = controller.observeItems([&] { ++notified; });
    // Exactly 26214400 bytes still fits; the next add is one byte larger and is refused.
    EXPECT_TRUE(controller.add(ShelfImage{QByteArray(26214400, 'a'), QStringLiteral("png")}));
    EXPECT_FALSE(controller.add(ShelfImage{QByteArray(26214401, 'a'), QStringLiteral("png")}));
    EXPECT_EQ(controller.count(), 1);
    EXPECT_EQ(controller.changeVersion(), 1);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(controller.items().front().addedAt, 1000);
}

TEST_F(ShelfControllerTest, SettingsStartOffAndWriteOnlyRealChanges)
{
    EXPECT_FALSE(controller.removeAfterDragOut());
    EXPECT_FALSE(controller.putCopiedImages());
    EXPECT_FALSE(controller.hangsScreenshots());
    std::vector<bool> calls;
    controller.onHangsScreenshotsChange = [&](bool on) {
        calls.push_back(on);
        // The setting is stored before the callback runs.
        EXPECT_EQ(defaults.boolValue(ShelfController::hangScreenshotsKey()), on);
    };
    controller.setHangsScreenshots(false);
    // Setting a switch to the value it already has must not create its key, so a missing key still
    // reads as off.
    EXPECT_FALSE(defaults.contains(ShelfController::hangScreenshotsKey()));
    controller.setHangsScreenshots(true);
    controller.setHangsScreenshots(true);
    // The second call with true changes nothing, so the callback has run once in all.
    EXPECT_EQ(calls, std::vector<bool>{true});

    controller.setPutCopiedImages(true);
    // A second controller on the same store shows that the switches are read back from it and not
    // held only in the first one.
    ShelfController reopened{[] { return 0.0; }, 50, 26214400, defaults};
    EXPECT_TRUE(reopened.putCopiedImages());
    EXPECT_TRUE(reopened.hangsScreenshots());
    EXPECT_FALSE(reopened.removeAfterDragOut());
}

TEST_F(ShelfControllerTest, DragOutRemovesOnlyASuccessWithRemovalOn)
{
    controller.add(ShelfText{QStringLiteral("a")});
    const QUuid id = controller.items().front().id;
    // A successful drag keeps its item while removal is off, which is the default.
    controller.handleDragOutOutcome(id, true);
    EXPECT_EQ(controller.count(), 1);
    controller.setRemoveAfterDragOut(true);
    controller.handleDragOutOutcome(id, false);
    EXPECT_EQ(controller.count(), 1);
    controller.handleDragOutOutcome(id, true);
    EXPECT_EQ(controller.count(), 0);
}

TEST_F(ShelfControllerTest, BookmarkRefreshKeepsPlaceKindAndDate)
{
    controller.add(ShelfFile{QStringLiteral("/nowhere/a.txt")});
    controller.add(ShelfText{QStringLiteral("b")});
    const ShelfItem before = controller.items().back();
    EXPECT_FALSE(before.fileBookmark); // nothing there to bookmark
    controller.refreshBookmark(before.id, QByteArray("fresh"));
    // An id that is not on the shelf is ignored. The final version of 2 comes from the two adds
    // alone, so a refresh does not count as a change.
    controller.refreshBookmark(QUuid::createUuid(), QByteArray("other"));
    const ShelfItem after = controller.items().back();
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.kind, before.kind);
    EXPECT_EQ(after.addedAt, before.addedAt);
    EXPECT_EQ(after.fileBookmark, QByteArray("fresh"));
    EXPECT_EQ(controller.changeVersion(), 2);
}

} // namespace
