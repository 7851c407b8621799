/*
 * Runs FocusedObjectSearch over small hand-built object trees, with time that moves only when a
 * test advances the queue. A test fills `tree.objects` with paths, state bits and children, starts
 * the search at `/desktop` and compares the collected answers with one expected entry: a path, or
 * std::nullopt when nothing qualifies. The fixture's `search()` covers trees that answer at once;
 * the tests of slow answers and early destruction drive the queue themselves. The parameterised
 * cases at the end each remove one condition for success and expect the search still to finish
 * with a single empty answer.
 */
#include "Platform/FocusedObjectSearch.h"

#include "Platform/fake/FakeAccessibleTreeReader.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

using namespace ferrick::platform;

namespace {

using Object = FakeAccessibleTreeReader::Object;
constexpr quint64 active = FocusedObjectSearch::stateActive;
constexpr quint64 focused = FocusedObjectSearch::stateFocused;

class FocusedObjectSearchTest : public ::testing::Test
{
protected:
    // Tests hang their own trees below these two paths. Most add only `/editor`, so `/player` is
    // then a child with no entry of its own, and the search has to end despite it.
    FocusedObjectSearchTest()
    {
        tree.objects[QStringLiteral("/desktop")] = {0, {QStringLiteral("/editor"), QStringLiteral("/player")}};
    }

    /// Runs a search to its end; the answers it gave (one, if all is well).
    std::vector<std::optional<QString>> search(FocusedObjectSearch::Limits limits = {})
    {
        // A list rather than one optional: an empty list means the callback never ran, a list
        // holding std::nullopt means it reported nothing found, and two entries expose a repeated
        // answer.
        std::vector<std::optional<QString>> answers;
        FocusedObjectSearch search(tree, queue, limits, [&](std::optional<AccessibleObjectRef> found) {
            answers.push_back(found ? std::optional(found->path) : std::nullopt);
        });
        search.start(FakeAccessibleTreeReader::ref(QStringLiteral("/desktop")));
        // Every answer of these trees comes at once: the search ends before its ceiling.
        queue.runPending();
        EXPECT_TRUE(search.isFinished());
        // Goes one second past the ceiling, so a timeout still pending after the search finished
        // would add a second answer and fail the caller's comparison.
        queue.advance(limits.ceilingSeconds + 1);
        return answers;
    }

    /// A window at `windowPath` whose focused object lies `depth` levels below it.
    void addChain(const QString &windowPath, quint64 windowState, int depth, double answerSeconds = 0)
    {
        QString parent = windowPath;
        tree.objects[parent] = {windowState, {}, true, answerSeconds};
        // Links each object to the next and marks only the last as focused. With `/w` and depth 2
        // this gives `/w` -> `/w/1` -> `/w/2`: the paths stay flat, and only the children lists
        // carry the nesting. A depth of 0 leaves the window alone, with nothing focused.
        for (int level = 1; level <= depth; ++level) {
            const QString child = windowPath + QStringLiteral("/%1").arg(level);
            tree.objects[parent].children = {child};
            tree.objects[child] = {level == depth ? focused : 0, {}, true, answerSeconds};
            parent = child;
        }
    }

    // Declaration order matters: the queue is built on the clock and the tree on the queue, so
    // each must be constructed before, and destroyed after, the one that refers to it.
    ManualClock clock;
    ManualMainQueue queue{clock};
    FakeAccessibleTreeReader tree{queue};
};

TEST_F(FocusedObjectSearchTest, FindsTheFocusedFieldOfTheActiveWindowOnly)
{
    // The player's inactive window still marks its last focused button.
    tree.objects[QStringLiteral("/player")] = {0, {QStringLiteral("/player/window")}};
    tree.objects[QStringLiteral("/player/window")] = {0, {QStringLiteral("/player/button")}};
    tree.objects[QStringLiteral("/player/button")] = {focused};
    // The inactive window is listed first, so the search has to go on to the second one. The
    // focused object is likewise the last child of the last branch, behind the toolbar and the
    // name field.
    tree.objects[QStringLiteral("/editor")] = {0, {QStringLiteral("/editor/about"), QStringLiteral("/editor/main")}};
    tree.objects[QStringLiteral("/editor/about")] = {0};
    tree.objects[QStringLiteral("/editor/main")] = {active, {QStringLiteral("/editor/toolbar"), QStringLiteral("/editor/form")}};
    tree.objects[QStringLiteral("/editor/toolbar")] = {0, {QStringLiteral("/editor/toolbar/bold")}};
    tree.objects[QStringLiteral("/editor/toolbar/bold")] = {0};
    tree.objects[QStringLiteral("/editor/form")] = {0, {QStringLiteral("/editor/form/name"), QStringLiteral("/editor/form/body")}};
    tree.objects[QStringLiteral("/editor/form/name")] = {0};
    tree.objects[QStringLiteral("/editor/form/body")] = {focused};

    EXPECT_EQ(search(), std::vector<std::optional<QString>>{QStringLiteral("/editor/form/body")});
}

TEST_F(FocusedObjectSearchTest, SlowApplicationsEndTheSearchAtTheCeilingOnce)
{
    // Each answer inside its own deadline, but the chain takes longer than the whole search may.
    tree.objects[QStringLiteral("/editor")] = {0, {QStringLiteral("/w")}, true, 0.4};
    // A child's path is known only from its parent's answer, so the delays add up: `/editor`, `/w`
    // and six levels at 0.4 s each need at least 3.2 s, well over the 2 s ceiling set below.
    addChain(QStringLiteral("/w"), active, 6, 0.4);

    FocusedObjectSearch::Limits limits;
    limits.ceilingSeconds = 2.0;
    std::vector<std::optional<QString>> answers;
    FocusedObjectSearch search(tree, queue, limits, [&](std::optional<AccessibleObjectRef> found) {
        answers.push_back(found ? std::optional(found->path) : std::nullopt);
    });
    search.start(FakeAccessibleTreeReader::ref(QStringLiteral("/desktop")));
    // Stops just short of the ceiling, then steps onto it: no answer at 1.9 s, the empty one at
    // 2.0 s. The ten further seconds give the remaining replies time to come in.
    queue.advance(1.9);
    EXPECT_TRUE(answers.empty());
    queue.advance(0.1);
    EXPECT_EQ(answers, std::vector<std::optional<QString>>{std::nullopt});
    queue.advance(10);
    EXPECT_EQ(answers.size(), 1u) << "late answers change nothing";
}

TEST_F(FocusedObjectSearchTest, ASearchDestroyedEarlyNeverAnswers)
{
    tree.objects[QStringLiteral("/editor")] = {0, {QStringLiteral("/w")}};
    addChain(QStringLiteral("/w"), active, 2);
    bool answered = false;
    {
        // The inner scope destroys the search while replies are still queued. `answered` and the
        // queue outlive it, so advancing the queue afterwards shows whether a leftover reply still
        // reaches the callback.
        FocusedObjectSearch search(tree, queue, {}, [&](auto) { answered = true; });
        search.start(FakeAccessibleTreeReader::ref(QStringLiteral("/desktop")));
        // The answers are queued, not yet delivered.
        EXPECT_GT(queue.pendingCount(), 1);
    }
    queue.advance(5);
    EXPECT_FALSE(answered);
}

// One tree without a reachable answer. `name` becomes part of the test's name, so it must be
// unique and use only letters and digits; `build` adds to the desktop the fixture has already set
// up.
struct Unfound {
    const char *name;
    std::function<void(FakeAccessibleTreeReader &)> build;
    FocusedObjectSearch::Limits limits;
};

// Uses WithParamInterface instead of TestWithParam because the fixture already derives from
// ::testing::Test, and a second Test base would make the class ambiguous.
class FocusedObjectSearchUnfound : public FocusedObjectSearchTest, public ::testing::WithParamInterface<Unfound>
{
};

TEST_P(FocusedObjectSearchUnfound, EndsWithNothingOnceEverythingInBoundsWasRead)
{
    GetParam().build(tree);
    EXPECT_EQ(search(GetParam().limits), std::vector<std::optional<QString>>{std::nullopt});
    // With a budget of 10 objects this allows 21 reads. Reading the whole wide tree twice would
    // take more than 40, so ignoring the budget shows up here even if the answer is right.
    EXPECT_LE(tree.reads, 2 * GetParam().limits.maxObjects + 1) << "every object is read at most twice";
}

// Sets only the two size limits; the ceiling keeps its default.
FocusedObjectSearch::Limits limited(int depth, int objects)
{
    FocusedObjectSearch::Limits limits;
    limits.maxDepth = depth;
    limits.maxObjects = objects;
    return limits;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FocusedObjectSearchUnfound,
    ::testing::Values(
        Unfound{"NoWindowIsActive",
                [](FakeAccessibleTreeReader &tree) {
                    // The limits are wide and the field is focused, so the missing active bit on
                    // `/w` is the only reason to find nothing.
                    tree.objects[QStringLiteral("/editor")] = {0, {QStringLiteral("/w")}};
                    tree.objects[QStringLiteral("/w")] = {0, {QStringLiteral("/w/field")}};
                    tree.objects[QStringLiteral("/w/field")] = {focused};
                },
                limited(12, 500)},
        Unfound{"DeeperThanTheDepthLimit",
                [](FakeAccessibleTreeReader &tree) {
                    tree.objects[QStringLiteral("/editor")] = {0, {QStringLiteral("/w")}};
                    // Here the paths do nest: the focused object is `/w/c/c/c/c`, four levels
                    // below the window, against a depth limit of 3.
                    QString parent = QStringLiteral("/w");
                    tree.objects[parent] = {active};
                    for (int level = 1; level <= 4; ++level) {
                        const QString child = parent + QStringLiteral("/c");
                        tree.objects[parent].children = {child};
                        tree.objects[child] = {level == 4 ? focused : 0};
                        parent = child;
                    }
                },
                limited(3, 500)},
        Unfound{"PastTheObjectBudget",
                [](FakeAccessibleTreeReader &tree) {
                    tree.objects[QStringLiteral("/editor")] = {0, {QStringLiteral("/w")}};
                    tree.objects[QStringLiteral("/w")] = {active};
                    // The focused object is the last of 20 siblings, so 19 others stand before it
                    // and a budget of 10 runs out first.
                    for (int i = 0; i < 20; ++i) {
                        const QString child = QStringLiteral("/w/%1").arg(i);
                        tree.objects[QStringLiteral("/w")].children.append(child);
                        tree.objects[child] = {i == 19 ? focused : 0};
                    }
                },
                limited(12, 10)},
        Unfound{"ATreeThatLoopsBackOnItself",
                [](FakeAccessibleTreeReader &tree) {
                    // `/w/b` points back to both of its ancestors, and nothing is focused. Limits
                    // of 1000 keep the small bounds of the other cases from ending the walk early.
                    tree.objects[QStringLiteral("/editor")] = {0, {QStringLiteral("/w")}};
                    tree.objects[QStringLiteral("/w")] = {active, {QStringLiteral("/w/a")}};
                    tree.objects[QStringLiteral("/w/a")] = {0, {QStringLiteral("/w/b")}};
                    tree.objects[QStringLiteral("/w/b")] = {0, {QStringLiteral("/w"), QStringLiteral("/w/a")}};
                },
                limited(1000, 1000)},
        Unfound{"UnreadableStates",
                [](FakeAccessibleTreeReader &tree) {
                    tree.objects[QStringLiteral("/editor")] = {0, {QStringLiteral("/w")}};
                    tree.objects[QStringLiteral("/w")] = {active, {QStringLiteral("/w/field")}};
                    // Same shape as a chain of depth 1, except that the flag `addChain` sets to
                    // true is false here; the focused bit must then not count.
                    tree.objects[QStringLiteral("/w/field")] = {focused, {}, false};
                },
                limited(12, 500)}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
