/*
 * Drives the permission views, the pane, the host window and the consent dialog over fakes: a map
 * supplies the states, and a requester holds each completion until a test calls it. Tests set
 * states, let the coordinator pick a surface, click or type in the widgets, and read the outcome
 * from the coordinator, the window or recorded callbacks. A changed state reaches the pane through
 * refreshSnapshot(), and tests call render() to bring the host window in line with the
 * coordinator. Views checked for their looks are placed in a small themed host window, grabbed and
 * saved as images.
 */
#include "FerrickApp/permissions/ConsentDialog.h"
#include "BuildTree.h"
#include "EasedPressCheck.h"
#include "FerrickApp/permissions/ConsentPromptView.h"
#include "FerrickApp/permissions/DeniedGuidanceView.h"
#include "FerrickApp/permissions/PermissionActionButton.h"
#include "FerrickApp/permissions/PermissionHostWindow.h"
#include "FerrickApp/permissions/PermissionStatePill.h"
#include "FerrickApp/permissions/PermissionText.h"
#include "FerrickApp/permissions/PermissionsPane.h"
#include "FerrickApp/permissions/PrePromptView.h"
#include "FerrickApp/permissions/RelaunchNeededView.h"
#include "FerrickApp/permissions/StaleGrantView.h"

#include "FerrickDesign/AccentHouse.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickPermissions/InMemoryPrePromptLog.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "FerrickPermissions/Seams.h"
#include "FerrickPermissions/StaleGrantPolicy.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QAccessible>
#include <QApplication>
#include <QAbstractButton>
#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

using namespace ferrick;
using namespace ferrick::app;
using permissions::PermissionKind;
using permissions::PermissionState;
using permissions::PermissionSurface;
using K = PermissionKind;
using S = PermissionState;

namespace {

// Answers from a map that a test may change at any time. A kind without an entry reads as
// NotDetermined, so a test lists only the kinds it cares about.
class MapChecker final : public permissions::PermissionChecking
{
public:
    S state(K kind) const override
    {
        const auto found = states.find(kind);
        return found == states.end() ? S::NotDetermined : found->second;
    }
    std::map<K, S> states;
};

// Keeps the completion instead of calling it, so a test can look at the windows while a question
// is open and then give the answer itself.
class HeldRequester final : public permissions::PermissionRequesting
{
public:
    void request(K kind, Completion completion) override
    {
        asked.append(kind);
        // Only the latest completion is held. A second request would replace the first, so answer
        // one before provoking the next.
        pending = std::move(completion);
    }
    QList<K> asked;
    Completion pending;
};

// Reports the welcome as finished and drops every write, which keeps onboarding out of these
// tests.
class CompletedOnboarding final : public permissions::OnboardingStore
{
public:
    bool hasCompletedWelcome() const override { return true; }
    void setHasCompletedWelcome(bool) override {}
    int welcomeStep() const override { return 0; }
    void setWelcomeStep(int) override {}
    int welcomeDismissCount() const override { return 0; }
    void setWelcomeDismissCount(int) override {}
};

/// A coordinator over fakes, answering nothing until the test does.
struct CoordinatorFixture {
    MapChecker checker;
    HeldRequester requester;
    CompletedOnboarding onboarding;
    permissions::InMemoryPrePromptLog prePrompts;
    // Has to stay last: members are built in the order they are declared and destroyed in reverse,
    // so the fakes exist before the coordinator and outlive it.
    permissions::PermissionCoordinator coordinator{checker, requester, onboarding, prePrompts, nullptr};
};

QString rendersDir()
{
    const QString dir = (ferrick::buildtree::binaryDir() + QStringLiteral("/permission-renders"));
    // mkpath also succeeds when the folder is already there, so each rendering test can call this
    // without checking.
    QDir().mkpath(dir);
    return dir;
}

/// Hosts `content` under an accent house in the given scheme.
class Host
{
public:
    explicit Host(bool dark)
    {
        // The mode is set before the accent house and any content exist, so views are laid out and
        // drawn in the wanted scheme from the start.
        store.appearance().setMode(dark ? design::ThemeMode::Dark : design::ThemeMode::Light);
        new design::AccentHouse(&window, store);
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Adding the widget to the layout makes the window its parent and owner, so callers pass a
    // bare new and must not delete it. A default QSize is invalid and selects the window's size
    // hint instead.
    QImage render(QWidget *content, QSize size = {})
    {
        layout->addWidget(content);
        window.resize(size.isValid() ? size : window.sizeHint());
        window.show();
        // Lets pending show and layout events run before the picture is taken.
        QCoreApplication::processEvents();
        return window.grab().toImage();
    }

    // The order matters: the store is built on the defaults, and the window goes first on
    // destruction, while the store its accent house was given is still alive.
    platform::MemoryDefaultsStore defaults;
    design::AccentStore store{defaults, true};
    QWidget window;
    QVBoxLayout *layout = nullptr;
};

// Reads the expected colour from a throwaway host of the same scheme, so a change of palette needs
// no change here.
QColor background(bool dark)
{
    Host host(dark);
    return design::DesignScope::environment(&host.window).themeColor(design::ThemeToken::Container);
}

TEST(PermissionExplanationViews, TextsNameTheKind)
{
    // The callbacks may be empty because no button is pressed, and the texts can be read without
    // showing the views.
    const PrePromptView prePrompt(K::AudioCapture, {}, {});
    EXPECT_EQ(prePrompt.heading()->text(), QStringLiteral("Ondrel needs Audio Recording"));
    EXPECT_EQ(PrePromptView::symbol(K::AudioCapture), QStringLiteral("waveform"));
    EXPECT_EQ(prePrompt.body()->text(), permissions::whyCopy(K::AudioCapture));

    const DeniedGuidanceView guidance(K::InputMonitoring, {}, {});
    EXPECT_EQ(guidance.body()->text(),
              QStringLiteral("You turned down Input Monitoring. Ondrel asks only once; to turn it on yourself:"));
    EXPECT_TRUE(guidance.steps()->text().endsWith(QStringLiteral("2.  Press Allow next to Input Monitoring")));
    EXPECT_EQ(guidance.primaryButton()->text(), QStringLiteral("Open Settings \u25B8 Permissions \u25B8 Input Monitoring"));
    // The button shows small triangles between the steps. The accessible name has commas in their
    // place, so a screen reader does not have to speak the symbols.
    EXPECT_EQ(guidance.primaryButton()->accessibleName(), QStringLiteral("Open Settings, Permissions, Input Monitoring"));

    const RelaunchNeededView relaunch(K::ScreenRecording, {}, {});
    EXPECT_EQ(relaunch.body()->text(), QStringLiteral("Quit and reopen Ondrel to finish enabling Screen Recording."));
    EXPECT_EQ(relaunch.primaryButton()->accessibleDescription(), QStringLiteral("Quits Ondrel \u2014 reopen it afterward"));

    const StaleGrantView stale(K::Accessibility, {}, {}, {});
    EXPECT_EQ(stale.heading()->text(), permissions::StaleGrantCopy::heading());
    EXPECT_EQ(stale.primaryButton()->text(), permissions::StaleGrantCopy::openSettingsButton());
}

TEST(PermissionExplanationViews, EveryKindHasAnIconForItsTile)
{
    // Goes through all cases of the enum, so a newly added kind without an icon fails here, with
    // its symbol named in the message.
    for (const K kind : core::allCases<K>())
        EXPECT_TRUE(design::DSSymbolCatalogue::iconName(PrePromptView::symbol(kind)).has_value())
            << PrePromptView::symbol(kind).toStdString();
}

TEST(PermissionExplanationViews, ReturnAndEscapePressTheirButtonsOnce)
{
    int primary = 0;
    int secondary = 0;
    // Sets both counters to zero for each view, then expects exactly 1 from each key. A key
    // handled twice, say by a shortcut and again by a focused button, would give 2.
    const auto check = [&](PermissionExplanationView &view) {
        primary = secondary = 0;
        view.show();
        // Keyboard focus and window shortcuts depend on the active window, so the view is made
        // active before keys are sent.
        QApplication::setActiveWindow(&view);
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::keyClick(&view, Qt::Key_Escape);
        EXPECT_EQ(primary, 1);
        EXPECT_EQ(secondary, 1);
    };
    const auto countPrimary = [&] { ++primary; };
    const auto countSecondary = [&] { ++secondary; };
    PrePromptView prePrompt(K::Microphone, countPrimary, countSecondary);
    check(prePrompt);
    DeniedGuidanceView guidance(K::Microphone, countPrimary, countSecondary);
    check(guidance);
    RelaunchNeededView relaunch(K::ScreenRecording, countPrimary, countSecondary);
    check(relaunch);
    // This view takes a third callback, left empty here. Return and Escape must reach the first
    // two.
    StaleGrantView stale(K::Accessibility, countPrimary, countSecondary, {});
    check(stale);
}

TEST(PermissionExplanationViews, RenderInBothSchemes)
{
    for (const bool dark : {true, false}) {
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Holds functions rather than widgets, so each view is made afresh for each scheme and
        // handed straight to the host that will own it.
        const std::vector<std::pair<QString, std::function<QWidget *()>>> views = {
            {"pre-prompt", [] { return new PrePromptView(K::Microphone, {}, {}); }},
            {"denied-guidance", [] { return new DeniedGuidanceView(K::Calendar, {}, {}); }},
            {"relaunch-needed", [] { return new RelaunchNeededView(K::ScreenRecording, {}, {}); }},
            {"stale-grant", [] { return new StaleGrantView(K::Accessibility, {}, {}, {}); }},
            {"consent-dialog", [] { return new ConsentPromptView(K::Microphone, {}, {}); }},
        };
        for (const auto &[name, make] : views) {
            Host host(dark);
            const QImage image = host.render(make());
            ASSERT_FALSE(image.isNull());
            // Lower bounds, since the size hint varies with the fonts of the machine.
            EXPECT_GE(image.width(), 380);
            EXPECT_GT(image.height(), 150);
            // The corner shows the container colour of the scheme.
            EXPECT_EQ(image.pixelColor(3, image.height() - 3).rgb(), background(dark).rgb()) << name.toStdString();
            image.save(rendersDir() + QStringLiteral("/%1-%2.png").arg(name, scheme));
        }
    }
    // The corner checks above take both sides from the same theme, so they would also pass if the
    // scheme were ignored. This comparison rules that out.
    EXPECT_NE(background(true).rgb(), background(false).rgb());
}

// One case of the table: the state and the two flags that go into look(), and the text, ink and
// action expected back.
struct LookRow {
    const char *name;
    S state;
    bool stale;
    bool available;
    PermissionsPane::RowLook look;
};
// GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const LookRow &row, std::ostream *out) { *out << row.name; }

class PermissionsPaneLook : public ::testing::TestWithParam<LookRow>
{
};

TEST_P(PermissionsPaneLook, ShowsStateAndAction)
{
    EXPECT_EQ(PermissionsPane::look(GetParam().state, GetParam().stale, GetParam().available), GetParam().look);
}

using Ink = PermissionsPane::RowLook::Ink;
using Action = PermissionsPane::RowLook::Action;

// The last two rows show that the flags outrank the state. NotDetermined with the stale flag gives
// "Access lost" instead of "Not set", and Denied without the facility gives "Unavailable" with no
// action instead of "Denied" with Allow. Unknown differs from NotDetermined in its text alone.
INSTANTIATE_TEST_SUITE_P(
    Table, PermissionsPaneLook,
    ::testing::Values(
        LookRow{"NotSet", S::NotDetermined, false, true, {"Not set", Ink::Secondary, Action::Request}},
        LookRow{"Unreadable", S::Unknown, false, true, {"Managed by the system", Ink::Secondary, Action::Request}},
        LookRow{"Granted", S::Granted, false, true, {"Granted", Ink::Success, Action::Deny}},
        LookRow{"DeniedIsAllowedHere", S::Denied, false, true, {"Denied", Ink::Danger, Action::Allow}},
        LookRow{"Pending", S::GrantedPendingRelaunch, false, true, {"Needs relaunch", Ink::Warning, Action::Relaunch}},
        LookRow{"StaleIsAllowedAgain", S::NotDetermined, true, true, {"Access lost", Ink::Warning, Action::AllowAgain}},
        LookRow{"MissingFacilityOffersNothing", S::Denied, false, false, {"Unavailable", Ink::Secondary, Action::None}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PermissionsPane, RowsFollowTheCoordinatorAndActThroughIt)
{
    CoordinatorFixture fixture;
    // Accessibility gets no entry, so it reads as NotDetermined and serves below as the row that
    // has not been asked yet.
    fixture.checker.states[K::Microphone] = S::Denied;
    fixture.checker.states[K::Calendar] = S::Granted;
    fixture.checker.states[K::AudioCapture] = S::Unknown;
    fixture.checker.states[K::ScreenRecording] = S::GrantedPendingRelaunch;
    QList<K> allowed;
    int relaunches = 0;
    PermissionsPane::Actions actions;
    actions.allow = [&](K kind) { allowed.append(kind); };
    // Returning false reports that the relaunch failed, which is what brings up the notice checked
    // below.
    actions.relaunch = [&] {
        ++relaunches;
        return false;
    };
    // Declared after the fixture, so the pane it owns is destroyed before the coordinator the pane
    // listens to.
    Host host(true);
    auto *pane = new PermissionsPane(fixture.coordinator, actions);
    host.render(pane, {560, 520});

    EXPECT_EQ(pane->pill(K::Microphone)->text(), QStringLiteral("Denied"));
    EXPECT_EQ(pane->pill(K::Calendar)->text(), QStringLiteral("Granted"));
    EXPECT_EQ(pane->pill(K::AudioCapture)->text(), QStringLiteral("Managed by the system"));
    EXPECT_EQ(pane->pill(K::Accessibility)->text(), QStringLiteral("Not set"));
    EXPECT_EQ(pane->actionButton(K::Microphone)->accessibleName(), QStringLiteral("Allow Microphone"));

    // A denied kind goes to the allow callback, which here only records it, so the checker's state
    // and the pill stay as they are.
    QTest::mouseClick(pane->actionButton(K::Microphone), Qt::LeftButton);
    EXPECT_EQ(allowed, QList<K>{K::Microphone});

    QTest::mouseClick(pane->actionButton(K::ScreenRecording), Qt::LeftButton);
    EXPECT_EQ(relaunches, 1);
    EXPECT_TRUE(pane->relaunchNotice()->isVisible());

    // A kind not asked yet goes to the coordinator instead of a callback, and the first thing that
    // comes up is the pre-prompt.
    QTest::mouseClick(pane->actionButton(K::Accessibility), Qt::LeftButton);
    EXPECT_EQ(fixture.coordinator.currentSurface(), PermissionSurface::prePrompt(K::Accessibility));

    fixture.checker.states[K::Microphone] = S::Granted;
    // The map tells nobody that it changed. The refresh makes the coordinator read it again, and
    // the pane's pill follows without being rendered anew.
    fixture.coordinator.refreshSnapshot();
    EXPECT_EQ(pane->pill(K::Microphone)->text(), QStringLiteral("Granted"));
}

// A relaunch that fails is heard: its notice is an alert named by its title
// and described by its message, with the keyboard on its OK; OK closes it and
// gives the keyboard back to the Relaunch button.
TEST(PermissionsPane, AFailedRelaunchIsAnAlertThatTakesTheKeyboardAndGivesItBack)
{
    CoordinatorFixture fixture;
    fixture.checker.states[K::ScreenRecording] = S::GrantedPendingRelaunch;
    PermissionsPane::Actions actions;
    actions.relaunch = [] { return false; };
    Host host(true);
    auto *pane = new PermissionsPane(fixture.coordinator, actions);
    host.render(pane, {560, 520});
    // hasFocus() is true only within the active window, so the focus checks below depend on this.
    QApplication::setActiveWindow(&host.window);
    QWidget *notice = pane->relaunchNotice();
    // Queried before the relaunch is tried, so the role, name and description must already be in
    // place by then.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(notice);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::AlertMessage);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Couldn't relaunch Ondrel"));
    EXPECT_EQ(accessible->text(QAccessible::Description),
              QStringLiteral("Ondrel is still running. Try again, or quit and open Ondrel manually."));

    PermissionActionButton *relaunch = pane->actionButton(K::ScreenRecording);
    // Puts the keyboard on Relaunch first. Without a known starting place, the last check could
    // not tell that focus was given back.
    relaunch->setFocus(Qt::TabFocusReason);
    QTest::keyClick(relaunch, Qt::Key_Space);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(pane->relaunchNoticeOk()->hasFocus()) << "the alert did not take the keyboard";

    QTest::keyClick(pane->relaunchNoticeOk(), Qt::Key_Space);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(relaunch->hasFocus()) << "the keyboard did not go back to Relaunch";
}

// Every action button takes the kit's press, eased into and out of over 0.12 s
// (at once under reduce motion), in place of a sudden dim.
TEST(PermissionsPane, ActionButtonsEaseIntoAndOutOfAPress)
{
    // A fresh fixture, pane and host for each setting keep a press in one round from reaching the
    // next.
    for (const bool reduced : {false, true}) {
        CoordinatorFixture fixture;
        fixture.checker.states[K::Microphone] = S::Denied;
        QList<K> allowed;
        PermissionsPane::Actions actions;
        actions.allow = [&](K kind) { allowed.append(kind); };
        actions.reducesMotion = [reduced] { return reduced; };
        Host host(true);
        auto *pane = new PermissionsPane(fixture.coordinator, actions);
        host.render(pane, {560, 520});
        // The checks run inside a shared helper, so this adds the setting to their failure
        // messages.
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        app::testsupport::expectEasedPress(pane->actionButton(K::Microphone), reduced);
        // Accessibility has no entry, so this button carries the Request action while the one
        // above carries Allow. Both have to ease alike.
        app::testsupport::expectEasedPress(pane->actionButton(K::Accessibility), reduced);
        EXPECT_TRUE(allowed.isEmpty()) << "sliding off before letting go does nothing";
    }
}

TEST(PermissionsPane, RendersInBothSchemes)
{
    for (const bool dark : {true, false}) {
        CoordinatorFixture fixture;
        fixture.checker.states[K::Accessibility] = S::Granted;
        fixture.checker.states[K::ScreenRecording] = S::GrantedPendingRelaunch;
        fixture.checker.states[K::Microphone] = S::Denied;
        fixture.checker.states[K::AudioCapture] = S::Unknown;
        Host host(dark);
        auto *pane = new PermissionsPane(fixture.coordinator, {});
        const QImage image = host.render(pane, {560, 480});
        // A grabbed image is measured in device pixels: at a ratio of 2, the 560 by 480 window
        // gives 1120 by 960.
        EXPECT_EQ(image.size(), QSize(560, 480) * image.devicePixelRatio());
        // Each pill carries its state's colour.
        EXPECT_NE(pane->pill(K::Accessibility)->color(), pane->pill(K::Microphone)->color());
        image.save(rendersDir() + QStringLiteral("/permissions-tab-%1.png").arg(dark ? "dark" : "light"));
    }
}

TEST(PermissionHostWindow, ShowsTheCurrentSurfaceAndSendsAnswersBack)
{
    CoordinatorFixture fixture;
    platform::MemoryDefaultsStore defaults;
    design::AccentStore accent(defaults, true);
    PermissionHostWindow window(fixture.coordinator, {}, accent, nullptr);
    QList<std::optional<PermissionSurface>> reported;
    // Collects the reports in order for the comparison at the end of the test.
    window.onVisibleSurfaceChanged = [&](const std::optional<PermissionSurface> &surface) { reported.append(surface); };

    // Does not reach the requester yet: the coordinator first puts up the pre-prompt, and the
    // request goes out when Continue is clicked.
    fixture.coordinator.requestIfNeeded(K::Microphone);
    window.render();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ondrel \u2014 Microphone Access"));
    auto *view = qobject_cast<PrePromptView *>(window.content());
    // Stops the test here, since the view is dereferenced next.
    ASSERT_NE(view, nullptr);

    QTest::mouseClick(view->primaryButton(), Qt::LeftButton); // Continue
    EXPECT_EQ(fixture.requester.asked, QList<K>{K::Microphone});
    window.render();
    EXPECT_FALSE(window.isVisible()); // hidden while the dialog asks

    // The checker changes before the completion runs, so the denial is seen both in the answer
    // passed on and in a fresh read of the state.
    fixture.checker.states[K::Microphone] = S::Denied;
    fixture.requester.pending(S::Denied);
    window.render();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ondrel \u2014 Enable Microphone"));
    ASSERT_NE(qobject_cast<DeniedGuidanceView *>(window.content()), nullptr);

    window.close(); // the person's "Done"
    // Closing the window counts as an answer: the coordinator drops the surface at once, before
    // the next render().
    EXPECT_FALSE(fixture.coordinator.currentSurface());
    window.render();
    EXPECT_FALSE(window.isVisible());
    // Four reports: the pre-prompt, nothing while the request is pending, the guidance after the
    // denial, and nothing after the close. The exact list also catches a render() that reports an
    // unchanged surface again.
    EXPECT_EQ(reported, (QList<std::optional<PermissionSurface>>{PermissionSurface::prePrompt(K::Microphone), std::nullopt,
                                                                 PermissionSurface::deniedGuidance(K::Microphone),
                                                                 std::nullopt}));
}

TEST(PermissionHostWindow, TitlesPerSurface)
{
    EXPECT_EQ(PermissionHostWindow::titleFor(std::nullopt), QStringLiteral("Ondrel"));
    EXPECT_EQ(PermissionHostWindow::titleFor(PermissionSurface::relaunchNeeded(K::ScreenRecording)),
              QStringLiteral("Ondrel \u2014 Restart Required"));
    EXPECT_EQ(PermissionHostWindow::titleFor(PermissionSurface::staleGrant(K::Accessibility)),
              QStringLiteral("Ondrel \u2014 Accessibility Access Lost"));
}

// Dragged where no control takes the press, the window follows the pointer;
// a click there, or a drag that starts on a button, leaves it in place.
TEST(PermissionHostWindow, MovesByItsBackground)
{
    CoordinatorFixture fixture;
    platform::MemoryDefaultsStore defaults;
    design::AccentStore accent(defaults, true);
    PermissionHostWindow window(fixture.coordinator, {}, accent, nullptr);
    fixture.coordinator.requestIfNeeded(K::Microphone);
    window.render();
    ASSERT_TRUE(window.isVisible());
    auto *view = qobject_cast<PrePromptView *>(window.content());
    ASSERT_NE(view, nullptr);
    // The view's corner, inside its margin: no control there.
    QWidget *text = view->childAt(4, 4) ? view->childAt(4, 4) : view;
    ASSERT_EQ(qobject_cast<QAbstractButton *>(text), nullptr);

    // Sends a press, the moves and a release straight to one widget. Each step of the path is an
    // offset from the press point, not from the step before: (20, 0) then (60, 40) ends 60 to the
    // right and 40 down.
    const auto drag = [&](QWidget *on, std::initializer_list<QPoint> path) {
        const QPoint local = on->mapFrom(view, QPoint(4, 4));
        const QPoint start = on->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(start), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(on, &press);
        QPoint at = start;
        for (const QPoint &step : path) {
            at = start + step;
            // The local position is worked out again for each event, because the window may have
            // moved under the pointer since the last one. NoButton says that no button caused the
            // event, while LeftButton is the one still held.
            QMouseEvent move(QEvent::MouseMove, QPointF(on->mapFromGlobal(at)), QPointF(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(on, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(on->mapFromGlobal(at)), QPointF(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(on, &release);
    };
    const QPoint before = window.pos();
    // Two pixels across and one down is the jitter of a click and has to stay below the distance
    // that starts a drag.
    drag(text, {QPoint(2, 1)});
    EXPECT_EQ(window.pos(), before) << "a click moved the window";
    QWidget *button = view->primaryButton();
    // Covers the same (60, 40) as the background drag below, so the only thing that differs is
    // where the press landed.
    const auto dragButton = [&] {
        const QPoint start = button->mapToGlobal(QPoint(4, 4));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), QPointF(start), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(button, &press);
        const QPoint at = start + QPoint(60, 40);
        QMouseEvent move(QEvent::MouseMove, QPointF(button->mapFromGlobal(at)), QPointF(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(button->mapFromGlobal(at)), QPointF(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &release);
    };
    dragButton();
    EXPECT_EQ(window.pos(), before) << "a drag from a button moved the window";
    drag(text, {QPoint(20, 0), QPoint(60, 40)});
    // The window ends up offset by the whole path. Had it counted from the point where the drag
    // was recognised, it would lag behind the pointer by the first stretch.
    EXPECT_EQ(window.pos(), before + QPoint(60, 40));
}

// Asked from one of Ondrel's windows (the welcome, kept above the others),
// the question stands in front of it as its transient; once that window
// hides, the question stands by itself again.
TEST(ConsentDialog, StandsInFrontOfTheWindowItIsAskedFrom)
{
    platform::MemoryDefaultsStore defaults;
    design::AccentStore accent(defaults, true);
    QWidget welcome(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    welcome.setGeometry(0, 0, 200, 200);
    welcome.show();
    welcome.activateWindow();
    QCoreApplication::processEvents();
    // The dialog is to pick up the window in use, so the rest means nothing unless the welcome
    // really has the focus.
    ASSERT_EQ(QGuiApplication::focusWindow(), welcome.windowHandle());

    ConsentDialog dialog(accent, nullptr);
    dialog.ask(K::Accessibility, [](permissions::ConsentPromptAnswer) {});
    ASSERT_TRUE(dialog.isVisible());
    // The dialog was built without a parent, so this link can only come from ask().
    EXPECT_EQ(dialog.windowHandle()->transientParent(), welcome.windowHandle());
    welcome.hide();
    // Hiding the welcome is enough to undo the link, with no further call to the dialog.
    EXPECT_EQ(dialog.windowHandle()->transientParent(), nullptr);
    dialog.close();
}

TEST(ConsentDialog, EachQuestionGetsExactlyOneAnswer)
{
    platform::MemoryDefaultsStore defaults;
    design::AccentStore accent(defaults, true);
    ConsentDialog dialog(accent, nullptr);
    QList<permissions::ConsentPromptAnswer> answers;
    // All questions share this recorder, so the list shows both how many answers came and in which
    // order.
    const auto record = [&](permissions::ConsentPromptAnswer answer) { answers.append(answer); };

    dialog.ask(K::Microphone, record);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ondrel \u2014 Allow Microphone"));
    QTest::mouseClick(dialog.view()->primaryButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());

    dialog.ask(K::Calendar, record);
    // Asking while a question is open does not drop the earlier callback: the calendar question
    // gets Dismissed before the new one can be answered.
    dialog.ask(K::Accessibility, record); // the calendar question is closed unanswered
    // Closing the window reports Dismissed, not Deny, so a person who only closes it has not
    // refused.
    dialog.close();
    dialog.ask(K::InputMonitoring, record);
    QTest::mouseClick(dialog.view()->secondaryButton(), Qt::LeftButton);
    // Four questions and four answers, in the order asked: Allow for the microphone, Dismissed for
    // the calendar and for accessibility, Deny for input monitoring. If hiding the dialog after a
    // button press also counted as a dismissal, extra entries would appear.
    EXPECT_EQ(answers, (QList<permissions::ConsentPromptAnswer>{
                           permissions::ConsentPromptAnswer::Allow, permissions::ConsentPromptAnswer::Dismissed,
                           permissions::ConsentPromptAnswer::Dismissed, permissions::ConsentPromptAnswer::Deny}));
}

} // namespace
