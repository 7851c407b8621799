/*
 * Checks the previews settings page against a plain record of its surroundings, with no real
 * permissions or controllers involved. Features supplies the callbacks the page reads and writes
 * through and two signals that announce changes, so a test alters a field, emits a signal or
 * presses a control, then compares the page with what was recorded. The page takes up the grants
 * when it is shown or refreshGrants is called, and follows permission changes from then on.
 * Table-driven cases cover which sections appear, the rounding of the delay and one saved picture
 * per grant state; the others cover focus, press animation and write-through.
 */
#include "FerrickSettings/PreviewsTab.h"

#include "FerrickDesign/DSKeyedRows.h"
#include "TargetPaths.h"

#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSPressableButton.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSlider.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/StylePalette.h"
#include "FerrickDesign/DesignScope.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace ferrick;
using settings::PreviewsTab;
using Grant = PreviewsTab::Grant;

namespace {

/// What the page reads and writes, recorded.
struct Features {
    // The defaults matter to tests that set nothing: the switcher is on with both grants missing,
    // which is what puts grant buttons inside the switcher section.
    bool dockOn = false;
    double delay = 0.5;
    bool switcherOn = true;
    QString cause;
    bool ax = false;
    bool scr = false;
    // One entry per push from the page, accessibility first and screen recording second, so the
    // size also tells how often the page read the grants.
    std::vector<std::pair<bool, bool>> dockGrants;
    int reconciles = 0;
    // Holds dock switches and grant requests in one list, so their relative order can be checked.
    // Switcher changes are not entered here; they show in switcherOn.
    std::vector<QString> calls;
    core::Signal<> permissionsChanged;
    core::Signal<> causeChanged;

    // The lambdas hold this object's address, so it must stay put and outlive the page. Each test
    // declares its Features before the tab or the host for that reason, since locals are destroyed
    // in reverse order.
    PreviewsTab::Inputs inputs(bool withSwitcher)
    {
        PreviewsTab::Inputs in;
        in.dockPreviewsEnabled = [this] { return dockOn; };
        in.setDockPreviewsEnabled = [this](bool on) {
            dockOn = on;
            calls.push_back(on ? QStringLiteral("enable") : QStringLiteral("disable"));
        };
        in.hoverDelaySeconds = [this] { return delay; };
        // Stops negative delays but sets no upper limit, so a value above the slider's range can
        // be stored.
        in.setHoverDelay = [this](double seconds) { delay = std::max(0.0, seconds); };
        in.setDockGrants = [this](bool a, bool s) { dockGrants.emplace_back(a, s); };
        // Left unset when there is no switcher, which makes the page drop the whole section.
        if (withSwitcher) {
            PreviewsTab::Switcher switcher;
            switcher.isEnabled = [this] { return switcherOn; };
            switcher.setEnabled = [this](bool on) { switcherOn = on; };
            switcher.reconcile = [this] { ++reconciles; };
            switcher.cause = [this] { return cause; };
            // Hands the connection back to the page, so the page decides how long it goes on
            // listening.
            switcher.observeCause = [this](std::function<void()> f) { return causeChanged.connect(std::move(f)); };
            in.switcher = switcher;
        }
        // Anything other than Accessibility is answered with the screen recording flag, which is
        // enough while the tests use just these two grants.
        in.isGranted = [this](Grant g) { return g == Grant::Accessibility ? ax : scr; };
        in.requestIfNeeded = [this](Grant g) {
            calls.push_back(g == Grant::Accessibility ? QStringLiteral("ask ax") : QStringLiteral("ask scr"));
        };
        in.observePermissions = [this](std::function<void()> f) { return permissionsChanged.connect(std::move(f)); };
        in.privacyToolPath = QStringLiteral("/opt/Ondrel.app/Contents/MacOS/ondrel-privacy");
        return in;
    }
};

// Counts entries equal to the whole text, so a title that merely occurs inside a longer sentence
// is not counted.
int count(const QStringList &texts, const QString &text)
{
    return int(texts.count(text));
}

// MARK: What the page shows per state

struct LayoutCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores, as GoogleTest requires.
    const char *name;
    bool withSwitcher;
    bool dockOn;
    bool switcherOn;
    bool ax;
    bool scr;
    // Expected.
    bool switcherSection;
    // Follows the dock switch and not the switcher: the box shows when dock previews are on and at
    // least one grant is missing, with one text per missing grant.
    bool deniedBox;
    bool deniedAX;
    bool deniedSCR;
    // A missing grant has one button in its permission row and a second in the switcher section
    // while the switcher is on. With the switcher on and accessibility missing that makes 2; with
    // the switcher off it is 1, and once granted 0. The denied box adds none.
    int grantAXButtons;
    int grantSCRButtons;
    int granted;
};

class PreviewsTabLayout : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(PreviewsTabLayout, ShowsTheSectionsTheStateCallsFor)
{
    const LayoutCase &c = GetParam();
    Features features;
    features.dockOn = c.dockOn;
    features.switcherOn = c.switcherOn;
    features.ax = c.ax;
    features.scr = c.scr;
    PreviewsTab tab(features.inputs(c.withSwitcher));
    // Reads the grants without showing a window; the sections can then be inspected straight away.
    tab.refreshGrants();
    const QStringList texts = tab.shownTexts();
    EXPECT_EQ(tab.control(QStringLiteral("switcherSection")) != nullptr, c.switcherSection);
    EXPECT_EQ(tab.control(QStringLiteral("deniedState")) != nullptr, c.deniedBox);
    EXPECT_EQ(texts.contains(PreviewsTab::deniedAccessibility), c.deniedAX);
    EXPECT_EQ(texts.contains(PreviewsTab::deniedScreenRecording), c.deniedSCR);
    // On failure, prints all the texts on the page, since a bare count would not tell which button
    // was missing or extra.
    EXPECT_EQ(count(texts, PreviewsTab::grantAccessibilityTitle), c.grantAXButtons) << texts.join('|').toStdString();
    EXPECT_EQ(count(texts, PreviewsTab::grantScreenRecordingTitle), c.grantSCRButtons);
    EXPECT_EQ(count(texts, QStringLiteral("Granted")), c.granted);
    // Always there, and nothing is ever disabled.
    EXPECT_TRUE(texts.contains(QStringLiteral("Permissions")));
    EXPECT_TRUE(texts.contains(PreviewsTab::delayTitle));
    for (QWidget *widget : tab.findChildren<QWidget *>())
        EXPECT_TRUE(widget->isEnabled());
    // The closing note stays whenever the section is there; the warnings only while the switcher is on.
    EXPECT_EQ(texts.contains(PreviewsTab::switcherClosingNote), c.switcherSection);
    EXPECT_EQ(texts.contains(PreviewsTab::switcherNeedsAccessibility), c.switcherSection && c.switcherOn && !c.ax);
    EXPECT_EQ(texts.contains(PreviewsTab::switcherWithoutScreenRecording), c.switcherSection && c.switcherOn && !c.scr);
}

// Each row pairs a state with what it must produce. In DockOnScreenRecordingMissing, for example,
// the switcher is off and accessibility is granted, so the box names screen recording alone, one
// button offers it, and one row reads Granted.
INSTANTIATE_TEST_SUITE_P(
    Rows, PreviewsTabLayout,
    testing::Values(
        //          name                                 sw     dock   swOn   ax     scr    sect   box    bAX    bSCR  gAX gSCR ok
        LayoutCase{"NoSwitcherControllerNoSection", false, false, false, false, false, false, false, false, false, 1, 1, 0},
        LayoutCase{"DockOffBothMissingNoBox", true, false, false, false, false, true, false, false, false, 1, 1, 0},
        LayoutCase{"DockOnScreenRecordingMissing", true, true, false, true, false, true, true, false, true, 0, 1, 1},
        LayoutCase{"DockOnBothGrantedNoBox", true, true, true, true, true, true, false, false, false, 0, 0, 2},
        LayoutCase{"SwitcherOnWithoutAccessibility", true, false, true, false, true, true, false, false, false, 2, 0, 1},
        LayoutCase{"SwitcherOnNothingGranted", true, true, true, false, false, true, true, true, true, 2, 2, 0}),
    [](const testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

// MARK: Behaviour

TEST(PreviewsTab, SwitchingDockPreviewsOnAsksForBothGrantsFirstAndOffOnlyDisables)
{
    Features features;
    // Both grants are already there, yet the page still has to ask: whether a request is needed is
    // left to requestIfNeeded, not decided by the page.
    features.ax = features.scr = true;
    PreviewsTab tab(features.inputs(true));
    auto *toggle = qobject_cast<design::DSSettingsToggleRow *>(tab.control(QStringLiteral("dockPreviewsToggle")));
    ASSERT_TRUE(toggle);
    toggle->setOn(true);
    // The signal is sent by hand after setOn. The exact list below also guards against the handler
    // running twice, which would enter each call twice.
    Q_EMIT toggle->toggled(true);
    EXPECT_EQ(features.calls, (std::vector<QString>{QStringLiteral("ask ax"), QStringLiteral("ask scr"), QStringLiteral("enable")}));
    features.calls.clear();
    // Looked up again, so the check holds whether the page kept the row or replaced it.
    auto *again = qobject_cast<design::DSSettingsToggleRow *>(tab.control(QStringLiteral("dockPreviewsToggle")));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isOn());
    Q_EMIT again->toggled(false);
    EXPECT_EQ(features.calls, (std::vector<QString>{QStringLiteral("disable")}));
    // Neither sets an asked flag.
    EXPECT_FALSE(tab.askedFor(Grant::Accessibility));
    EXPECT_FALSE(tab.askedFor(Grant::ScreenRecording));
}

TEST(PreviewsTab, AGrantButtonAsksAndAnUnansweredRequestShowsTheResetCommand)
{
    Features features;
    PreviewsTab tab(features.inputs(true));
    tab.refreshGrants();
    EXPECT_FALSE(tab.control(QStringLiteral("noDialogHint")));
    // The switcher section's button and the row's set the same flag.
    auto *sectionButton = qobject_cast<QAbstractButton *>(
        tab.control(QStringLiteral("switcherSection"))->findChild<QWidget *>(QStringLiteral("grantAccessibility")));
    ASSERT_TRUE(sectionButton);
    sectionButton->click();
    EXPECT_TRUE(tab.askedFor(Grant::Accessibility));
    EXPECT_FALSE(tab.askedFor(Grant::ScreenRecording));
    EXPECT_EQ(features.calls, (std::vector<QString>{QStringLiteral("ask ax")}));
    const QStringList texts = tab.shownTexts();
    EXPECT_TRUE(texts.contains(PreviewsTab::noDialogTitle));
    // The command is the tool path from the inputs followed by the grant's own word. It appears
    // for the grant that was asked for and is still missing, not for the other one, though that is
    // missing too.
    EXPECT_TRUE(texts.contains(QStringLiteral("/opt/Ondrel.app/Contents/MacOS/ondrel-privacy reset accessibility")));
    EXPECT_FALSE(texts.contains(QStringLiteral("/opt/Ondrel.app/Contents/MacOS/ondrel-privacy reset screenRecording")));

    // Granted later: the hint goes, the flag stays.
    features.ax = true;
    // Works although the tab was never shown, because refreshGrants ran above; before either, a
    // change would be ignored, as GrantsAreReadWhenShownAndOnEachLaterPermissionChange checks.
    features.permissionsChanged.emit();
    EXPECT_FALSE(tab.control(QStringLiteral("noDialogHint")));
    EXPECT_TRUE(tab.askedFor(Grant::Accessibility));
    QApplication::processEvents(); // the replaced pages go
}

// The person's own switch, a grant button and a permission change update the
// page in place: the control pressed with Space is the same object afterwards
// and keeps the focus, and the parts that stay are not made anew.
TEST(PreviewsTab, ASwitchAGrantButtonAndAPermissionChangeKeepThePlace)
{
    Features features;
    // Starts off so that Space turns it on, which adds warnings and grant buttons to the very
    // section that holds the focused switch.
    features.switcherOn = false;
    PreviewsTab tab(features.inputs(true));
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    QApplication::processEvents();
    auto *switcherRow = qobject_cast<design::DSSettingsToggleRow *>(tab.control(QStringLiteral("switcherToggle")));
    ASSERT_TRUE(switcherRow);
    // The row is only the container; the key press and the focus belong to the control inside it.
    QWidget *switcher = design::DSKeyedRows::firstFocusable(switcherRow);
    ASSERT_TRUE(switcher);
    // Kept for comparison only: a part that has nothing to do with the change must remain the same
    // object too.
    QWidget *enable = tab.control(QStringLiteral("dockPreviewsToggle"));

    switcher->setFocus(Qt::TabFocusReason);
    QTest::keyClick(switcher, Qt::Key_Space);
    QApplication::processEvents();
    ASSERT_TRUE(features.switcherOn);
    EXPECT_EQ(tab.control(QStringLiteral("switcherToggle")), switcherRow) << "the switch was made anew";
    EXPECT_EQ(QApplication::focusWidget(), switcher) << "the switch lost the focus";
    EXPECT_EQ(tab.control(QStringLiteral("dockPreviewsToggle")), enable);

    // Searched within the permission row, because the switcher section has just gained a button of
    // the same name.
    auto *grant = qobject_cast<QAbstractButton *>(
        tab.control(QStringLiteral("accessibilityRow"))->findChild<QWidget *>(QStringLiteral("grantAccessibility")));
    ASSERT_TRUE(grant);
    grant->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grant, Qt::Key_Space);
    QApplication::processEvents();
    ASSERT_TRUE(tab.askedFor(Grant::Accessibility));
    EXPECT_TRUE(tab.control(QStringLiteral("noDialogHint")));
    EXPECT_EQ(QApplication::focusWidget(), grant) << "the grant button lost the focus";

    // Screen Recording granted meanwhile: the switch with the focus stays.
    switcher->setFocus(Qt::TabFocusReason);
    features.scr = true;
    features.permissionsChanged.emit();
    QApplication::processEvents();
    EXPECT_EQ(tab.control(QStringLiteral("switcherToggle")), switcherRow);
    EXPECT_EQ(QApplication::focusWidget(), switcher);
    EXPECT_EQ(tab.control(QStringLiteral("dockPreviewsToggle")), enable);
}

TEST(PreviewsTab, AGrantButtonIsSmallTextOnAnAccentPlateThatEasesIntoAndOutOfItsPress)
{
    design::DSFontRegistry::registerBundled();
    Features features;
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    // Built without a switcher, so the permission row's button is the one place that offers this
    // grant.
    auto *tab = new PreviewsTab(features.inputs(false));
    layout->addWidget(tab);
    host.resize(480, 700);
    host.show();
    auto *button = qobject_cast<design::DSPressableButton *>(
        tab->control(QStringLiteral("accessibilityRow"))->findChild<QWidget *>(QStringLiteral("grantAccessibility")));
    ASSERT_TRUE(button) << "the kit's pressable button, not a primary button";
    const design::DesignEnvironment env = design::DesignScope::environment(button);
    // The title at 11 points, 8 in from the sides and 4 from top and bottom.
    const QSizeF text = design::DSKit::textSize(
        design::DSKit::font(design::DSFont::text(11, design::DSWeight::medium), env), PreviewsTab::grantAccessibilityTitle);
    // The measured size is cut to whole pixels before the padding is added: 16 is twice 8 and 8 is
    // twice 4. A title of 97.6 by 13.2 would give 113 by 21.
    EXPECT_EQ(button->size(), QSize(int(text.width()) + 16, int(text.height()) + 8));
    EXPECT_EQ(button->text(), PreviewsTab::grantAccessibilityTitle);

    // The face without anything behind it: the plate's top edge mid-way, clear of the
    // title, and its left edge half-way down.
    const auto face = [button] {
        QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Passing only DrawChildren leaves out the window background, so pixels the plate does not
        // cover stay transparent and their alpha can be tested.
        button->render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    // The two points react differently to shrinking. At 0.96, a plate 100 wide loses 4 pixels, 2
    // from each side if centred, which empties the leftmost column; one 20 high loses under half a
    // pixel at the top, so row 1 stays covered and shows the opacity alone.
    const QPoint top(button->width() / 2, 1);
    const QPoint left(0, button->height() / 2);
    const QColor fill = env.accentColor(design::DSAccentRole::Fill);
    QImage rest = face();
    EXPECT_EQ(rest.pixelColor(top).rgb(), fill.rgb());
    EXPECT_EQ(rest.pixelColor(top).alpha(), 255);
    EXPECT_EQ(rest.pixelColor(left).alpha(), 255);

    // Pressed: the face eases to 0.96 of its size and 0.9 of its opacity over 0.12 s.
    QVariantAnimation *press = button->pressAnimation();
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_EQ(press->state(), QAbstractAnimation::Running);
    EXPECT_EQ(press->duration(), 120);
    EXPECT_DOUBLE_EQ(button->pressProgress(), 0.0) << "eases in, not at once";
    // Moves the animation by hand, half-way and then to the end, so no check depends on real time
    // passing.
    press->setCurrentTime(60);
    EXPECT_GT(button->pressProgress(), 0.0);
    EXPECT_LT(button->pressProgress(), 1.0);
    press->setCurrentTime(120);
    EXPECT_DOUBLE_EQ(button->pressProgress(), 1.0);
    const QImage pressed = face();
    // 0.9 of 255 is 229.5, which no pixel can hold; the tolerance of 2 takes in the rounding.
    EXPECT_NEAR(pressed.pixelColor(top).alpha(), 0.9 * 255, 2);
    EXPECT_EQ(pressed.pixelColor(left).alpha(), 0) << "the plate has shrunk away from its left edge";

    // Released inside: asks for the grant, and the face eases back out.
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    // The grant is still missing here, so asking updates the page while the button is easing out;
    // the button and its animation have to survive that.
    EXPECT_TRUE(tab->askedFor(Grant::Accessibility));
    ASSERT_EQ(press->state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(button->pressProgress(), 1.0) << "eases out, not at once";
    press->setCurrentTime(60);
    EXPECT_GT(button->pressProgress(), 0.0);
    EXPECT_LT(button->pressProgress(), 1.0);
    press->setCurrentTime(120);
    EXPECT_DOUBLE_EQ(button->pressProgress(), 0.0);
    QApplication::processEvents(); // the replaced page goes

    // Another style measures the title anew, so it is never cut short.
    design::DesignEnvironment sarang;
    sarang.style = design::StyleKey::Sarang;
    design::DesignScope::install(&host)->setEnvironment(sarang);
    // Fetched anew instead of reusing the old pointer, as the change of style may have replaced
    // the button.
    auto *restyled = tab->control(QStringLiteral("accessibilityRow"))->findChild<QWidget *>(QStringLiteral("grantAccessibility"));
    ASSERT_TRUE(restyled);
    const QSizeF sarangText = design::DSKit::textSize(
        design::DSKit::font(design::DSFont::text(11, design::DSWeight::medium), sarang), PreviewsTab::grantAccessibilityTitle);
    // If both styles measured the title alike, the size check below would pass even for a button
    // that never measured again.
    ASSERT_NE(sarangText.width(), text.width()) << "the styles measure the title alike; the case shows nothing";
    EXPECT_EQ(restyled->size(), QSize(int(sarangText.width()) + 16, int(sarangText.height()) + 8));
}

TEST(PreviewsTab, GrantsAreReadWhenShownAndOnEachLaterPermissionChange)
{
    Features features;
    PreviewsTab tab(features.inputs(true));
    // Not shown yet: a change of the record reads nothing.
    features.permissionsChanged.emit();
    EXPECT_TRUE(features.dockGrants.empty());
    EXPECT_EQ(features.reconciles, 0);

    features.ax = true;
    tab.show();
    ASSERT_EQ(features.dockGrants.size(), 1u);
    // Showing the page passes the grants on to the dock and has the switcher reconcile once, so
    // both counters move together here and again after the change below.
    EXPECT_EQ(features.dockGrants.back(), std::make_pair(true, false));
    EXPECT_EQ(features.reconciles, 1);
    EXPECT_TRUE(tab.liveAccessibility());

    features.scr = true;
    features.permissionsChanged.emit();
    ASSERT_EQ(features.dockGrants.size(), 2u);
    EXPECT_EQ(features.dockGrants.back(), std::make_pair(true, true));
    EXPECT_EQ(features.reconciles, 2);
    EXPECT_TRUE(tab.liveScreenRecording());
}

TEST(PreviewsTab, TheCauseLineShowsWhileTheSwitcherIsOnAndFollowsTheController)
{
    Features features;
    features.ax = features.scr = true;
    PreviewsTab tab(features.inputs(true));
    tab.refreshGrants();
    EXPECT_FALSE(tab.control(QStringLiteral("switcherCause")));
    // Setting the field alone changes nothing on the page; the signal below is what makes it read
    // the cause again.
    features.cause = QStringLiteral("Alt+Tab is held by another program, usually the window manager; free it there "
                                    "to use Ondrel's switcher");
    features.causeChanged.emit();
    auto *line = qobject_cast<QLabel *>(tab.control(QStringLiteral("switcherCause")));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), features.cause);

    auto *toggle = qobject_cast<design::DSSettingsToggleRow *>(tab.control(QStringLiteral("switcherToggle")));
    ASSERT_TRUE(toggle);
    // The cause stays set in the record, so the line can only go because the switcher is off.
    Q_EMIT toggle->toggled(false);
    EXPECT_FALSE(features.switcherOn);
    EXPECT_FALSE(tab.control(QStringLiteral("switcherCause")));
    EXPECT_TRUE(tab.shownTexts().contains(PreviewsTab::switcherClosingNote));
    QApplication::processEvents();
}

TEST(PreviewsTab, TheDelaySliderWritesThroughAndTheLabelShowsTheStoredValue)
{
    Features features;
    features.delay = 2.0; // stored outside the slider's range
    PreviewsTab tab(features.inputs(false));
    auto *value = qobject_cast<QLabel *>(tab.control(QStringLiteral("delayValue")));
    ASSERT_TRUE(value);
    // The label shows what is stored and not where the slider can stand, so 2.0 seconds reads 2000
    // ms.
    EXPECT_EQ(value->text(), QStringLiteral("2000 ms"));
    auto *slider = qobject_cast<design::DSSlider *>(tab.control(QStringLiteral("delaySlider")));
    ASSERT_TRUE(slider);
    // Brings the slider to a known value first, so the nudge below starts from 0.5 and not from
    // the stored 2.0. One step down is 0.05, giving 0.45 seconds, compared with a tolerance
    // because decimal fractions are not exact in a double.
    slider->setValue(0.5);
    slider->nudge(-1);
    EXPECT_NEAR(features.delay, 0.45, 1e-9);
    // The same label pointer as before the change: the text is updated in place.
    EXPECT_EQ(value->text(), QStringLiteral("450 ms"));
}

struct MillisecondsCase {
    const char *name;
    double seconds;
    const char *expected;
};

class PreviewsTabMilliseconds : public testing::TestWithParam<MillisecondsCase>
{
};

TEST_P(PreviewsTabMilliseconds, RoundsToWholeMilliseconds)
{
    EXPECT_EQ(PreviewsTab::milliseconds(GetParam().seconds), QString::fromUtf8(GetParam().expected));
}

// Half a millisecond is the telling case: 0.0005 seconds is 0.5 ms and must give 1, where rounding
// half to even would give 0. Not-a-number has to give 0, because C++ leaves converting it to an
// integer undefined.
INSTANTIATE_TEST_SUITE_P(Rows, PreviewsTabMilliseconds,
                         testing::Values(MillisecondsCase{"Default", 0.5, "500"}, MillisecondsCase{"OneStep", 0.05, "50"},
                                         MillisecondsCase{"Zero", 0, "0"}, MillisecondsCase{"Top", 1.5, "1500"},
                                         MillisecondsCase{"StoredOutsideTheRange", 2, "2000"},
                                         MillisecondsCase{"HalfGoesAwayFromZero", 0.0005, "1"},
                                         MillisecondsCase{"NotANumber", std::nan(""), "0"}),
                         [](const testing::TestParamInfo<MillisecondsCase> &info) { return std::string(info.param.name); });

// MARK: Renders

struct RenderCase {
    // Names both the test and the picture, so two rows sharing a name would write over the same
    // file. It also picks the cause text below.
    const char *name;
    bool dockOn;
    bool switcherOn;
    bool ax;
    bool scr;
    // Defaulted, so a row names a style only when it wants another one.
    design::StyleKey style = design::StyleKey::Ondrel;
};

class PreviewsTabRender : public testing::TestWithParam<RenderCase>
{
};

TEST_P(PreviewsTabRender, SavesThePageForTheGrantState)
{
    const RenderCase &c = GetParam();
    design::DSFontRegistry::registerBundled();
    Features features;
    features.dockOn = c.dockOn;
    features.switcherOn = c.switcherOn;
    features.ax = c.ax;
    features.scr = c.scr;
    // Compared as a std::string, since == on two char pointers would compare addresses. Renaming
    // the HeldElsewhere row means changing this too, or its picture loses the cause line.
    features.cause = c.name == std::string("HeldElsewhere")
        ? QStringLiteral("Alt+Tab is held by another program, usually the window manager; free it there to use "
                         "Ondrel's switcher")
        : QString();
    QWidget host;
    design::DesignEnvironment env;
    env.style = c.style;
    // The theme is worked out for the chosen style, so it has to be computed again whenever the
    // style changes.
    env.theme = design::StylePalette::effective(design::ThemeKey::Ondrel, design::ThemeVariant::Dark, c.style);
    // Installed before the tab is built and before the background colour is read below, so both
    // follow this case's style and theme.
    design::DesignScope::install(&host)->setEnvironment(env);
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(12, 12, 12, 12);
    auto *tab = new PreviewsTab(features.inputs(true));
    layout->addWidget(tab);
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, design::DesignScope::environment(&host).themeColor(design::DSColor::bg));
    host.setPalette(palette);
    host.resize(480, 900);
    host.show();
    QApplication::processEvents();
    // The hint about a missing dialog appears only after a request that is still unanswered, so
    // the button is pressed here to get it into the picture. Cases that have the grant would not
    // show it.
    if (!c.ax)
        tab->pressGrant(Grant::Accessibility);
    QApplication::processEvents();
    const QString directory = QStringLiteral(ONDREL_SETTINGS_SCREENSHOT_DIR);
    QDir().mkpath(directory);
    ASSERT_TRUE(host.grab().toImage().save(directory + QStringLiteral("/previews-tab-") + QString::fromUtf8(c.name)
                                           + QStringLiteral(".png")));
}

// HeldElsewhere has dock previews off and both grants, which leaves the cause line as the thing to
// look at. The two Sarang rows repeat the states with nothing and with everything granted in the
// second style.
INSTANTIATE_TEST_SUITE_P(
    States, PreviewsTabRender,
    testing::Values(RenderCase{"NothingGranted", true, true, false, false},
                    RenderCase{"AccessibilityOnly", true, true, true, false},
                    RenderCase{"BothGranted", true, true, true, true},
                    RenderCase{"HeldElsewhere", false, true, true, true},
                    RenderCase{"NothingGrantedSarang", true, true, false, false, design::StyleKey::Sarang},
                    RenderCase{"BothGrantedSarang", true, true, true, true, design::StyleKey::Sarang}),
    [](const testing::TestParamInfo<RenderCase> &info) { return std::string(info.param.name); });

} // namespace
