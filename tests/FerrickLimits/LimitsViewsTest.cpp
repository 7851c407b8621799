/*
 * Exercises the footer that shows the limit lines and the settings page for them, with real
 * widgets and fake surroundings. In the footer tests, scripted readers feed a controller whose
 * results arrive when the manual queue is run; the rows then change on the next turn of the Qt
 * event loop, so tests run the queue first and process events second. The settings tests click
 * buttons and switches and look at the stored keys, the copied texts and the captions. Time,
 * defaults and notification permission are all supplied by the fixtures.
 */
#include "FerrickLimits/AILimitsSettingsSection.h"
#include "FerrickLimits/ClaudeStatuslineOnboarding.h"
#include "FerrickLimits/LimitsController.h"
#include "Platform/fake/HeldReads.h"
#include "FerrickLimits/LimitsFooterRow.h"
#include "FerrickLimits/LimitsFooterView.h"
#include "FerrickLimits/LimitsRoots.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSwitch.h"
#include "LimitsTestTree.h"
#include "Platform/fake/FakeUserNotificationCenter.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

using namespace ferrick::limits;
using ferrick::limits::test::LimitsTestTree;
using ferrick::platform::ManualClock;
using ferrick::platform::ManualMainQueue;
using ferrick::platform::MemoryDefaultsStore;

namespace {

const double now0 = 1'767'621'600; // 5 Jan 2026 14:00 UTC

// Builds a token line by hand, without the formatter. The call to action is a segment with the
// action ink after one more separator, and the spoken text is the same with or without it.
LimitsFormatter::Line tokenLine(bool withCTA)
{
    LimitsFormatter::Line line{{{QStringLiteral("Claude"), LimitsInk::value},
                                {QStringLiteral(" \u00B7 "), LimitsInk::label},
                                {QStringLiteral("1.5K tokens"), LimitsInk::value}},
                               QStringLiteral("Claude has used 1500 tokens")};
    if (withCTA) {
        line.segments.push_back({QStringLiteral(" \u00B7 "), LimitsInk::label});
        line.segments.push_back({QStringLiteral("show percent"), LimitsInk::action});
    }
    return line;
}

TEST(LimitsFooterRow, InksCallToActionAndTheSpokenRefresh)
{
    using namespace ferrick::design;
    // The flag in the second argument lifts a label from the secondary to the full text colour,
    // but has no such effect on muted ink. Warning and critical ink map to the warning and danger
    // colours.
    EXPECT_EQ(LimitsFooterRow::color(LimitsInk::label, false), DSColor::textSecondary);
    EXPECT_EQ(LimitsFooterRow::color(LimitsInk::label, true), DSColor::text);
    EXPECT_EQ(LimitsFooterRow::color(LimitsInk::muted, true), DSColor::textMuted) << "a rolled line stays muted";
    EXPECT_EQ(LimitsFooterRow::color(LimitsInk::warning, false), DSColor::warning);
    EXPECT_EQ(LimitsFooterRow::color(LimitsInk::critical, false), DSColor::danger);

    int taps = 0, ctas = 0;
    // The two counters keep the row's two actions apart: `taps` counts refreshes of the line and
    // `ctas` counts presses of the call to action.
    LimitsFooterRow claude(tokenLine(true), [&] { ++taps; }, [&] { ++ctas; });
    claude.resize(600, 12);
    ASSERT_TRUE(claude.ctaButton());
    EXPECT_EQ(claude.ctaButton()->text(), QStringLiteral("show percent"));
    // Pressing the button must run its own action alone. If the click also reached the row, it
    // would start a refresh too and `taps` would be 1.
    claude.ctaButton()->click();
    EXPECT_EQ(ctas, 1);
    EXPECT_EQ(taps, 0);

    // The same line in a row without a call to action draws no button.
    LimitsFooterRow codex(tokenLine(true), [&] { ++taps; }, nullptr);
    EXPECT_FALSE(codex.ctaButton());

    // A screen reader gets the spoken text as the row's name, not the visible segments, and a
    // single named action that runs the same callback as a tap.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&claude);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Claude has used 1500 tokens"));
    QAccessibleActionInterface *actions = accessible->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(), QStringList{QStringLiteral("Refresh limits")});
    actions->doAction(QStringLiteral("Refresh limits"));
    EXPECT_EQ(taps, 1);
}

// The call to action is reached as any button is: a Tab stop named by its
// text, pressed by Return and Space, drawn with the focus ring only while the
// keyboard is on it.
TEST(LimitsFooterRow, TheCallToActionIsATabStopThatReturnAndSpacePress)
{
    int taps = 0, ctas = 0;
    QWidget window;
    // Created before the row because Qt's default Tab order follows the order of creation: one Tab
    // from this button should land on the call to action.
    auto *before = new QPushButton(QStringLiteral("before"), &window);
    auto *row = new LimitsFooterRow(tokenLine(true), [&] { ++taps; }, [&] { ++ctas; }, &window);
    row->setGeometry(0, 40, 600, 12);
    window.resize(600, 60);
    window.show();
    // Keyboard focus needs an active window, so the window is shown and activated, and pending
    // events are handled, before any focus is set.
    QApplication::setActiveWindow(&window);
    LimitsFooterButton *cta = row->ctaButton();
    ASSERT_TRUE(cta);
    QApplication::processEvents();
    // The picture without a focus ring, taken before the keyboard reaches the button. Later
    // pictures are compared with it: different after Tab, the same after a mouse click.
    const QImage unfocused = cta->grab().toImage();

    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(cta->hasFocus()) << "Tab passes the call to action by";
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(cta);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("show percent"));
    EXPECT_NE(cta->grab().toImage(), unfocused) << "no focus ring";

    // Space, Return and the keypad's Enter are three separate key codes, so each is pressed on its
    // own and must add exactly one to the count.
    QTest::keyClick(cta, Qt::Key_Space);
    EXPECT_EQ(ctas, 1);
    QTest::keyClick(cta, Qt::Key_Return);
    EXPECT_EQ(ctas, 2);
    QTest::keyClick(cta, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(ctas, 3);
    EXPECT_EQ(taps, 0) << "the line's refresh is not run by the button";

    // A click leaves no ring: the ring is the keyboard's.
    before->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(cta, Qt::LeftButton);
    EXPECT_EQ(ctas, 4);
    // Whether a click gives a button focus can differ between platforms. If it does, the button
    // must still look as it did without focus.
    if (cta->hasFocus())
        EXPECT_EQ(cta->grab().toImage(), unfocused);
}

// A reader whose answer the test can replace at any moment: `latest` returns whatever `state`
// holds when it is called.
class ScriptedCodex final : public CodexLimitsReading
{
public:
    CodexLimitsState state = LimitsNotInstalled{};
    // Points to a counter owned by the fixture. It must be set before watching begins, since
    // `watchingDidBegin` increments through it without a check.
    int *began = nullptr;
    CodexLimitsState latest() override { return state; }
    void watchingDidBegin() override { ++*began; }
};

class FixedClaude final : public ClaudeUsageReading
{
public:
    ClaudeUsageState state = LimitsNotInstalled{};
    ClaudeUsageState latest() override { return state; }
};

// Builds a controller on fake parts. The order of the members matters: the queue is built from the
// clock, and the controller, declared last, is destroyed first, while the queue, the reads and the
// defaults it was given still exist.
struct FooterFixture : testing::Test {
    ManualClock clock;
    ManualMainQueue queue{clock};
    ferrick::platform::InPlaceReads reads;
    MemoryDefaultsStore defaults;
    ScriptedCodex *codex = nullptr;
    FixedClaude *claude = nullptr;
    int began = 0;
    std::unique_ptr<LimitsController> controller;

    void SetUp() override
    {
        LimitsController::Readers readers;
        auto c = std::make_unique<ScriptedCodex>();
        c->began = &began;
        // Kept as a plain pointer before ownership moves on with the readers, so a test can still
        // change the state. It must not be used once the reader has been destroyed.
        codex = c.get();
        auto u = std::make_unique<FixedClaude>();
        claude = u.get();
        readers.codex = std::move(c);
        readers.claude = std::move(u);
        // "Now" is always `now0`, so the ages and clock times on the lines do not change while a
        // test runs.
        controller = std::make_unique<LimitsController>(std::move(readers), nullptr, defaults, QTimeZone::utc(), queue,
                                                        reads, [] { return now0; });
    }
};

TEST_F(FooterFixture, RowsFollowTheControllerWhileShownAndShareOneRung)
{
    // The first window resets at 15:00 and was measured at 13:59. At 42 % after 239 of 300 minutes
    // it will not run out before then, so the line carries the reset clause that the narrow width
    // below counts on.
    codex->state = LimitsAvailable<CodexLimitsSnapshot>{
        {CodexLimitsWindow{42, 300, now0 + 3600}, CodexLimitsWindow{13, 10080, now0 + 86400}, now0 - 60}};
    claude->state = LimitsAvailable<ClaudeUsageSnapshot>{{1500, false, std::nullopt, now0 - 60}};
    int percentOpened = 0;
    QWidget window;
    auto *footer = new LimitsFooterView(*controller, [&] { ++percentOpened; }, [] { return now0; }, &window);
    EXPECT_EQ(footer->sizeHint().height(), 0) << "no lines yet: no height";
    // Wide enough for the longest rung of both lines, so the 7d figure and the call to action can
    // be expected.
    footer->resize(2000, 26);
    window.show();
    // The count rises as soon as the window is shown, before the queue has run; making and
    // resizing the view is not what the test relies on to start.
    EXPECT_EQ(began, 1) << "showing starts the controller";
    queue.runPending(); // the readings come back
    QCoreApplication::processEvents(); // the rows follow a turn later
    ASSERT_TRUE(footer->codexRow());
    ASSERT_TRUE(footer->claudeRow());
    EXPECT_EQ(footer->height(), 26);
    EXPECT_TRUE(footer->codexRow()->line().visible().contains(QStringLiteral("7d 13%")));
    // The Codex line offers nothing to press. The Claude line does, because its state is a token
    // count, and pressing it runs the callback given to the view.
    EXPECT_FALSE(footer->codexRow()->ctaButton());
    ASSERT_TRUE(footer->claudeRow()->ctaButton());
    footer->claudeRow()->ctaButton()->click();
    EXPECT_EQ(percentOpened, 1);

    // Narrow: the Codex line drops to a shorter rung, and Claude with it.
    footer->resize(int(LimitsFooterRow::textWidth(QStringLiteral("Codex \u00B7 5h 42% used \u00B7 resets 15:00 \u00B7 as of 13:59"))), 26);
    ASSERT_TRUE(footer->codexRow());
    EXPECT_FALSE(footer->codexRow()->line().visible().contains(QStringLiteral("7d")));
    EXPECT_FALSE(footer->claudeRow()->ctaButton()) << "the second Claude rung has no call to action";

    // Hiding stops the controller at once, but the rows go away a turn later, which is why events
    // are processed between the two groups of checks.
    window.hide();
    EXPECT_FALSE(controller->isActive()) << "leaving the screen stops it";
    QCoreApplication::processEvents();
    EXPECT_FALSE(footer->codexRow());
    EXPECT_EQ(footer->height(), 0);
}

TEST_F(FooterFixture, ATapThatBringsNewFiguresKeepsTheTappedRowUntilItsReleaseIsDone)
{
    codex->state = LimitsAvailable<CodexLimitsSnapshot>{
        {CodexLimitsWindow{42, 300, now0 + 3600}, CodexLimitsWindow{13, 10080, now0 + 86400}, now0 - 60}};
    QWidget window;
    auto *footer = new LimitsFooterView(*controller, [] {}, [] { return now0; }, &window);
    footer->resize(2000, 26);
    window.show();
    queue.runPending();
    QCoreApplication::processEvents();
    ASSERT_TRUE(footer->codexRow());

    // The reader has new figures by the time the line is tapped: the tap's
    // refresh publishes them while the row handles its release.
    codex->state = LimitsAvailable<CodexLimitsSnapshot>{
        {CodexLimitsWindow{77, 300, now0 + 3600}, CodexLimitsWindow{13, 10080, now0 + 86400}, now0 - 1}};
    // A QPointer turns null when its object is deleted. That makes it possible to ask after the
    // release whether the row still exists, where a plain pointer would dangle.
    QPointer<LimitsFooterRow> tapped = footer->codexRow();
    const QPointF inside(20, 6);
    QMouseEvent press(QEvent::MouseButtonPress, inside, tapped->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The event carries the left button as the one that changed, but no button as still held,
    // which is how Qt describes the end of a click.
    QMouseEvent release(QEvent::MouseButtonRelease, inside, tapped->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // `sendEvent` delivers the event before it returns, so the whole refresh started by the
    // release runs inside the row's own handler. Deleting the row at that point would leave the
    // handler running on a destroyed object.
    QApplication::sendEvent(tapped, &press);
    QApplication::sendEvent(tapped, &release);
    EXPECT_TRUE(tapped) << "the tapped row outlived its own release event";

    queue.runPending();
    QCoreApplication::processEvents();
    ASSERT_TRUE(footer->codexRow());
    // The row must be the same object and not just an equal one: its line is replaced in place,
    // from 42 % to 77 %.
    EXPECT_EQ(footer->codexRow(), tapped.data()) << "the new figures show on the row that was tapped";
    EXPECT_TRUE(footer->codexRow()->line().visible().contains(QStringLiteral("77%")))
        << footer->codexRow()->line().visible().toStdString();
    // The accessible name has to be renewed together with the line, or a screen reader would go on
    // reading the old figures.
    EXPECT_EQ(footer->codexRow()->accessibleName(), footer->codexRow()->line().spoken);
}

// Answers permission questions with the current value of `granted`, which a test can change
// between clicks. The completions are called before the methods return, so there is no answer to
// wait for.
struct RefusingAuthorizer final : LimitsNotificationAuthorizing {
    bool granted = false;
    int requests = 0;
    void authorizationStatus(std::function<void(NotificationAuthorizationState)> completion) override
    {
        completion(granted ? NotificationAuthorizationState::authorized : NotificationAuthorizationState::denied);
    }
    void requestAuthorization(std::function<void(bool)> completion) override
    {
        ++requests;
        completion(granted);
    }
};

// Builds the settings page on a temporary tree and records what it does to the outside: copied
// texts in order, and requests to cancel Codex starts. The page holds callbacks and a pointer into
// this fixture, so it must be destroyed before the fixture is.
struct PageFixture : testing::Test {
    LimitsTestTree tree;
    MemoryDefaultsStore defaults;
    std::shared_ptr<RefusingAuthorizer> authorizer = std::make_shared<RefusingAuthorizer>();
    QStringList copied;
    int cancels = 0;

    std::unique_ptr<AILimitsSettingsSection> make()
    {
        AILimitsSettingsSection::Inputs inputs;
        // `path` only builds these names. The fixture creates neither folder, so each test starts
        // from a state in which nothing has been set up.
        inputs.dataDirectory = tree.path(QStringLiteral("data"));
        inputs.home = tree.path(QStringLiteral("home"));
        inputs.defaults = &defaults;
        inputs.authorizer = authorizer;
        inputs.copyText = [this](const QString &text) { copied << text; };
        inputs.cancelCodexStarts = [this] { ++cancels; };
        return std::make_unique<AILimitsSettingsSection>(std::move(inputs));
    }
    // Finds a row by its title and returns its caption, or an empty string if there is no such row
    // or no caption. Switch rows wrap an inner row that holds the caption; anything else is taken
    // to be a plain settings row, without a check, so pass only titles of these two kinds.
    QString caption(AILimitsSettingsSection &page, const QString &title)
    {
        QWidget *row = page.row(title);
        if (!row)
            return {};
        if (auto *toggle = qobject_cast<ferrick::design::DSSettingsToggleRow *>(row))
            return toggle->row()->caption().value_or(QString());
        return static_cast<ferrick::design::DSSettingsRow *>(row)->caption().value_or(QString());
    }
};

TEST_F(PageFixture, RowsCopiesAndTheHookScript)
{
    const auto page = make();
    // Compares the whole list, so adding, renaming or moving a row means changing this test. The
    // titles are also the keys by which the rows are looked up below.
    EXPECT_EQ(page->rowTitles(),
              (QStringList{QStringLiteral("Claude Code"), QStringLiteral("Status"), QStringLiteral("Ask Claude Code to connect"),
                           QStringLiteral("Connect by hand"), QStringLiteral("Use the Claude app's usage data"),
                           QStringLiteral("Use live Codex limits"), QStringLiteral("Notify at 80% and 100%")}));
    EXPECT_EQ(caption(*page, QStringLiteral("Status")),
              QStringLiteral("Not connected yet. After you connect, send any message in Claude Code."));
    EXPECT_TRUE(caption(*page, QStringLiteral("Connect by hand")).endsWith(QStringLiteral("It adds a status line.")));
    EXPECT_TRUE(caption(*page, QStringLiteral("Use live Codex limits")).contains(QStringLiteral("this computer")));
    EXPECT_FALSE(caption(*page, QStringLiteral("Use the Claude app's usage data")).contains(QStringLiteral("macOS")));

    // Each showing writes the hook script, owner-only.
    const QString script = LimitsRoots::statuslineHookScript(tree.path(QStringLiteral("data")));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(script).constData(), &info), 0);
    // The mask strips the bits for the file type and leaves the permissions: 0700 lets the owner
    // read, write and run the script, and gives group and others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    auto *request = page->row(QStringLiteral("Ask Claude Code to connect"))->findChild<QAbstractButton *>();
    ASSERT_TRUE(request);
    request->click();
    auto *snippet = page->row(QStringLiteral("Connect by hand"))->findChild<QAbstractButton *>();
    ASSERT_TRUE(snippet);
    snippet->click();
    ASSERT_EQ(copied.size(), 2);
    // The copies are kept in click order: first the request, which names the status line file,
    // then the settings fragment, which names the hook script.
    EXPECT_EQ(copied[0], AILimitsSettingsSection::requestText(LimitsRoots::statuslineFile(tree.path(QStringLiteral("data")))));
    EXPECT_EQ(copied[1], *ClaudeStatuslineOnboarding::settingsFragment(script));
    QCoreApplication::processEvents();
    // The button is looked up again and not reached through `request`, so the check does not
    // depend on the old button surviving the update.
    EXPECT_EQ(page->row(QStringLiteral("Ask Claude Code to connect"))->findChild<QAbstractButton *>()->text(),
              QStringLiteral("Copied"));
}

TEST_F(PageFixture, SwitchesWriteTheirKeysAndARefusalShowsTheCaption)
{
    const auto page = make();
    // Finds the row anew on each use, because events processed between the clicks may change the
    // page.
    auto toggle = [&](const QString &title) {
        auto *row = qobject_cast<ferrick::design::DSSettingsToggleRow *>(page->row(title));
        EXPECT_TRUE(row);
        return row;
    };
    // The first click turns the switch on and must not cancel anything. The second turns it off,
    // which stores false and asks once for running Codex starts to be cancelled.
    toggle(QStringLiteral("Use live Codex limits"))->themedSwitch()->click();
    EXPECT_EQ(defaults.boolValue(AILimitsSettingsSection::codexLiveKey), true);
    EXPECT_EQ(cancels, 0) << "switching on starts nothing";
    QCoreApplication::processEvents();
    toggle(QStringLiteral("Use live Codex limits"))->themedSwitch()->click();
    EXPECT_EQ(defaults.boolValue(AILimitsSettingsSection::codexLiveKey), false);
    EXPECT_EQ(cancels, 1);

    toggle(QStringLiteral("Use the Claude app's usage data"))->themedSwitch()->click();
    EXPECT_EQ(defaults.boolValue(LimitsController::claudePlanUsageEnabledKey), true);

    // Permission is refused here, so the click must not stick: the key stays false, the switch
    // goes back to off, and the caption explains the refusal.
    toggle(QStringLiteral("Notify at 80% and 100%"))->themedSwitch()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults.boolValue(LimitsController::thresholdNotificationsEnabledKey), false);
    EXPECT_FALSE(toggle(QStringLiteral("Notify at 80% and 100%"))->isOn());
    EXPECT_EQ(caption(*page, QStringLiteral("Notify at 80% and 100%")), AILimitsSettingsSection::deniedCaption);

    // The same switch is tried again after permission is given. An earlier refusal must not block
    // it, and the usual caption has to replace the one about the refusal.
    authorizer->granted = true;
    toggle(QStringLiteral("Notify at 80% and 100%"))->themedSwitch()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults.boolValue(LimitsController::thresholdNotificationsEnabledKey), true);
    EXPECT_TRUE(toggle(QStringLiteral("Notify at 80% and 100%"))->isOn());
    EXPECT_EQ(caption(*page, QStringLiteral("Notify at 80% and 100%")),
              QStringLiteral("Sends a notification when a limit reaches 80% and again at 100%."));
}

} // namespace
