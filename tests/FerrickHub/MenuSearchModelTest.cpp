/*
 * Checks menu search above the reader: how entries are matched and ranked, how the model moves
 * between states, what the status lines and rows say, which application counts as in front, and
 * how a live context reads on another thread. The model tests swap its collaborators for closures
 * that store the callbacks, so a test decides when a read or press is answered, even too late. The
 * live tests use a real reader thread, and its results take effect only when the test runs the
 * ManualMainQueue.
 */
#include "FerrickHub/FrontmostAppTracker.h"
#include "FerrickHub/LiveMenuSearchContext.h"
#include "FerrickHub/MenuItemFindSource.h"
#include "FerrickHub/MenuReadWorker.h"
#include "FerrickHub/MenuSearchModel.h"
#include "FerrickHub/MenuSearchRowPresentation.h"

#include "Platform/fake/FakeEventMonitors.h"
#include "Platform/fake/FakeMenuAccessibility.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace ferrick::hub {
namespace {

using platform::FakeMenuNode;

// Builds an entry the way the reader would, with the title taken from the end of the path, so the
// path must not be empty.
MenuItemEntry entry(QStringList path, bool enabled = true, std::optional<QString> shortcut = std::nullopt)
{
    // Shared by all tests in the process, so every entry gets a token of its own but its value
    // depends on what ran before. No test may rely on the number.
    static int token = 0;
    // Copied out before the path is moved from in the next statement.
    const QString title = path.last();
    return MenuItemEntry{std::move(path), title, std::move(shortcut), enabled, platform::MenuAXNode{token++}};
}

// Drops the number in each pair, which is the entry's position in the list that was searched, and
// keeps the ranked order.
QStringList titles(const std::vector<std::pair<int, MenuItemEntry>> &matches)
{
    QStringList list;
    for (const auto &[index, e] : matches)
        list << e.title;
    return list;
}

// MARK: Matching

struct MatchRow {
    const char *name;
    const char *query;
    // Titles in ranked order, so a row checks the order as well as the matches.
    QStringList expected;
};

void PrintTo(const MatchRow &row, std::ostream *out)
{
    *out << row.name;
}

class MenuItemMatching : public ::testing::TestWithParam<MatchRow>
{
protected:
    // The order is part of the test, since matches of equal rank keep it. Usage holds "sa" in the
    // middle of its title, which sets title prefixes apart from other matches.
    const std::vector<MenuItemEntry> entries{
        entry({"File", "New Tab"}),  entry({"File", "Save"}),      entry({"File", "Save As…"}),
        entry({"Edit", "Café"}),     entry({"View", "Usage"}),     entry({"File", "Export", "PDF"}),
        entry({"Help", "ÉTÉ Notes"}),
    };
};

TEST_P(MenuItemMatching, FoldsTrimsAndRanksTitlePrefixesFirst)
{
    EXPECT_EQ(titles(MenuItemFindSource::matches(entries, QString::fromUtf8(GetParam().query))), GetParam().expected);
}

// For "sa", Save and Save As… start with the query and come first, and Usage only contains it.
// "file sa" matches no title alone but does match the path and title read together, as "export
// pdf" does from the middle of a path. A query of blanks is trimmed to nothing and gives no rows
// instead of all of them.
INSTANTIATE_TEST_SUITE_P(
    Queries, MenuItemMatching,
    ::testing::Values(MatchRow{"TrimmedQuery", "  Sav \n", {"Save", "Save As…"}},
                      MatchRow{"CaseFolded", "SAVE", {"Save", "Save As…"}},
                      MatchRow{"AccentsIgnored", "cafe", {"Café"}},
                      MatchRow{"AccentedQueryMatchesToo", "été", {"ÉTÉ Notes"}},
                      MatchRow{"PrefixesFirstThenMenuOrder", "sa", {"Save", "Save As…", "Usage"}},
                      MatchRow{"PathWithTheTitle", "file sa", {"Save", "Save As…"}},
                      MatchRow{"NestedPath", "export pdf", {"PDF"}},
                      MatchRow{"EmptyQueryShowsNothing", "   ", {}},
                      MatchRow{"NoMatch", "zebra", {}}),
    [](const ::testing::TestParamInfo<MatchRow> &info) { return std::string(info.param.name); });

TEST(MenuItemMatchingLimit, KeepsTheFirstFiftyAfterRanking)
{
    std::vector<MenuItemEntry> many;
    // These hold the query in mid-title and take positions 0 to 59. The entry added after them
    // starts with the query and sits at position 60, beyond the limit of 50.
    for (int i = 0; i < 60; ++i)
        many.push_back(entry({"Menu", QStringLiteral("Item a%1").arg(i)}));
    many.push_back(entry({"Menu", "a last but first"}));
    const auto found = MenuItemFindSource::matches(many, QStringLiteral("a"));
    ASSERT_EQ(found.size(), 50u);
    EXPECT_EQ(found.front().second.title, QStringLiteral("a last but first"));
    // The position in the list passed in, not the rank. Ranking before cutting is what saves this
    // entry; it takes one of the 50 places, which leaves 49 for "Item a0" to "Item a48".
    EXPECT_EQ(found.front().first, 60);
    EXPECT_EQ(found.back().second.title, QStringLiteral("Item a48"));
}

// MARK: The model over scripted collaborators

class MenuSearchModelTest : public ::testing::Test
{
protected:
    // A read the model has asked for and not yet been answered. The test answers by calling done,
    // at a moment of its choosing or never.
    struct PendingRead {
        AppIdentity app;
        std::function<void(MenuReadResult)> done;
        // The same object the model was given, so a test can see whether the model cancelled the
        // read.
        std::shared_ptr<MenuReadCancellation> cancellation;
    };
    struct PendingPress {
        MenuItemEntry entry;
        std::function<void(MenuPressOutcome)> done;
    };

    bool allowed = true;
    // Process id and start time. Both take part in the comparison, so a reused id counts as
    // another application.
    std::optional<AppIdentity> front = AppIdentity{42, 1000};
    std::vector<PendingRead> reads;
    std::vector<PendingPress> presses;
    int forgets = 0;
    int dismissals = 0;

    // Declared after the members above because its closures use them: they are built before the
    // model and destroyed after it.
    std::unique_ptr<MenuSearchModel> model = makeModel();

    std::unique_ptr<MenuSearchModel> makeModel()
    {
        // The closures look at the fixture's members when they are called, so a test can change
        // allowed or front between two calls to open and the model sees the new value.
        MenuSearchModel::Collaborators c;
        c.hasAccessibility = [this] { return allowed; };
        c.activeApp = [this] { return front; };
        c.read = [this](const AppIdentity &app, std::function<void(MenuReadResult)> done) {
            auto cancellation = std::make_shared<MenuReadCancellation>();
            reads.push_back({app, std::move(done), cancellation});
            return cancellation;
        };
        c.press = [this](const AppIdentity &, const MenuItemEntry &e, std::function<void(MenuPressOutcome)> done) {
            presses.push_back({e, std::move(done)});
        };
        c.forgetReads = [this] { ++forgets; };
        auto m = std::make_unique<MenuSearchModel>(std::move(c));
        m->setDismiss([this] { ++dismissals; });
        return m;
    }

    // "s" matches Save, Save As… and Select All but not Print, and "sa" matches the first two.
    // Print is the disabled one. Tests count rows on this basis.
    static MenuReadResult editorRead(bool truncated = false)
    {
        return MenuReadResult{{entry({"File", "Save"}, true, QStringLiteral("Ctrl+S")), entry({"File", "Save As…"}),
                               entry({"File", "Print"}, false), entry({"Edit", "Select All"})},
                              truncated,
                              {}};
    }

    // Delivers a result unless the model has cancelled that read. To play a delivery that arrives
    // after the cancel, call done directly. The ASSERT leaves this helper but not the test that
    // called it.
    void finishRead(std::size_t index, const MenuReadResult &result)
    {
        ASSERT_LT(index, reads.size());
        if (!reads[index].cancellation->isCancelled())
            reads[index].done(result);
    }

    // Works only when opening starts a new read. If none was ever started, the index wraps round
    // to the largest size_t and the check in finishRead fails.
    void openReady(const QString &query = QStringLiteral("s"))
    {
        model->open();
        finishRead(reads.size() - 1, editorRead());
        model->setQuery(query);
    }
};

// Access is checked before the front application, and the front application before reading: the
// first two openings stop early and leave reads empty. The model is reopened each time without
// being closed.
TEST_F(MenuSearchModelTest, OpeningGivesTheStatusOfAccessAndFrontApplication)
{
    allowed = false;
    model->open();
    EXPECT_EQ(model->status(), MenuSearchStatus::NeedsAccess);
    EXPECT_TRUE(model->isOpen());
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(forgets, 1) << "without access every kept read is dropped";

    allowed = true;
    front.reset();
    model->open();
    EXPECT_EQ(model->status(), MenuSearchStatus::NoApp);
    EXPECT_TRUE(reads.empty());

    front = AppIdentity{42, 1000};
    model->open();
    EXPECT_EQ(model->status(), MenuSearchStatus::Reading);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].app, (AppIdentity{42, 1000}));
    // The truncated flag of the result becomes the status, yet the entries that were read can
    // still be searched.
    finishRead(0, editorRead(true));
    EXPECT_EQ(model->status(), MenuSearchStatus::Truncated);
    EXPECT_TRUE(model->rows().empty()) << "an empty query shows no rows";
    model->setQuery(QStringLiteral("sa"));
    ASSERT_EQ(model->rows().size(), 2u);
    EXPECT_EQ(model->selectedIndex(), 0);
}

TEST_F(MenuSearchModelTest, AReadIsCachedPerProcessUntilReset)
{
    openReady();
    model->close();
    model->open();
    EXPECT_EQ(reads.size(), 1u) << "reopening on the same application reads nothing";
    EXPECT_EQ(model->status(), MenuSearchStatus::Ready);
    EXPECT_EQ(model->rows().size(), 3u) << "the query stays across close and open";

    // Only the start time differs from the application read before.
    front = AppIdentity{42, 2000}; // the pid now names a later process
    model->open();
    EXPECT_EQ(reads.size(), 2u) << "a reused pid is another application";

    model->reset();
    EXPECT_EQ(model->status(), MenuSearchStatus::Idle);
    EXPECT_TRUE(model->query().isEmpty());
    EXPECT_FALSE(model->isOpen());
    // The second read was never finished, so the reset has one still running to cancel.
    EXPECT_TRUE(reads[1].cancellation->isCancelled());
    // Back to the application that was read first: no result of it may have outlived the reset.
    front = AppIdentity{42, 1000};
    model->open();
    EXPECT_EQ(reads.size(), 3u) << "after a reset the menus are read again";
}

TEST_F(MenuSearchModelTest, ClosingWhileReadingDropsTheResultAndReopeningReadsAgain)
{
    model->open();
    model->close();
    EXPECT_TRUE(reads[0].cancellation->isCancelled());
    model->open();
    ASSERT_EQ(reads.size(), 2u);
    // Bypasses finishRead, which would hold the result back because the read is cancelled. The
    // model itself has to ignore it and keep waiting for the second read.
    reads[0].done(editorRead()); // a late delivery of the cancelled read
    EXPECT_EQ(model->status(), MenuSearchStatus::Reading);
    finishRead(1, editorRead());
    EXPECT_EQ(model->status(), MenuSearchStatus::Ready);
}

TEST_F(MenuSearchModelTest, SelectionStopsAtTheEnds)
{
    openReady(QStringLiteral("s")); // Save, Save As…, Select All, then Print (path) ... all contain s
    const int last = int(model->rows().size()) - 1;
    model->moveSelection(-1);
    EXPECT_EQ(model->selectedIndex(), 0);
    // With three rows, last is 2 and the loop makes five moves, three more than are needed to
    // reach the end. The selection neither wraps round nor leaves the range.
    for (int i = 0; i < last + 3; ++i)
        model->moveSelection(1);
    EXPECT_EQ(model->selectedIndex(), last);
}

TEST_F(MenuSearchModelTest, APressThatSucceedsClosesTheSearchAndTheHub)
{
    // The query leaves a single row, so the selected one is Save As….
    openReady(QStringLiteral("save as"));
    model->pressSelected();
    model->pressSelected(); // a second Return while the first press runs
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].entry.title, QStringLiteral("Save As…"));
    // The press is answered only now, so the second pressSelected came while the first was still
    // open and had to be dropped.
    presses[0].done(MenuPressOutcome::Pressed);
    EXPECT_FALSE(model->isOpen());
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(model->pressNotice(), std::nullopt);
}

TEST_F(MenuSearchModelTest, APressThatFailsKeepsTheSearchOpenWithANoticeUntilTyping)
{
    openReady(QStringLiteral("save"));
    model->pressSelected();
    ASSERT_EQ(presses.size(), 1u);
    // Any outcome but Pressed would do to keep the search open; this one has the notice checked
    // below. Typing then clears the notice, even though the shorter query still matches.
    presses[0].done(MenuPressOutcome::TitleChanged);
    EXPECT_TRUE(model->isOpen());
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(model->pressNotice(), QStringLiteral("Menu changed, try again"));
    model->setQuery(QStringLiteral("sav"));
    EXPECT_EQ(model->pressNotice(), std::nullopt);
}

TEST_F(MenuSearchModelTest, ADisabledRowIsNotPressedByClickOrKey)
{
    openReady(QStringLiteral("print"));
    ASSERT_EQ(model->rows().size(), 1u);
    // The two ways to press a row, by click and by key. Both must check the entry, and neither
    // leaves a notice.
    model->activateRow(0);
    model->pressSelected();
    EXPECT_TRUE(presses.empty());
    EXPECT_EQ(model->pressNotice(), std::nullopt);
}

TEST_F(MenuSearchModelTest, APressAnsweredAfterAResetIsIgnored)
{
    openReady(QStringLiteral("save"));
    model->pressSelected();
    model->reset();
    // The test still holds the callback after the reset. Acting on it would dismiss a hub that has
    // moved on.
    presses[0].done(MenuPressOutcome::Pressed);
    EXPECT_EQ(dismissals, 0);
}

TEST(MenuSearchStatusLines, FollowTheStatusQueryAndRows)
{
    using S = MenuSearchStatus;
    // The arguments are the status, whether there is a query, and the number of rows. "No menu
    // item matches" needs a finished read, a query and zero rows; without a query there is nothing
    // to report. For NoApp the status decides alone, even with three rows.
    EXPECT_EQ(MenuSearchStatusText::line(S::Idle, true, 0), std::nullopt);
    EXPECT_EQ(MenuSearchStatusText::line(S::Reading, false, 0), QStringLiteral("Reading menus…"));
    EXPECT_EQ(MenuSearchStatusText::line(S::NeedsAccess, false, 0),
              QStringLiteral("Menu search needs Accessibility access"));
    EXPECT_EQ(MenuSearchStatusText::line(S::NoApp, true, 3), QStringLiteral("No other app is in front to search"));
    EXPECT_EQ(MenuSearchStatusText::line(S::Ready, true, 0), QStringLiteral("No menu item matches"));
    EXPECT_EQ(MenuSearchStatusText::line(S::Ready, false, 0), std::nullopt);
    EXPECT_EQ(MenuSearchStatusText::line(S::Truncated, true, 2), QStringLiteral("Some menus were not fully read"));
    EXPECT_EQ(MenuSearchStatusText::line(S::Truncated, false, 0), std::nullopt);
    // After Ondrel turned the session's accessibility on, a program that
    // exposed no menus is told apart; one with menus, or any other state, is not.
    const QString restart = QStringLiteral("Accessibility is on now: restart programs opened before to search their menus");
    EXPECT_EQ(MenuSearchStatusText::restartLine(S::Ready, 0, true), restart);
    // This line and the three after it each change one argument of the case above, so each
    // condition is shown to be needed.
    EXPECT_EQ(MenuSearchStatusText::restartLine(S::Ready, 0, false), std::nullopt);
    EXPECT_EQ(MenuSearchStatusText::restartLine(S::Ready, 5, true), std::nullopt);
    EXPECT_EQ(MenuSearchStatusText::restartLine(S::Reading, 0, true), std::nullopt);
    EXPECT_EQ(MenuSearchStatusText::restartLine(S::NeedsAccess, 0, true), std::nullopt);
    EXPECT_EQ(MenuSearchStatusText::pressLine(MenuPressOutcome::Disabled, QStringLiteral("Print")),
              QStringLiteral("“Print” is unavailable"));
    EXPECT_EQ(MenuSearchStatusText::pressLine(MenuPressOutcome::Failed, QStringLiteral("Print")),
              QStringLiteral("Could not press “Print”"));
}

TEST(MenuSearchRowLook, ShowsPathShortcutAndUnavailability)
{
    // The second field says whether the row is enabled. The second argument of make says whether
    // it is selected, which is what turns the highlight on.
    const MenuSearchRow saveAs{QStringLiteral("Save As…"), true,
                               entry({"File", "Save As…"}, true, QStringLiteral("Ctrl+Shift+S"))};
    const MenuSearchRowPresentation p = MenuSearchRowPresentation::make(saveAs, true);
    EXPECT_EQ(p.pathText, QStringLiteral("File"));
    EXPECT_EQ(p.trailing, QStringLiteral("Ctrl+Shift+S"));
    EXPECT_EQ(p.accessibilityLabel, QStringLiteral("Save As…, File, Ctrl+Shift+S"));
    EXPECT_TRUE(p.showsHighlight);
    EXPECT_EQ(p.opacity, 1.0);

    const MenuSearchRow png{QStringLiteral("PNG"), false, entry({"File", "Export", "PNG"}, false)};
    const MenuSearchRowPresentation q = MenuSearchRowPresentation::make(png, false);
    // The path text leaves out the last element, the item's own title. In the spoken label the
    // title comes first, then the path, then the shortcut or, for a disabled row, "unavailable".
    EXPECT_EQ(q.pathText, QStringLiteral("File › Export"));
    EXPECT_EQ(q.opacity, 0.4);
    EXPECT_FALSE(q.isActionable);
    EXPECT_EQ(q.accessibilityLabel, QStringLiteral("PNG, File › Export, unavailable"));
}

// MARK: Whose menus

TEST(FrontmostAppTracker, KeepsTheLastOtherApplicationWithItsStartTime)
{
    platform::FakeFrontApplicationObserver observer;
    std::map<qint64, quint64> started{{10, 500}, {11, 600}};
    // The 99 is the tracker's own process id, whose activations it must ignore.
    FrontmostAppTracker tracker(observer, 99, [&](qint64 pid) -> std::optional<quint64> {
        const auto it = started.find(pid);
        // The explicit optional gives both branches a common type; nullopt and a plain number have
        // none.
        return it == started.end() ? std::nullopt : std::optional<quint64>(it->second);
    });
    EXPECT_EQ(tracker.activeApp(), std::nullopt);
    tracker.start();
    tracker.start();
    // Starting twice must not register twice.
    EXPECT_EQ(observer.observerCount(), 1u);
    observer.activate(10);
    observer.activate(99); // Ondrel's own panel
    observer.activate(-1); // a window that names no process
    EXPECT_EQ(tracker.activeApp(), (AppIdentity{10, 500}));
    observer.activate(11);
    EXPECT_EQ(tracker.activeApp(), (AppIdentity{11, 600}));
    tracker.stop();
    // No longer seen after stop, which keeps the last known application instead of clearing it.
    observer.activate(10);
    EXPECT_EQ(tracker.activeApp(), (AppIdentity{11, 600}));
}

TEST(FrontmostAppTracker, StartsWithTheApplicationAlreadyInFrontButNeverOndrel)
{
    // Gives a start time for every id, 99 included, so the tracker's own process must be left out
    // because of its id and not because a lookup failed.
    const auto startTime = [](qint64 pid) -> std::optional<quint64> { return quint64(pid) * 10; };
    platform::FakeFrontApplicationObserver observer;
    observer.setFrontApplication(10);
    FrontmostAppTracker tracker(observer, 99, startTime);
    // No activation is sent here: start has to ask the observer who is already in front.
    tracker.start();
    EXPECT_EQ(tracker.activeApp(), (AppIdentity{10, 100}));

    platform::FakeFrontApplicationObserver ondrelInFront;
    ondrelInFront.setFrontApplication(99);
    FrontmostAppTracker other(ondrelInFront, 99, startTime);
    other.start();
    EXPECT_EQ(other.activeApp(), std::nullopt);
    ondrelInFront.activate(12);
    EXPECT_EQ(other.activeApp(), (AppIdentity{12, 120}));
}

// MARK: The live context over a fake accessibility service

class LiveMenuSearchContextTest : public ::testing::Test
{
protected:
    platform::ManualClock clock;
    // Built on the clock, which is therefore declared first.
    platform::ManualMainQueue mainQueue{clock};
    platform::FakeMenuAccessibility accessibility;
    // Shared with the context through the accessibility fake, so a test can rename or enable items
    // after they were read, as a running program would.
    std::shared_ptr<platform::FakeMenuAXSource> editor = std::make_shared<platform::FakeMenuAXSource>(
        std::vector<FakeMenuNode>{FakeMenuNode::qtMenu(
            QStringLiteral("File"), {FakeMenuNode::item(QStringLiteral("Save"), QStringLiteral("<Control>s")),
                                     FakeMenuNode::item(QStringLiteral("Print"), {}, false)})});

    /// Runs the main queue until `condition` holds (results arrive from the reader's thread).
    bool waitFor(const std::function<bool()> &condition)
    {
        // Real time, because the reader's thread is real. The 30 seconds only bound a failure;
        // normally the loop ends as soon as the condition holds. The queue runs on the calling
        // thread, so callbacks and condition share it and need no lock.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            mainQueue.runPending();
            if (condition())
                return true;
            std::this_thread::yield();
        }
        return false;
    }
};

TEST_F(LiveMenuSearchContextTest, ReadsOffTheMainThreadAndPressesThroughTheSameSource)
{
    accessibility.setSource(42, editor);
    // Declared before the model, whose closures refer to it, and so destroyed after it.
    LiveMenuSearchContext context(accessibility, mainQueue);
    MenuSearchModel model({[] { return true; }, [] { return std::optional<AppIdentity>(AppIdentity{42, 7}); },
                           [&](const AppIdentity &app, std::function<void(MenuReadResult)> done) {
                               return context.read(app, std::move(done));
                           },
                           [&](const AppIdentity &app, const MenuItemEntry &e, std::function<void(MenuPressOutcome)> done) {
                               context.press(app, e, std::move(done));
                           },
                           [&] { context.forget(); }});
    int dismissed = 0;
    model.setDismiss([&] { ++dismissed; });

    model.open();
    ASSERT_TRUE(waitFor([&] { return model.status() == MenuSearchStatus::Ready; }));
    model.setQuery(QStringLiteral("print"));
    ASSERT_EQ(model.rows().size(), 1u);
    EXPECT_EQ(model.rows()[0].entry.path, (QStringList{"File", "Print"}));

    // The application enabled Print since the read, then renamed Save.
    editor->setEnabled(QStringLiteral("Print"), true);
    model.setQuery(QStringLiteral("save"));
    // The row still holds the title from the read, while the live node now has another. The press
    // compares the two and refuses, so nothing is pressed and the notice appears.
    editor->rename(QStringLiteral("Save"), QStringLiteral("Save Copy"));
    model.pressSelected();
    ASSERT_TRUE(waitFor([&] { return model.pressNotice().has_value(); }));
    EXPECT_EQ(*model.pressNotice(), QStringLiteral("Menu changed, try again"));
    EXPECT_TRUE(editor->pressed().isEmpty());

    editor->rename(QStringLiteral("Save Copy"), QStringLiteral("Save"));
    // The failed press left the search open with its row selected. The title matches again, so the
    // entry from the first read works without a new one.
    model.pressSelected();
    ASSERT_TRUE(waitFor([&] { return dismissed == 1; }));
    EXPECT_EQ(editor->pressed(), QStringList{QStringLiteral("Save")});
    EXPECT_FALSE(model.isOpen());
}

TEST_F(LiveMenuSearchContextTest, PressingWithoutAReadOfThatApplicationFails)
{
    LiveMenuSearchContext context(accessibility, mainQueue);
    std::optional<MenuPressOutcome> outcome;
    // No source is set for process 5 and nothing was read from it. The caller is still answered,
    // through the queue, instead of being left waiting.
    context.press(AppIdentity{5, 1}, entry({"File", "Save"}), [&](MenuPressOutcome o) { outcome = o; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, MenuPressOutcome::Failed);
}

TEST_F(LiveMenuSearchContextTest, DestroyingTheContextEndsACancelledReadAtItsNextNode)
{
    // A huge, slow menu: without the cancel check the walk would run on
    // through every node before the worker could be joined.
    std::vector<FakeMenuNode> items;
    for (int i = 0; i < 400; ++i)
        items.push_back(FakeMenuNode::item(QStringLiteral("Item %1").arg(i)));
    auto slow = std::make_shared<platform::FakeMenuAXSource>(
        std::vector<FakeMenuNode>{FakeMenuNode::qtMenu(QStringLiteral("Big"), std::move(items))});
    std::atomic<int> reads{0};
    // The worker may reach its third node before context.read has returned the cancellation. The
    // promise makes it wait there until the test has the object to hand over, so the cancel falls
    // on that node whichever thread is faster.
    std::promise<std::shared_ptr<MenuReadCancellation>> handedOut;
    std::shared_future<std::shared_ptr<MenuReadCancellation>> cancellation = handedOut.get_future().share();
    slow->setOnRead([&](const QString &, double) {
        // The counter is raised on the reader's thread and compared in one step, so the cancel
        // happens once.
        if (++reads == 3)
            cancellation.get()->cancel();
        return true;
    });
    accessibility.setSource(7, slow);
    {
        // The inner block ends the context's life before the checks. Its worker is joined by then,
        // so the count below is final.
        LiveMenuSearchContext context(accessibility, mainQueue);
        handedOut.set_value(
            context.read(AppIdentity{7, 1}, [](MenuReadResult) { ADD_FAILURE() << "a cancelled read delivered"; }));
    }
    // The third read is the one that cancels, and one more is allowed for. A walk that went on
    // would come to about 400.
    EXPECT_LE(reads.load(), 4);
    // Runs whatever was still queued, so a result posted before the context ended would reach the
    // callback and fail the test.
    mainQueue.runPending();
}

} // namespace
} // namespace ferrick::hub
