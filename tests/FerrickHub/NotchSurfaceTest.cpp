/*
 * Drives a notch surface through its hidden, compact and expanded states and checks what reaches
 * the panel, the view, the callbacks and the log. Presenting content makes it compact, a
 * transition with a provider set expands it, and dismissing the last content hides it and releases
 * the window, so a test presents content before it touches the panel. The callbacks mostly just
 * count: the surface reports a click, a dismissal or a hover, and the test makes the transition
 * itself. Delays pass by advancing the manual queue.
 */
#include "NotchSurfaceFixture.h"

#include "FerrickHub/CompactDropOverlay.h"
#include "FerrickHub/FullScreenVisibilitySettings.h"
#include "FerrickHub/HubExpansionController.h"
#include "FerrickHub/HubOpenSettings.h"
#include "FerrickHub/HubView.h"

#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/DesignScope.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>

namespace ferrick::hub::testsupport {

using core::HubPresentationState;
using platform::LogLevel;

namespace {
// Expected frames on the 1512 by 982 main display, each centred on x = 756 and ending at y = 982.
// For the expanded one, half the width is 756, so x = (1512 - 756) / 2 = 378, and y = 982 - 440 =
// 542.
const core::Rect notchFrame{{654, 950}, {204, 32}};
const core::Rect glanceFrame{{576, 924}, {360, 58}};
const core::Rect expandedFrame{{378, 542}, {756, 440}};
const QStringList fileDrag{QStringLiteral("text/uri-list")};
} // namespace

class NotchSurfaceTest : public NotchSurfaceFixture
{
};

// The bounds come from the screen alone, so they can be read while hidden, and reading them must
// not create a window.
TEST_F(NotchSurfaceTest, BuildsNoWindowUntilContentIsPresented)
{
    EXPECT_EQ(surface().presentationState(), HubPresentationState::Hidden);
    EXPECT_EQ(surface().mountedDisplayID(), 1u);
    EXPECT_EQ(surface().compactBounds(), notchFrame);
    EXPECT_EQ(surface().expandedBounds(), expandedFrame);
    EXPECT_EQ(panels.createdCount, 0);
}

TEST_F(NotchSurfaceTest, PresentShowsTheCompactPanelOverTheNotch)
{
    surface().present(content(QStringLiteral("Copied")));

    EXPECT_EQ(surface().presentationState(), HubPresentationState::Compact);
    ASSERT_NE(panel(), nullptr);
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->frame(), notchFrame);
    EXPECT_EQ(panel()->level(), 27);
    EXPECT_EQ(panel()->title(), QStringLiteral("Ondrel"));
    // Compact, the panel must leave the keyboard to the program in use, yet take the mouse so that
    // the notch can be clicked.
    EXPECT_FALSE(panel()->acceptsKeyboard());
    EXPECT_FALSE(panel()->ignoresMouseEvents);
    EXPECT_EQ(surface().hostingView()->presentation(), HubViewPresentation::PreviewLine);
    EXPECT_EQ(surface().hostingView()->bodyText(), QStringLiteral("Copied"));
    EXPECT_TRUE(log->contains(LogLevel::Notice, QStringLiteral("surface: hidden → compact")));
}

TEST_F(NotchSurfaceTest, ContentMapKeepsOrderAndShowsTheLastEntry)
{
    auto a = content(QStringLiteral("A"));
    const auto b = content(QStringLiteral("B"));
    surface().present(a);
    surface().present(b);
    EXPECT_EQ(surface().hostingView()->bodyText(), QStringLiteral("B"));

    // The same id with new text replaces the entry where it stands. B stays last and stays shown,
    // and dismissing B then brings up A2, not the old A.
    a.previewText = QStringLiteral("A2");
    surface().present(a);
    EXPECT_EQ(surface().hostingView()->bodyText(), QStringLiteral("B")) << "a known id keeps its place";
    ASSERT_EQ(surface().contents().size(), 2);
    EXPECT_EQ(surface().contents().first().previewText, QStringLiteral("A2"));

    surface().dismiss(b.id);
    EXPECT_EQ(surface().hostingView()->bodyText(), QStringLiteral("A2"));
    surface().dismiss(a.id);
    EXPECT_EQ(surface().presentationState(), HubPresentationState::Hidden);
    EXPECT_EQ(panel(), nullptr) << "the window is released when hidden";
}

TEST_F(NotchSurfaceTest, UpdateChangesOnlyTextAndIgnoresUnknownIds)
{
    const auto a = content(QStringLiteral("A"));
    surface().present(a);
    // The number of frame changes serves as a count of how often the state was applied: one for
    // the progress, one for the text, none for the unknown id.
    const int framesBefore = int(panel()->frameChanges.size());

    surface().update(a.id, core::HubContentMutation::progress(0.5));
    EXPECT_EQ(surface().contents().first().previewText, QStringLiteral("A"));
    EXPECT_EQ(int(panel()->frameChanges.size()), framesBefore + 1) << "progress re-applies the state";

    surface().update(a.id, core::HubContentMutation::text(QStringLiteral("A*")));
    EXPECT_EQ(surface().hostingView()->bodyText(), QStringLiteral("A*"));

    surface().update(core::HubContentID::make(), core::HubContentMutation::text(QStringLiteral("x")));
    EXPECT_EQ(int(panel()->frameChanges.size()), framesBefore + 2) << "an unknown id does nothing";
}

TEST_F(NotchSurfaceTest, PanelTakesTheSystemAccentThatArrivesAfterTheWindowExists)
{
    surface().accentStore().setSelection(design::AccentSelection::System);
    surface().present(content(QStringLiteral("hello")));
    HubView *view = surface().hostingView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(design::DesignScope::environment(view).systemAccentHex, 0x007AFFu) << "nothing known yet";

    systemAccent.setHex(0x30D158);
    // Read again after the change, because both values must be new: the system colour itself and
    // the palette resolved from it. With the first alone renewed, the panel would still be drawn
    // in the old accent.
    const design::DesignEnvironment env = design::DesignScope::environment(view);
    EXPECT_EQ(env.systemAccentHex, 0x30D158u);
    EXPECT_EQ(env.accent, surface().accentStore().resolvedPalette(0x30D158, env.theme));
}

TEST_F(NotchSurfaceTest, ExpansionWithoutProviderIsRefusedAndCounted)
{
    surface().present(content(QStringLiteral("A")));
    // Clears the lines logged by present, so that the two errors counted below come from the two
    // refusals.
    log->clear();
    surface().transition(HubPresentationState::Expanded);
    // The refusal left the surface compact, so the second try is a new attempt and is counted
    // again, not skipped as a transition to the current state.
    surface().transition(HubPresentationState::Expanded);

    EXPECT_EQ(surface().refusedExpansions(), 2);
    EXPECT_EQ(surface().presentationState(), HubPresentationState::Compact);
    EXPECT_EQ(log->messages(LogLevel::Error).size(), 2);
    EXPECT_TRUE(log->contains(LogLevel::Error, QStringLiteral("refused to expand")));

    log->clear();
    const int frames = int(panel()->frameChanges.size());
    surface().transition(HubPresentationState::Compact);
    EXPECT_TRUE(log->messages().isEmpty()) << "the current state is a no-op";
    EXPECT_EQ(int(panel()->frameChanges.size()), frames);
}

TEST_F(NotchSurfaceTest, ExpandMountsProviderOnceAndTakesTheKeyboard)
{
    surface().present(content(QStringLiteral("A")));
    expandWithContent();

    EXPECT_EQ(surface().presentationState(), HubPresentationState::Expanded);
    EXPECT_EQ(panel()->frame(), expandedFrame);
    EXPECT_TRUE(surface().isShowingExpandedPanel());
    EXPECT_EQ(providerCalls, 1);
    EXPECT_TRUE(panel()->acceptsKeyboard());
    EXPECT_TRUE(panel()->isKeyWindow());
    EXPECT_EQ(surface().hostingView()->presentation(), HubViewPresentation::ExpandedContent);
    // The widget is told the height of the notch, 32, through this property, so that its content
    // can keep clear of the housing.
    EXPECT_EQ(surface().hostingView()->expandedContent()->property("hubNotchReserve").toDouble(), 32.0);
    // The overlay that takes drags over the compact notch is removed by an ordinary expansion. One
    // opened by a resting drag keeps it, as the spring-loading test shows.
    EXPECT_EQ(surface().compactDropOverlay(), nullptr);

    // Progress applies the expanded state once more. Calling the provider again here would replace
    // the mounted widget, and whatever the user had typed in it would be lost.
    surface().update(surface().contents().first().id, core::HubContentMutation::progress(1));
    EXPECT_EQ(providerCalls, 1) << "the provider is called once per showing";

    surface().transition(HubPresentationState::Compact);
    EXPECT_EQ(panel()->frame(), notchFrame);
    EXPECT_FALSE(panel()->acceptsKeyboard());
    EXPECT_FALSE(panel()->isKeyWindow());
    // Leaving the expanded state clears the active flag and unmounts the widget, so a later
    // expansion has to set the flag again; expandWithContent does so each time.
    EXPECT_FALSE(surface().expandedContentActive());
    EXPECT_EQ(surface().hostingView()->expandedContent(), nullptr);
}

// The button closes the panel from inside its own clicked signal. Deleting the widget at that
// moment would destroy an object whose call is still running, so the surface has to hide it first
// and delete it later.
TEST_F(NotchSurfaceTest, APanelClosedFromOneOfItsOwnControlsOutlivesThatControlsCall)
{
    surface().present(content(QStringLiteral("A")));
    // A QPointer becomes null when its widget is deleted, which lets the test see whether the page
    // is still there.
    QPointer<QWidget> page;
    bool pageLivedThroughItsCall = false;
    surface().setExpandedContentProvider([&] {
        auto *button = new QPushButton(QStringLiteral("Show on the other display"));
        QObject::connect(button, &QPushButton::clicked, button, [&] {
            surface().transition(HubPresentationState::Compact);
            pageLivedThroughItsCall = !page.isNull();
        });
        page = button;
        return button;
    });
    surface().transition(HubPresentationState::Expanded);
    surface().setExpandedContentActive(true);
    ASSERT_FALSE(page.isNull());

    static_cast<QPushButton *>(page.data())->click();
    EXPECT_TRUE(pageLivedThroughItsCall);
    EXPECT_FALSE(page->isVisible());
    // Deferred deletions are carried out by the event loop. None runs here, so the test delivers
    // them by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull()) << "released once the call returned";
}

TEST_F(NotchSurfaceTest, ExpandedWithoutActiveContentShowsTheUnavailableBody)
{
    surface().present(content(QStringLiteral("A")));
    // A provider alone is not enough: without the active flag the view shows its unavailable body
    // and the panel leaves the keyboard alone.
    surface().setExpandedContentProvider([] { return new QLabel; });
    surface().transition(HubPresentationState::Expanded);
    EXPECT_FALSE(surface().isShowingExpandedPanel());
    EXPECT_EQ(surface().hostingView()->presentation(), HubViewPresentation::Unavailable);
    EXPECT_FALSE(panel()->acceptsKeyboard());
}

TEST_F(NotchSurfaceTest, DismissingTheLastContentWhileExpandedHides)
{
    const auto a = content(QStringLiteral("A"));
    surface().present(a);
    expandWithContent();
    surface().dismiss(a.id);
    EXPECT_EQ(surface().presentationState(), HubPresentationState::Hidden);
    EXPECT_EQ(panel(), nullptr);
    EXPECT_FALSE(surface().isShowingExpandedPanel());
}

TEST_F(NotchSurfaceTest, EscapeCallsOnEscapeOnlyWhileContentIsActive)
{
    int escapes = 0;
    surface().onEscape = [&] { ++escapes; };
    surface().present(content(QStringLiteral("A")));
    // The key is swallowed even though onEscape is not called, so it does not travel on to another
    // handler.
    EXPECT_TRUE(panel()->handleKeyDown(platform::PanelWindow::escapeKeyCode)) << "consumed even when inactive";
    EXPECT_EQ(escapes, 0);

    expandWithContent();
    EXPECT_TRUE(panel()->handleKeyDown(platform::PanelWindow::escapeKeyCode));
    EXPECT_TRUE(panel()->cancelOperation());
    EXPECT_FALSE(panel()->handleKeyDown(12)) << "other keys go on to the content";
    // One call came from the key and one from cancelOperation; both routes end in the same
    // callback.
    EXPECT_EQ(escapes, 2);
}

TEST_F(NotchSurfaceTest, ClickOnCompactNotchCallsOnClickButNotInsideTheExpandedPanel)
{
    int clicks = 0;
    surface().onClick = [&] { ++clicks; };
    surface().present(content(QStringLiteral("A")));
    localEvents.sendMouseDown(panel()->windowId());
    localEvents.sendMouseDown(panel()->windowId());
    // The address of a local variable serves as a window id that differs from the panel's.
    localEvents.sendMouseDown(&clicks); // another window of ours
    EXPECT_EQ(clicks, 2);

    expandWithContent();
    // Once expanded, a click in the panel belongs to its content. Passing it to onClick would let
    // a handler that toggles the panel close it under the user's hand.
    localEvents.sendMouseDown(panel()->windowId());
    EXPECT_EQ(clicks, 2);
}

// One row for the dismissal check: three conditions, the place of the click, and whether that
// click closes the panel. The expanded frame spans 378 to 1134 and 542 to 982, so (700, 700) lies
// inside and (10, 10) outside.
struct DismissCase {
    const char *name;
    bool suppressed;
    bool menuOpen;
    bool contentActive;
    core::Point click;
    bool dismisses;
};

/// Test names and failure messages show the row's name.
void PrintTo(const DismissCase &row, std::ostream *out) { *out << row.name; }

class NotchSurfaceDismissTest : public NotchSurfaceFixture, public ::testing::WithParamInterface<DismissCase>
{
};

TEST_P(NotchSurfaceDismissTest, ClickAwayAndActivationFollowTheDismissalCheck)
{
    const DismissCase &c = GetParam();
    int dismissals = 0;
    surface().onResignKeyDismiss = [&] { ++dismissals; };
    surface().present(content(QStringLiteral("A")));
    expandWithContent();
    surface().setClickAwayDismissSuppressed(c.suppressed);
    if (c.menuOpen)
        localEvents.menuBegan();
    // expandWithContent has set the flag, so the inactive row has to take it back.
    if (!c.contentActive)
        surface().setExpandedContentActive(false);

    globalEvents.sendMouseDown(c.click);
    EXPECT_EQ(dismissals, c.dismisses ? 1 : 0);
    if (c.dismisses) {
        EXPECT_TRUE(log->contains(LogLevel::Notice, QStringLiteral("click outside the panel")));
    }

    // Our own activation comes first for a second reason: until the panel's program has been named
    // active, another program's activation is held back.
    frontApp.activate(ownPid);
    EXPECT_EQ(dismissals, c.dismisses ? 1 : 0) << "our own activation never dismisses";
    frontApp.activate(77);
    // An activation has no position, so the place of the click plays no part. In the InsideKeeps
    // row the click gives 0 and the activation 1. In the OutsideDismisses row both count, 2 in
    // all, since the callback leaves the panel open.
    const bool activationDismisses = c.dismisses || (!c.suppressed && !c.menuOpen && c.contentActive);
    EXPECT_EQ(dismissals, (c.dismisses ? 1 : 0) + (activationDismisses ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, NotchSurfaceDismissTest,
                         ::testing::Values(DismissCase{"OutsideDismisses", false, false, true, {10, 10}, true},
                                           DismissCase{"InsideKeeps", false, false, true, {700, 700}, false},
                                           DismissCase{"SuppressedKeeps", true, false, true, {10, 10}, false},
                                           DismissCase{"MenuOpenKeeps", false, true, true, {10, 10}, false},
                                           DismissCase{"InactiveKeeps", false, false, false, {10, 10}, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The listeners report on connections of their own: a click or an activation
// from before the panel opened can arrive after it, and does not close it.
TEST_F(NotchSurfaceTest, ClicksAndActivationsFromBeforeTheOpeningKeepThePanel)
{
    // The opening time may be missing, and an event time of 0 stands for unknown. In both cases
    // the order cannot be told, and the event closes the panel.
    struct Row {
        const char *name;
        std::optional<std::uint32_t> openedAt;
        std::uint32_t eventTime;
        bool dismisses;
    };
    // Times are 32-bit and wrap, so their order comes from the signed difference. For an opening
    // at 20 and an event at 0xFFFFFFF0 it is -36, which means before; a plain comparison would
    // call the event later. With the two swapped it is +36, which means after. Equal times count
    // as after the opening.
    const Row rows[] = {
        {"before the opening", 5000, 4990, false},
        {"at the opening", 5000, 5000, true},
        {"after the opening", 5000, 5010, true},
        {"event time unknown", 5000, 0, true},
        {"opening time unknown", std::nullopt, 4990, true},
        {"before, across the clock's wrap", 20, 0xFFFFFFF0u, false},
        {"after, across the clock's wrap", 0xFFFFFFF0u, 20, true},
    };
    int dismissals = 0;
    surface().onResignKeyDismiss = [&] { ++dismissals; };
    surface().present(content(QStringLiteral("A")));
    for (const Row &row : rows) {
        for (const bool byClick : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (byClick ? ", a click" : ", an activation"));
            serverNow = row.openedAt;
            // The callback leaves the panel open, so the surface goes back to compact first.
            // Expanding an expanded surface would change nothing and would keep the opening time
            // of the previous row.
            surface().transition(core::HubPresentationState::Compact);
            expandWithContent();
            const int before = dismissals;
            if (byClick) {
                globalEvents.sendMouseDown({10, 10}, 1, row.eventTime);
            } else {
                frontApp.activate(ownPid); // the window manager has acted on the panel's request
                frontApp.activate(77, row.eventTime);
            }
            EXPECT_EQ(dismissals - before, row.dismisses ? 1 : 0);
        }
    }
}

// The panel asks to be active as it opens; the window manager acts in order,
// so another program it names before naming the panel was named before the
// request, whatever its time says (a lagging window manager stamps it late).
TEST_F(NotchSurfaceTest, AnActivationReportedBeforeThePanelIsNamedActiveKeepsIt)
{
    int dismissals = 0;
    surface().onResignKeyDismiss = [&] { ++dismissals; };
    surface().present(content(QStringLiteral("A")));
    serverNow = 5000;
    expandWithContent();
    // Stamped 20 later than the opening, so the comparison of times alone would close the panel.
    // It stays open because no activation of our own has been reported yet.
    frontApp.activate(77, 5020);
    EXPECT_EQ(dismissals, 0);
    frontApp.activate(ownPid, 5030);
    frontApp.activate(77, 5040);
    EXPECT_EQ(dismissals, 1) << "after the panel was named, another program's activation closes it";
}

// A window manager that prevents focus stealing may refuse the panel's
// request and never name it active: the wait for it is bounded, so another
// program's activation still closes the panel, and one held back during the
// wait closes it when the wait ends, unless the panel got the keyboard anyway.
TEST_F(NotchSurfaceTest, AWindowManagerThatNeverNamesThePanelCannotKeepItOpen)
{
    // One row for the wait: whether the panel is refused the keyboard, whether another program
    // becomes active meanwhile, and how many dismissals have been reported when the wait ends.
    struct Row {
        const char *name;
        bool requestRefused;
        bool activationDuringWait;
        int dismissalsAtWaitsEnd;
    };
    const Row rows[] = {
        {"refused, another program active during the wait", true, true, 1},
        {"refused, nothing during the wait", true, false, 0},
        {"the keyboard given but never reported", false, true, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        int dismissals = 0;
        surface().onResignKeyDismiss = [&] { ++dismissals; };
        surface().present(content(QStringLiteral("A")));
        // Set between present and the expansion: the panel exists only after the first, and it
        // asks for the keyboard during the second. Each row gets a new panel, so the flag is set
        // for each.
        panel()->keyRequestsIgnored = row.requestRefused;
        serverNow = 5000;
        expandWithContent();
        ASSERT_EQ(panel()->isKeyWindow(), !row.requestRefused);
        if (row.activationDuringWait)
            frontApp.activate(77, 5020);
        EXPECT_EQ(dismissals, 0) << "reported before the panel was named: kept open";
        // The end of the wait decides about the activation held back. In the first row the panel
        // has no keyboard, so it is dismissed; in the third it is the key window, so the
        // activation is dropped.
        queue.advance(MountableHubSurface::ownActivationWaitSeconds);
        EXPECT_EQ(dismissals, row.dismissalsAtWaitsEnd);
        if (dismissals == 0) {
            frontApp.activate(78, 9000);
            EXPECT_EQ(dismissals, 1) << "another program's activation after the wait closes the panel";
        }
        // Hiding releases the window, so the next row starts with a new panel and a new wait.
        surface().transition(core::HubPresentationState::Hidden);
        // The callback refers to the counter of this pass of the loop, so it is removed before
        // that counter goes out of scope.
        surface().onResignKeyDismiss = nullptr;
    }
}

TEST_F(NotchSurfaceTest, MenuTrackingDepthNeverGoesBelowZero)
{
    surface().present(content(QStringLiteral("A")));
    // An end without a beginning must leave the depth at 0; the calls below then give 1, 2, 1.
    // Counting down to -1 would end at 0, and the menu still open would no longer keep the panel
    // from being dismissed.
    localEvents.menuEnded();
    localEvents.menuBegan();
    localEvents.menuBegan();
    localEvents.menuEnded();
    EXPECT_EQ(surface().menuTrackingDepth(), 1);
}

TEST_F(NotchSurfaceTest, LastingLossOfKeyDismissesOneTurnLater)
{
    int dismissals = 0;
    surface().onResignKeyDismiss = [&] { ++dismissals; };
    surface().present(content(QStringLiteral("A")));
    expandWithContent();

    // Losing the keyboard is judged one turn later because it can come straight back, as in the
    // second half of this test. Acting at once would close the panel on such a brief change.
    panel()->loseKey();
    EXPECT_EQ(dismissals, 0) << "waits one turn of the main queue";
    queue.runPending();
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(log->contains(LogLevel::Notice, QStringLiteral("windowDidResignKey fired")));

    panel()->loseKey();
    panel()->regainKey();
    queue.runPending();
    EXPECT_EQ(dismissals, 1) << "key again within the same turn";
}

TEST_F(NotchSurfaceTest, ScreenRemovalMovesToMainDisplayAndReplugMovesBack)
{
    surface().present(content(QStringLiteral("A")));
    const auto other = platform::FakeScreenService::makeScreen(2, {{1512, 0}, {1920, 1080}});
    // Display 1 is gone, so the surface moves to the remaining one: x = 1512 + (1920 - 200) / 2 =
    // 2372, 200 wide because that screen has no housing. The mounted number stays 1, which is how
    // the display is recognised when it returns.
    screens.setScreens({other});
    EXPECT_EQ(surface().geometry().frame, (core::Rect{{2372, 1048}, {200, 32}}));
    EXPECT_EQ(panel()->frame(), surface().geometry().frame);
    EXPECT_EQ(surface().mountedDisplayID(), 1u);

    // With no screen at all the geometry is the fixed fallback, so the surface still has a valid
    // frame.
    screens.setScreens({});
    EXPECT_EQ(surface().geometry(), NotchGeometry::fallback());

    auto replugged = mainScreen();
    // The other display comes first in the list and is passed again as the second argument, yet
    // the surface goes to display 1: the remembered number decides.
    screens.setScreens({other, replugged}, other);
    EXPECT_EQ(surface().geometry().frame, notchFrame) << "returns to the display with the same number";
    EXPECT_TRUE(surface().geometry().isPhysicalNotch);
}

TEST_F(NotchSurfaceTest, GeometryChangeWhileExpandedRemountsTheReserve)
{
    surface().present(content(QStringLiteral("A")));
    expandWithContent();
    // A 1440 wide screen gives width 720 at x = 360, and the new inset of 38 must reach the view
    // as its reserve. The provider is not called again, so the mounted widget survives the change.
    surface().refreshGeometry({{0, 0}, {1440, 900}}, 38, std::nullopt, std::nullopt);
    EXPECT_EQ(panel()->frame(), (core::Rect{{360, 460}, {720, 440}}));
    EXPECT_EQ(surface().hostingView()->model().notchReserve, 38.0);
    EXPECT_EQ(providerCalls, 1);
}

TEST_F(NotchSurfaceTest, GlanceTakesTheGlanceFrameAndKeepsExpandedContentActive)
{
    surface().present(content(QStringLiteral("A")));
    surface().setExpandedContentActive(true);
    // An optional that holds an empty string is a glance; nullopt is the value that takes it away.
    // Testing the text for emptiness would mix up the two and shrink the panel to the notch frame.
    surface().setCompactGlanceText(QString());
    EXPECT_EQ(panel()->frame(), glanceFrame) << "an empty glance still counts";
    EXPECT_EQ(surface().hostingView()->presentation(), HubViewPresentation::Glance);
    EXPECT_TRUE(surface().expandedContentActive());
    EXPECT_EQ(surface().compactGlanceBounds(), glanceFrame);

    surface().setCompactGlanceText(std::nullopt);
    EXPECT_EQ(panel()->frame(), notchFrame);
}

TEST_F(NotchSurfaceTest, TheFrameOnScreenIsTheGlanceFrameWhileAGlanceShows)
{
    EXPECT_EQ(surface().frameOnScreen(), std::nullopt) << "hidden";
    surface().present(content(QStringLiteral("A")));
    EXPECT_EQ(surface().frameOnScreen(), notchFrame);
    surface().setCompactGlanceText(QStringLiteral("Standup in 5 min"));
    EXPECT_EQ(surface().frameOnScreen(), glanceFrame);
    surface().setCompactGlanceText(QString());
    EXPECT_EQ(surface().frameOnScreen(), glanceFrame) << "an empty glance still counts";
    // The glance text is still set at this point, so the expanded state has to take precedence
    // over it.
    expandWithContent();
    EXPECT_EQ(surface().frameOnScreen(), expandedFrame) << "expanded, the glance line does not matter";
}

// One row for the collection behaviour: the hide setting, the glance if there is one, whether it
// is ambient, and the value expected on the panel.
struct BehaviorCase {
    const char *name;
    bool hides;
    std::optional<QString> glance;
    bool ambient;
    int expected;
};

/// Test names and failure messages show the row's name.
void PrintTo(const BehaviorCase &row, std::ostream *out) { *out << row.name; }

class NotchSurfaceBehaviorTest : public NotchSurfaceFixture, public ::testing::WithParamInterface<BehaviorCase>
{
};

TEST_P(NotchSurfaceBehaviorTest, CollectionBehaviourFollowsSettingAndGlance)
{
    const BehaviorCase &c = GetParam();
    surface().present(content(QStringLiteral("A")));
    surface().fullScreenVisibility().setHidesInFullScreenApps(c.hides);
    surface().setCompactGlanceIsAmbient(c.ambient);
    surface().setCompactGlanceText(c.glance);
    EXPECT_EQ(panel()->collectionBehavior(), c.expected);
}

// The value is 81 while the setting hides the panel and there is no glance or an ambient one. A
// glance that is not ambient overrides the setting and gives 337, the same as with the setting
// off.
INSTANTIATE_TEST_SUITE_P(Cases, NotchSurfaceBehaviorTest,
                         ::testing::Values(BehaviorCase{"HidesWithoutGlance", true, std::nullopt, false, 81},
                                           BehaviorCase{"SettingOff", false, std::nullopt, false, 337},
                                           BehaviorCase{"NonAmbientGlance", true, QStringLiteral("9:41"), false, 337},
                                           BehaviorCase{"AmbientGlance", true, QStringLiteral("Standup"), true, 81}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(NotchSurfaceTest, SharedFullScreenSettingsReachEverySurface)
{
    auto shared = std::make_shared<FullScreenVisibilitySettings>(defaults);
    surface().present(content(QStringLiteral("A")));
    // Nothing is presented on the second surface, so it creates no window and panel() still
    // returns that of the first.
    NotchSurface second(services(), std::nullopt, scheduler, reader);
    surface().setFullScreenVisibility(shared);
    // Attaching the second surface must add a listener. If the settings kept just one, the first
    // surface would miss the change below.
    second.setFullScreenVisibility(shared);
    shared->setHidesInFullScreenApps(false);
    EXPECT_EQ(panel()->collectionBehavior(), 337) << "the first surface still listens";
    shared->setHidesInFullScreenApps(true);
    EXPECT_EQ(panel()->collectionBehavior(), 81);
}

TEST_F(NotchSurfaceTest, ReduceMotionTurnsOffAnimationAndReappliesAtOnce)
{
    surface().present(content(QStringLiteral("A")));
    EXPECT_TRUE(panel()->frameChanges.back().animate);
    // No transition follows, so the last frame change can come only from the surface reacting to
    // the option itself.
    accessibility.setReduceMotion(true);
    EXPECT_FALSE(panel()->frameChanges.back().animate);
    EXPECT_TRUE(surface().hostingView()->model().reduceMotion);
}

TEST_F(NotchSurfaceTest, HoverOpensAfterExactlyTheDelayInHoverMode)
{
    int opens = 0;
    surface().onHoverOpen = [&] { ++opens; };
    surface().openSettings().setOpenMode(HubOpenMode::Hover);
    surface().openSettings().setHoverDelay(0.3);
    surface().present(content(QStringLiteral("A")));

    surface().hoverChanged(true);
    EXPECT_TRUE(surface().hostingView()->model().isHovering);
    queue.advance(0.299);
    EXPECT_EQ(opens, 0);
    // The two steps add up to the delay of 0.3, so the opening is due exactly here, not a
    // millisecond earlier.
    queue.advance(0.001);
    EXPECT_EQ(opens, 1);

    // The pointer has to leave before a new hover can start. This one ends after 0.2 of 0.3, and
    // the long advance that follows shows that its timer is gone.
    surface().hoverChanged(false);
    surface().hoverChanged(true);
    queue.advance(0.2);
    surface().hoverChanged(false);
    queue.advance(1.0);
    EXPECT_EQ(opens, 1) << "leaving before the delay cancels";
}

TEST_F(NotchSurfaceTest, APendingHoverOpenEndsWhenTheSurfaceLeavesCompact)
{
    int opens = 0;
    surface().onHoverOpen = [&] { ++opens; };
    surface().openSettings().setOpenMode(HubOpenMode::Hover);
    const auto a = content(QStringLiteral("A"));
    surface().present(a);

    // A click inside the delay opened the panel; the pointer rests on.
    surface().hoverChanged(true);
    queue.advance(0.1);
    expandWithContent();
    queue.advance(1);
    EXPECT_EQ(opens, 0) << "the open panel is not toggled shut";
    // Closed while the pointer still rests: it stays closed.
    surface().transition(HubPresentationState::Compact);
    // The pointer never left, so no new hover begins, and the timer of the old one ended with the
    // expansion.
    queue.advance(1);
    EXPECT_EQ(opens, 0);

    // Hidden inside the delay.
    surface().hoverChanged(false);
    surface().hoverChanged(true);
    surface().dismiss(a.id);
    queue.advance(1);
    EXPECT_EQ(opens, 0);
}

TEST_F(NotchSurfaceTest, HoverInClickModeOnlyRerenders)
{
    int opens = 0;
    surface().onHoverOpen = [&] { ++opens; };
    surface().present(content(QStringLiteral("A")));
    surface().hoverChanged(true);
    // In click mode no timer is started at all; one that ran and was ignored at its end would show
    // up here.
    EXPECT_EQ(queue.pendingCount(), 0);
    queue.advance(2);
    EXPECT_EQ(opens, 0);
    EXPECT_TRUE(surface().hostingView()->model().isHovering);
}

TEST_F(NotchSurfaceTest, SwipeDownCallsOnClickAndRespectsSettings)
{
    int clicks = 0;
    surface().onClick = [&] { ++clicks; };
    surface().present(content(QStringLiteral("A")));

    surface().handleScrollSample(20, false, true); // natural scrolling: fingers moved down
    // Samples add up: 20 is too little, 40 calls onClick once. Without natural scrolling the sign
    // is the other way round, so the later samples for the same movement are negative.
    surface().handleScrollSample(20, false, true);
    EXPECT_EQ(clicks, 1);

    surface().swipeGestureSettings().setEnabled(false);
    surface().handleScrollSample(-50, false, false);
    EXPECT_EQ(clicks, 1) << "a disabled gesture ignores samples";

    surface().swipeGestureSettings().setEnabled(true);
    surface().swipeGestureSettings().setSensitivity(80);
    // With a sensitivity of 80, 50 is too little, and 50 + 30 reaches it with the next sample. The
    // 50 sent while the gesture was disabled must not have been kept, or the sum would already be
    // 100 here.
    surface().handleScrollSample(-50, false, false);
    EXPECT_EQ(clicks, 1);
    surface().handleScrollSample(-30, false, false);
    EXPECT_EQ(clicks, 2);
}

TEST_F(NotchSurfaceTest, MonitorsAndWindowEndWithTheHiddenStateAndTheSurface)
{
    const auto a = content(QStringLiteral("A"));
    surface().present(a);
    // The monitors are attached when the surface leaves the hidden state and end when it returns
    // there, so a hidden surface reacts to no clicks or activations.
    EXPECT_EQ(globalEvents.observerCount(), 1u);
    EXPECT_EQ(frontApp.observerCount(), 1u);
    EXPECT_EQ(localEvents.mouseObserverCount(), 1u);
    EXPECT_EQ(localEvents.menuObserverCount(), 1u);

    surface().dismiss(a.id);
    EXPECT_EQ(globalEvents.observerCount(), 0u);
    EXPECT_EQ(frontApp.observerCount(), 0u);
    EXPECT_EQ(localEvents.mouseObserverCount(), 0u);

    surface().present(a);
    surface().openSettings().setOpenMode(HubOpenMode::Hover);
    surface().hoverChanged(true);
    // Destroyed at the worst moment, with the window shown, the monitors attached and a hover
    // timer pending. The screen observer has to go as well; it is checked here and not after the
    // dismissal above.
    destroySurface();
    EXPECT_EQ(panels.current(), nullptr);
    EXPECT_EQ(globalEvents.observerCount(), 0u);
    EXPECT_EQ(screens.observerCount(), 0u);
    queue.advance(5); // a pending hover-open of a released surface does nothing
}

TEST_F(NotchSurfaceTest, SpringLoadingOpensAfterTheDragRestsAndDeliversTheDrop)
{
    int expands = 0;
    QList<platform::DragItem> dropped;
    int drops = 0;
    surface().onSpringLoadHoverExpand = [&] { ++expands; };
    surface().onSpringLoadDrop = [&](const QList<platform::DragItem> &items) {
        dropped = items;
        ++drops;
    };
    surface().present(content(QStringLiteral("A")));
    ASSERT_NE(surface().compactDropOverlay(), nullptr);
    EXPECT_TRUE(panel()->acceptsDrops);

    panel()->onDragEntered(fileDrag);
    // A rest of 0.5 is too short and one of 0.6 is enough. Leaving ends the count, so the second
    // rest starts from zero.
    queue.advance(0.5);
    panel()->onDragExited();
    queue.advance(1);
    EXPECT_EQ(expands, 0) << "a short rest opens nothing";

    panel()->onDragEntered(fileDrag);
    queue.advance(0.6);
    EXPECT_EQ(expands, 1);
    // The callback only counts, so the test expands the panel itself, as a handler would. The
    // overlay has to stay, because the drag is still under way and the drop is delivered through
    // it.
    expandWithContent();
    EXPECT_NE(surface().compactDropOverlay(), nullptr) << "kept during a spring-loaded drag";

    const platform::DragItem item{{QStringLiteral("text/plain"), QByteArray("hi")}};
    EXPECT_TRUE(panel()->onDrop({item}));
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(dropped.size(), 1);
    // The overlay's removal gets a turn of the queue, so it need not happen inside the overlay's
    // own drop call.
    queue.runPending();
    EXPECT_EQ(surface().compactDropOverlay(), nullptr);
}

TEST_F(NotchSurfaceTest, SpringWatchdogRemovesTheOverlayAfterThreeSeconds)
{
    surface().present(content(QStringLiteral("A")));
    panel()->onDragEntered(fileDrag);
    queue.advance(0.6);
    // From here on the drag reports neither a drop nor an exit, so the watchdog is all that can
    // end it. It does so 2.9 + 0.1 = 3 seconds later, although the surface is still compact;
    // otherwise the panel would go on taking drops for a drag that is over.
    ASSERT_TRUE(surface().compactDropOverlay()->isHandlingSpringDrop());
    queue.advance(2.9);
    EXPECT_NE(surface().compactDropOverlay(), nullptr);
    queue.advance(0.1);
    EXPECT_EQ(surface().compactDropOverlay(), nullptr);
    EXPECT_EQ(panel()->acceptsDrops, false);
}

TEST_F(NotchSurfaceTest, SpringLoadedDragThatLeavesKeepsTheOverlayUntilTheWatchdog)
{
    int drops = 0;
    surface().onSpringLoadDrop = [&](const QList<platform::DragItem> &) { ++drops; };
    surface().present(content(QStringLiteral("A")));
    ASSERT_TRUE(panel()->onDragEntered(fileDrag));
    queue.advance(0.6);
    ASSERT_TRUE(surface().compactDropOverlay()->isHandlingSpringDrop());

    // Out of the window and back in (the panel grows under the pointer): the drop still lands.
    panel()->onDragExited();
    // One second is well within the three of the watchdog, so the drag can come back and drop.
    queue.advance(1);
    ASSERT_NE(surface().compactDropOverlay(), nullptr) << "leaving does not end a spring-loaded drag";
    ASSERT_TRUE(panel()->onDragEntered(fileDrag));
    const platform::DragItem file{{QStringLiteral("text/uri-list"), QByteArray("file:///tmp/a")}};
    EXPECT_TRUE(panel()->onDrop({file}));
    EXPECT_EQ(drops, 1);
    queue.runPending();
    EXPECT_EQ(surface().compactDropOverlay(), nullptr);

    // A drag that leaves and ends elsewhere: the watchdog ends it 3 s after the spring.
    surface().transition(HubPresentationState::Hidden);
    surface().present(content(QStringLiteral("B")));
    ASSERT_TRUE(panel()->onDragEntered(fileDrag));
    queue.advance(0.6);
    // Leaving neither stops nor restarts the watchdog: the overlay is there 2.9 seconds later and
    // gone at 3.
    panel()->onDragExited();
    queue.advance(2.9);
    EXPECT_NE(surface().compactDropOverlay(), nullptr);
    queue.advance(0.1);
    EXPECT_EQ(surface().compactDropOverlay(), nullptr);
}

namespace {

// One row for a drag: the formats it offers and whether the compact notch takes it.
struct DragTypeRow {
    const char *name;
    QStringList formats;
    bool taken;
};

class NotchSurfaceDragTypeTest : public NotchSurfaceFixture, public ::testing::WithParamInterface<DragTypeRow>
{
};

} // namespace

TEST_P(NotchSurfaceDragTypeTest, OnlyFilesImagesTextAndLinksSpringLoad)
{
    int expands = 0;
    surface().onSpringLoadHoverExpand = [&] { ++expands; };
    surface().present(content(QStringLiteral("A")));
    // The return value tells the drag's source whether the panel takes it. For a refused drag the
    // timer must not start either, or the panel would open for something it cannot receive.
    EXPECT_EQ(panel()->onDragEntered(GetParam().formats), GetParam().taken);
    EXPECT_EQ(surface().compactDropOverlay()->isSpringTimerRunning(), GetParam().taken);
    queue.advance(0.6);
    EXPECT_EQ(expands, GetParam().taken ? 1 : 0);
}

// One accepted format in the list is enough: HTML that comes with plain text is taken, HTML alone
// is not. PNG and TIFF are taken but JPEG is not, and a drag that offers no format is refused.
INSTANTIATE_TEST_SUITE_P(
    Types, NotchSurfaceDragTypeTest,
    ::testing::Values(DragTypeRow{"FileOrLink", {QStringLiteral("text/uri-list")}, true},
                      DragTypeRow{"Png", {QStringLiteral("image/png")}, true},
                      DragTypeRow{"Tiff", {QStringLiteral("image/tiff")}, true},
                      DragTypeRow{"PlainText", {QStringLiteral("text/plain")}, true},
                      DragTypeRow{"Utf8Text", {QStringLiteral("text/plain;charset=utf-8")}, true},
                      DragTypeRow{"HtmlWithText", {QStringLiteral("text/html"), QStringLiteral("text/plain")}, true},
                      DragTypeRow{"HtmlOnly", {QStringLiteral("text/html")}, false},
                      DragTypeRow{"Jpeg", {QStringLiteral("image/jpeg")}, false},
                      DragTypeRow{"PrivateData", {QStringLiteral("application/x-qabstractitemmodeldatalist")}, false},
                      DragTypeRow{"Nothing", {}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NotchSurfaceTest, ExpansionControllerExpandsFromCompactAndCollapsesByContent)
{
    auto shared = sharedSurface();
    HubExpansionController controller(shared);
    shared->setExpandedContentProvider([] { return new QLabel; });

    // The provider is already set, so the refusal comes from the hidden state and not from a
    // missing provider.
    controller.expand();
    EXPECT_EQ(shared->presentationState(), HubPresentationState::Hidden) << "only from compact";
    const auto a = content(QStringLiteral("A"));
    shared->present(a);
    controller.expand();
    EXPECT_EQ(shared->presentationState(), HubPresentationState::Expanded);
    controller.collapse();
    EXPECT_EQ(shared->presentationState(), HubPresentationState::Compact);
    shared->dismiss(a.id);
    // Dismissing the last content has hidden the surface, so it is put back to compact by hand.
    // Collapsing without content then leads to hidden, where the collapse above, with content, led
    // to compact.
    shared->transition(HubPresentationState::Compact);
    controller.collapse();
    EXPECT_EQ(shared->presentationState(), HubPresentationState::Hidden);

    // The test and the fixture each own the surface, so both have to let go before it is
    // destroyed. The controller must not keep it alive, and its calls afterwards must do no more
    // than log an error.
    shared.reset();
    destroySurface();
    log->clear();
    controller.expand();
    controller.collapse();
    EXPECT_TRUE(log->contains(LogLevel::Error, QStringLiteral("collapse: the surface is gone")));
}

} // namespace ferrick::hub::testsupport
