/*
 * Checks when the hub opens, which surface it uses and what its root view draws, with an in-memory
 * defaults store and a queue whose time the test advances by hand. The settings tests seed a
 * store, build the settings object over it and compare what it reads. They then call setters and
 * look for the result in the getter, the store and the onChanged count. The policy and gesture
 * tests feed times or deltas straight in, so no real waiting or input events are involved. The
 * view tests pass a HubViewModel through setModel and examine rendered pixels or properties set on
 * the content. Many tests change one object step by step, so their later expectations depend on
 * the order of the earlier lines.
 */
#include "FerrickHub/FullScreenVisibilitySettings.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickHub/HubOpenSettings.h"
#include "FerrickHub/HubSurfacePreference.h"
#include "FerrickHub/HubUnavailableView.h"
#include "FerrickHub/HubView.h"
#include "FerrickHub/NotchSwipeGesture.h"
#include "FerrickHub/ThemeWindowAppearance.h"

#include "FerrickHub/HubHoverOpenScheduling.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QLabel>

#include <cmath>

#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace ferrick::hub {
namespace {

using core::HubPresentationState;
using platform::MemoryDefaultsStore;

TEST(HubOpenSettingsTest, ReadsExactModeAndClampsDelay)
{
    struct Row {
        QVariant mode, delay;
        HubOpenMode expectedMode;
        double expectedDelay;
    };
    // An empty QVariant means the key is never stored, which gives the defaults Click and 0.25.
    // Mode text must match exactly, so "Hover" falls back to Click just as "sideways" does. Delays
    // are held to 0.1 to 1.0: 0.05 rises to 0.1 and 2.0 drops to 1.0. Text such as "fast" gives
    // the default rather than a bound, while an integer 1 is accepted as a number.
    const Row rows[] = {
        {{}, {}, HubOpenMode::Click, 0.25},
        {QStringLiteral("hover"), 0.5, HubOpenMode::Hover, 0.5},
        {QStringLiteral("Hover"), 0.05, HubOpenMode::Click, 0.1},
        {QStringLiteral("sideways"), 2.0, HubOpenMode::Click, 1.0},
        {QStringLiteral("hover"), QStringLiteral("fast"), HubOpenMode::Hover, 0.25},
        {QStringLiteral("hover"), qint64(1), HubOpenMode::Hover, 1.0},
    };
    for (const Row &row : rows) {
        MemoryDefaultsStore defaults;
        if (row.mode.isValid())
            defaults.setValue(HubOpenSettings::openModeKey, row.mode);
        if (row.delay.isValid())
            defaults.setValue(HubOpenSettings::hoverDelayKey, row.delay);
        // Taken before the settings object exists, so a default written back by either the
        // constructor or a getter would show up as an extra key.
        const QStringList before = defaults.keys();
        HubOpenSettings settings(defaults);
        EXPECT_EQ(settings.openMode(), row.expectedMode) << row.mode.toString().toStdString();
        EXPECT_DOUBLE_EQ(settings.hoverDelay(), row.expectedDelay) << row.delay.toString().toStdString();
        EXPECT_EQ(defaults.keys(), before) << "reading writes nothing";
    }
}

TEST(HubOpenSettingsTest, EveryAssignmentWritesOnceAndNotifiesOnce)
{
    MemoryDefaultsStore defaults;
    HubOpenSettings settings(defaults);
    int changes = 0;
    settings.onChanged = [&] { ++changes; };
    // The clamp comes before the write: 3.0 is held and stored as 1.0, so the getter and the store
    // agree.
    settings.setHoverDelay(3.0);
    EXPECT_DOUBLE_EQ(settings.hoverDelay(), 1.0);
    EXPECT_EQ(defaults.doubleValue(HubOpenSettings::hoverDelayKey), 1.0);
    EXPECT_EQ(changes, 1);
    // Click is already the mode here because the store began empty. The setter must still write
    // the key and notify, so listeners can't take a notification as proof that the value changed.
    settings.setOpenMode(HubOpenMode::Click);
    EXPECT_EQ(defaults.stringValue(HubOpenSettings::openModeKey), QStringLiteral("click"));
    EXPECT_EQ(changes, 2) << "also for the value already held";
}

TEST(HoverOpenPolicyTest, OpensOnlyInHoverModeAfterTheDelay)
{
    HoverOpenPolicy click(HubOpenMode::Click, 0.25);
    // In click mode the start of a hover is not recorded, so there is nothing to measure from and
    // even 10 units later the policy refuses to open.
    click.hoverBegan(10);
    EXPECT_FALSE(click.hoverStart);
    EXPECT_FALSE(click.shouldOpen(20));

    HoverOpenPolicy hover(HubOpenMode::Hover, 0.25);
    hover.hoverBegan(10);
    EXPECT_FALSE(hover.shouldOpen(10.2));
    // The delay is inclusive: 10.25 - 10 equals 0.25 and already opens, while 10.2 is still too
    // early. These values are exact in binary, so rounding doesn't blur the boundary.
    EXPECT_TRUE(hover.shouldOpen(10.25));
    // Ending the hover drops the start time. Otherwise 11 would count as a full 1.0 after the
    // start at 10 and would open.
    hover.hoverEnded();
    EXPECT_FALSE(hover.shouldOpen(11));
}

TEST(TimerHubHoverOpenSchedulerTest, OnlyTheLastScheduleRunsAndLateCancelIsHarmless)
{
    platform::ManualClock clock;
    platform::ManualMainQueue queue(clock);
    TimerHubHoverOpenScheduler scheduler(queue);
    QStringList ran;
    scheduler.schedule(0.5, [&] { ran << QStringLiteral("first"); });
    // Scheduling again replaces the pending action. Both would be due at 0.5 and the queue
    // advances by 1, so "first" would also appear in the list if it had been kept.
    scheduler.schedule(0.5, [&] { ran << QStringLiteral("second"); });
    queue.advance(1);
    EXPECT_EQ(ran, QStringList{QStringLiteral("second")});
    // The action has already run, so this cancel has nothing to stop; it must leave the scheduler
    // idle and able to take the next schedule.
    scheduler.cancel();
    EXPECT_FALSE(scheduler.isPending());
    scheduler.schedule(0.2, [&] { ran << QStringLiteral("third"); });
    scheduler.cancel();
    // Goes well past the 0.2 delay, so a cancelled action that was still queued would run here and
    // make the list two long.
    queue.advance(1);
    EXPECT_EQ(ran.size(), 1);
}

TEST(FullScreenVisibilityTest, PolicyTableAndSettings)
{
    // Only the pair (true, false) gives 81. The other three give 337, which is 81 plus the single
    // bit 256, so both arguments matter only while the first is true.
    EXPECT_EQ(FullScreenVisibilityPolicy::collectionBehavior(true, false), 81);
    EXPECT_EQ(FullScreenVisibilityPolicy::collectionBehavior(true, true), 337);
    EXPECT_EQ(FullScreenVisibilityPolicy::collectionBehavior(false, false), 337);
    EXPECT_EQ(FullScreenVisibilityPolicy::collectionBehavior(false, true), 337);

    MemoryDefaultsStore defaults;
    defaults.setValue(FullScreenVisibilitySettings::key, QStringLiteral("off"));
    FullScreenVisibilitySettings settings(defaults);
    EXPECT_TRUE(settings.hidesInFullScreenApps()) << "a text reads as true";
    int changes = 0;
    settings.onChanged = [&] { ++changes; };
    // The value was already true, yet the setter stores a real boolean over the text and counts as
    // one change.
    settings.setHidesInFullScreenApps(true);
    EXPECT_EQ(defaults.boolValue(FullScreenVisibilitySettings::key), true);
    EXPECT_EQ(changes, 1);
}

struct SwipeCase {
    const char *name;
    // Fed in order to a single interpreter, so a row describes one continuous gesture; downward
    // movement is negative.
    std::vector<std::pair<double, bool>> samples; ///< delta, momentum
    int opensAt;                                  ///< index of the opening sample, −1 for none
};

/// Test names and failure messages show the row's name.
void PrintTo(const SwipeCase &row, std::ostream *out) { *out << row.name; }

class NotchSwipeGestureTest : public ::testing::TestWithParam<SwipeCase>
{
};

TEST_P(NotchSwipeGestureTest, OpensAtTheThreshold)
{
    NotchSwipeGestureInterpreter interpreter(40);
    int opened = -1;
    const auto &samples = GetParam().samples;
    for (int i = 0; i < int(samples.size()); ++i) {
        // Keeps the index of the first opening sample only, while the remaining samples are still
        // fed in.
        if (interpreter.accumulate(samples[i].first, HubPresentationState::Compact, samples[i].second) && opened < 0)
            opened = i;
    }
    EXPECT_EQ(opened, GetParam().opensAt);
}

// With a threshold of 40, -15 -15 -10 reaches -40 at index 2. An upward 10 in between is
// subtracted: -30, -20, then -40 at index 3. Momentum samples are left out of the sum, so that row
// stays at -39 instead of reaching -99. The row names become test names, which GoogleTest requires
// to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotchSwipeGestureTest,
    ::testing::Values(SwipeCase{"ThreeDownStrokes", {{-15, false}, {-15, false}, {-10, false}}, 2},
                      SwipeCase{"UpStrokeInBetween", {{-15, false}, {-15, false}, {10, false}, {-20, false}}, 3},
                      SwipeCase{"JustShort", {{-39.9, false}}, -1},
                      SwipeCase{"Exact", {{-40, false}}, 0},
                      SwipeCase{"UpwardThresholdClears", {{40, false}, {-30, false}}, -1},
                      SwipeCase{"MomentumAddsNothing", {{-39, false}, {-30, true}, {-30, true}}, -1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NotchSwipeGestureInterpreterTest, StateChangesRestartAndExpandedNeverOpens)
{
    NotchSwipeGestureInterpreter interpreter(40);
    EXPECT_FALSE(interpreter.accumulate(-30, HubPresentationState::Compact, false));
    // A delta of -80 is past the threshold on its own, yet the expanded state refuses it and also
    // discards the -30 gathered before. If that were kept, the next -30 would make -60 and open;
    // instead it takes a further -10 to reach -40.
    EXPECT_FALSE(interpreter.accumulate(-80, HubPresentationState::Expanded, false));
    EXPECT_FALSE(interpreter.accumulate(-30, HubPresentationState::Compact, false)) << "starts from zero";
    EXPECT_TRUE(interpreter.accumulate(-10, HubPresentationState::Compact, false));
    // The flag flips the sign, so 12 with it and -12 without it both come out as the same downward
    // movement.
    EXPECT_EQ(NotchSwipeGestureDirection::physicalDeltaY(12, true), -12);
    EXPECT_EQ(NotchSwipeGestureDirection::physicalDeltaY(-12, false), -12);
}

TEST(NotchSwipeGestureSettingsTest, ReadsClampsAndWrites)
{
    struct Row {
        QVariant enabled, sensitivity;
        bool expectedEnabled;
        double expectedSensitivity;
    };
    // Missing keys give enabled and 40. Numbers are held to 10 to 100, so 5 becomes 10 and 250
    // becomes 100. Text is not interpreted: "no" still reads as enabled, and "high" gives the
    // default 40.
    const Row rows[] = {
        {{}, {}, true, 40},
        {false, 5.0, false, 10},
        {QStringLiteral("no"), 250.0, true, 100},
        {true, QStringLiteral("high"), true, 40},
    };
    for (const Row &row : rows) {
        MemoryDefaultsStore defaults;
        if (row.enabled.isValid())
            defaults.setValue(NotchSwipeGestureSettings::enabledKey, row.enabled);
        if (row.sensitivity.isValid())
            defaults.setValue(NotchSwipeGestureSettings::sensitivityKey, row.sensitivity);
        NotchSwipeGestureSettings settings(defaults);
        EXPECT_EQ(settings.isEnabled(), row.expectedEnabled);
        EXPECT_DOUBLE_EQ(settings.sensitivity(), row.expectedSensitivity);
    }
    MemoryDefaultsStore defaults;
    NotchSwipeGestureSettings settings(defaults);
    int changes = 0;
    settings.onChanged = [&] { ++changes; };
    settings.setSensitivity(150);
    EXPECT_DOUBLE_EQ(settings.sensitivity(), 100);
    EXPECT_EQ(defaults.doubleValue(NotchSwipeGestureSettings::sensitivityKey), 100.0);
    EXPECT_EQ(changes, 1);
    settings.setEnabled(true);
    EXPECT_EQ(defaults.boolValue(NotchSwipeGestureSettings::enabledKey), true);
    EXPECT_EQ(changes, 2);
    // NaN compares false against both bounds, so a clamp made of plain comparisons could let it
    // through. The expected result is the default 40, not the nearest limit.
    settings.setSensitivity(std::nan(""));
    EXPECT_DOUBLE_EQ(settings.sensitivity(), 40) << "not a number becomes the default";
}

TEST(HubSurfacePreferenceTest, ExactRawValuesAndSelection)
{
    EXPECT_EQ(core::fromRaw<HubSurfacePreference>(QStringLiteral("forceNotch")), HubSurfacePreference::ForceNotch);
    // Raw values are case-sensitive, and an unknown one yields an empty result rather than a
    // fallback preference.
    EXPECT_FALSE(core::fromRaw<HubSurfacePreference>(QStringLiteral("Auto")));
    // Auto follows the first argument, true for the notch and false for the floating island. The
    // two forced preferences are each tried against the opposite argument, to show that they
    // override it.
    EXPECT_EQ(HubSurfaceSelection::choose(false, HubSurfacePreference::Auto), core::HubSurfaceID::FloatingIsland);
    EXPECT_EQ(HubSurfaceSelection::choose(true, HubSurfacePreference::Auto), core::HubSurfaceID::Notch);
    EXPECT_EQ(HubSurfaceSelection::choose(false, HubSurfacePreference::ForceNotch), core::HubSurfaceID::Notch);
    EXPECT_EQ(HubSurfaceSelection::choose(true, HubSurfacePreference::ForceBubble), core::HubSurfaceID::FloatingIsland);
    // The text is withheld while the notch is the surface and passes through unchanged for the
    // floating island.
    EXPECT_EQ(StatusBarLimitsGate::limitsText(core::HubSurfaceID::Notch, QStringLiteral("5h 40%")), std::nullopt);
    EXPECT_EQ(StatusBarLimitsGate::limitsText(core::HubSurfaceID::FloatingIsland, QStringLiteral("5h")),
              QStringLiteral("5h"));
}

TEST(HubUnavailableViewTest, ExplanationJoinsThePartsAndRaisesTheFirstLetter)
{
    EXPECT_EQ(HubUnavailableView::explanation({}), QStringLiteral("Part of it did not start."));
    EXPECT_EQ(HubUnavailableView::explanation({QStringLiteral("the panel")}),
              QStringLiteral("The panel did not start."));
    EXPECT_EQ(HubUnavailableView::explanation({QStringLiteral("the clipboard"), QStringLiteral("media")}),
              QStringLiteral("The clipboard and media did not start."));
    // Commas separate all but the last part, which is joined by "and" with no comma before it.
    // Only the first letter of the whole sentence is raised, so "media" and "the calendar" stay as
    // given.
    EXPECT_EQ(HubUnavailableView::explanation(
                  {QStringLiteral("the clipboard"), QStringLiteral("media"), QStringLiteral("the calendar")}),
              QStringLiteral("The clipboard, media and the calendar did not start."));
    // A digit has no capital form, so a part that starts with one is left as it is.
    EXPECT_EQ(HubUnavailableView::explanation({QStringLiteral("3 stores")}), QStringLiteral("3 stores did not start."));
}

TEST(HubViewTest, PresentationFollowsStateGlanceAndContent)
{
    using P = HubViewPresentation;
    // This one model is altered throughout the test, so each expectation also rests on the fields
    // left over from earlier steps.
    HubViewModel m;
    m.content = core::HubContent{core::HubContentID::make(), core::ModuleID::Hub, QStringLiteral("Copied"), {}};
    m.state = HubPresentationState::Compact;
    EXPECT_EQ(HubView::presentationFor(m, false), P::PreviewLine);
    m.glance = QString();
    EXPECT_EQ(HubView::presentationFor(m, false), P::Glance) << "an empty glance is still a glance";
    // Must be cleared, because a glance outranks the preview text and would hide the empty-preview
    // case that follows.
    m.glance.reset();
    m.content->previewText.clear();
    EXPECT_EQ(HubView::presentationFor(m, false), P::Empty);
    m.state = HubPresentationState::Hidden;
    // Preview text is put back so that Empty can only come from the hidden state.
    m.content->previewText = QStringLiteral("x");
    EXPECT_EQ(HubView::presentationFor(m, false), P::Empty);
    m.state = HubPresentationState::Expanded;
    EXPECT_EQ(HubView::presentationFor(m, false), P::Unavailable);
    EXPECT_EQ(HubView::presentationFor(m, true), P::ExpandedContent);
    // The bubble style makes no difference while expanded. Once compact, it gives the orb even
    // though the preview text "x" is still set.
    m.surfaceStyle = HubViewSurfaceStyle{HubViewSurfaceStyle::Bubble{20}};
    EXPECT_EQ(HubView::presentationFor(m, false), P::Unavailable);
    m.state = HubPresentationState::Compact;
    EXPECT_EQ(HubView::presentationFor(m, false), P::Orb);
}

TEST(HubViewTest, CompactNotchPaintsBlackAndHoverBrightens)
{
    HubView view;
    view.resize(204, 32);
    HubViewModel m;
    m.state = HubPresentationState::Compact;
    view.setModel(m);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory and render paints over what is there, so without
    // this fill the transparent corner could not be checked.
    image.fill(Qt::transparent);
    view.render(&image);
    EXPECT_EQ(image.pixelColor(102, 16), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(1, 30).alpha(), 0) << "outside the hem the panel is transparent";

    m.isHovering = true;
    view.setModel(m);
    // The lift eases in; look at where it arrives.
    view.hoverLiftAnimation()->setCurrentTime(HubView::hoverAnimationMs);
    image.fill(Qt::transparent);
    view.render(&image);
    EXPECT_EQ(image.pixelColor(102, 16), QColor(20, 20, 20));
}

// The compact notch draws its glance in the style's face and case, as the
// orb does: in an upper-case style a glance reads as its capitals would.
TEST(HubViewTest, TheNotchGlanceTakesTheStylesCase)
{
    design::DSFontRegistry::registerBundled();
    QWidget host;
    design::DesignEnvironment env;
    env.style = design::StyleKey::Sarang;
    // The scope is installed on the parent before the view is created as its child, and the view
    // draws in the style set there.
    design::DesignScope::install(&host)->setEnvironment(env);
    auto *view = new HubView(&host);
    view->resize(360, 58);
    // Every glance goes through the same view at the same size, so two images can differ only by
    // the text drawn.
    const auto drawn = [view](const QString &glance) {
        HubViewModel m;
        m.state = HubPresentationState::Compact;
        m.glance = glance;
        view->setModel(m);
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view->render(&image);
        return image;
    };
    // Stops the test if the style's text role no longer asks for capitals, since the image
    // comparison below relies on that.
    ASSERT_TRUE(design::DSFontFactory::styled(design::DSFont::text(11, design::DSWeight::medium), env.style).uppercase)
        << "the case is Sarang's text role's";
    // Two blank images would also be equal, which is why a different word with the same length and
    // digits is drawn as a contrast.
    const QImage lower = drawn(QStringLiteral("Focus 24:59"));
    EXPECT_EQ(lower, drawn(QStringLiteral("FOCUS 24:59")));
    EXPECT_NE(lower, drawn(QStringLiteral("READY 24:59"))) << "the glance is drawn at all";
}

TEST(HubViewTest, ExpandedContentLearnsWhereItIsShown)
{
    HubView view;
    auto *content = new QLabel;
    view.setExpandedContent(content);
    HubViewModel m;
    m.state = HubPresentationState::Expanded;
    m.notchReserve = 32;
    view.setModel(m);
    EXPECT_EQ(content->property("hubSurfaceID").toString(), QStringLiteral("notch"));
    EXPECT_EQ(content->property("hubNotchReserve").toDouble(), 32.0);
    // An unset property also converts to false, so this holds whether the property is absent or
    // stored as false.
    EXPECT_FALSE(content->property("hubPanelIsFlush").toBool());
    m.surfaceStyle = HubViewSurfaceStyle{HubViewSurfaceStyle::Bubble{20}};
    view.setModel(m);
    EXPECT_EQ(content->property("hubSurfaceID").toString(), QStringLiteral("floatingIsland"));
    // The model still carries a reserve of 32, but on the floating island the property has to be
    // gone altogether, not merely zero.
    EXPECT_FALSE(content->property("hubNotchReserve").isValid());
}

} // namespace
} // namespace ferrick::hub
