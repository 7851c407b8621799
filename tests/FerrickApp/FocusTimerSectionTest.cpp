#include "FerrickApp/focus/FocusTimerSection.h"
#include "FerrickCalendar/PomodoroController.h"
#include "FerrickCalendar/PomodoroDurationPreference.h"
#include "FerrickCalendar/PomodoroPhaseNotifier.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DSTextRoom.h"
#include "FerrickCore/EnumTraits.h"
#include "FerrickDesign/DSReadingOrder.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDesign/StylePalette.h"
#include "Platform/fake/FakeApplicationNotificationSwitch.h"
#include "Platform/fake/FakeUserNotificationCenter.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "BuildTree.h"
#include "EasedPressCheck.h"

#include "FerrickDesign/DSBadge.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSPressableButton.h"
#include "FerrickDesign/DSSwitch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QVariantAnimation>
#include <QDir>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ferrick::app {
namespace {

class FocusTimerSectionTest : public ::testing::Test
{
protected:
    FocusTimerSectionTest()
    {
        notifier = calendar::PomodoroPhaseNotificationAssembly::live(controller, defaults, center, nullptr, nullptr, {});
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(16, 12, 16, 12);
        section = new FocusTimerSection(controller, notifier);
        layout->addWidget(section);
        layout->addStretch();
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, design::DesignScope::environment(&host).themeColor(design::DSColor::bg));
        host.setPalette(palette);
        host.resize(380, 300);
        host.show();
        settle();
    }
    void settle()
    {
        queue.runPending();
        QApplication::processEvents();
    }
    QString buttons() const
    {
        QStringList out;
        for (const QJsonValue &button : section->describe().value(QStringLiteral("buttons")).toArray())
            out << button[QStringLiteral("title")].toString()
                       + (button[QStringLiteral("primary")].toBool() ? QStringLiteral("*") : QString());
        return out.join(QLatin1Char(' '));
    }
    void click(const QString &objectName)
    {
        auto *button = section->findChild<QAbstractButton *>(objectName);
        ASSERT_TRUE(button) << objectName.toStdString();
        button->click();
        settle();
    }
    void save(const QString &name)
    {
        const QString dir = buildtree::binaryDir() + QStringLiteral("/focus-renders");
        QDir().mkpath(dir);
        ASSERT_TRUE(host.grab().toImage().save(dir + u'/' + name + QStringLiteral(".png")));
    }

    platform::ManualClock clock{1000};
    platform::ManualMainQueue queue{clock};
    platform::MemoryDefaultsStore defaults;
    platform::FakeUserNotificationCenter center{queue};
    calendar::PomodoroDurationPreference preference{defaults};
    std::shared_ptr<calendar::PomodoroController> controller =
        calendar::PomodoroController::appDefault(preference, queue, [this] { return clock.now(); });
    std::shared_ptr<calendar::PomodoroPhaseNotifier> notifier;
    QWidget host;
    FocusTimerSection *section = nullptr;
};

// The action buttons are buttons in every style: their titles in the
// style's button face and case (capitals in Manual and Sarang, as every
// other button), before and after the timer starts.
TEST_F(FocusTimerSectionTest, TheActionTitlesAreInTheStylesButtonFaceAndCase)
{
    design::DSFontRegistry::registerBundled();
    design::DesignScope *scope = design::DesignScope::install(&host);
    const auto titles = [this] {
        QStringList out;
        for (const design::DSTextRoom::PaintedText &painted : design::DSTextRoom::paintedTexts(&host)) {
            if (painted.text.compare(QStringLiteral("start"), Qt::CaseInsensitive) == 0
                || painted.text.compare(QStringLiteral("pause"), Qt::CaseInsensitive) == 0
                || painted.text.compare(QStringLiteral("reset"), Qt::CaseInsensitive) == 0)
                out << painted.text + QStringLiteral(" in ") + painted.font.family();
        }
        return out.join(QStringLiteral(", "));
    };
    for (const design::StyleKey style : {design::StyleKey::Manual, design::StyleKey::Sarang, design::StyleKey::Ondrel}) {
        design::DesignEnvironment env;
        env.theme = design::StylePalette::effective(design::ThemeKey::Ondrel, design::ThemeVariant::Dark, style);
        env.style = style;
        scope->setEnvironment(env);
        controller->perform(calendar::PomodoroAction::reset);
        settle();
        const design::DSStyledFont button = design::DSKit::font(design::DSFont::buttonLabel, env);
        const QString face = QStringLiteral(" in ") + button.font.family();
        const auto cased = [&button](const char *title) {
            return design::DSKit::displayText(QString::fromLatin1(title), button);
        };
        EXPECT_EQ(titles(), cased("Start") + face) << core::rawValue(style).toStdString();
        click(QStringLiteral("focusActionStart"));
        EXPECT_EQ(titles(), cased("Pause") + face + QStringLiteral(", ") + cased("Reset") + face)
            << core::rawValue(style).toStdString();
    }
}

TEST_F(FocusTimerSectionTest, FollowsTheTimerThroughItsPhasesAndHidesTheLengthsWhileRunning)
{
    QJsonObject shown = section->describe();
    EXPECT_EQ(shown[QStringLiteral("badge")].toString(), QStringLiteral("Ready"));
    EXPECT_EQ(shown[QStringLiteral("countdown")].toString(), QStringLiteral("🍅 25:00"));
    EXPECT_EQ(buttons(), QStringLiteral("Start*"));
    EXPECT_TRUE(shown[QStringLiteral("durationRowShown")].toBool());
    EXPECT_EQ(shown[QStringLiteral("selectedDuration")].toString(), QStringLiteral("25m"));
    EXPECT_FALSE(shown[QStringLiteral("pulsing")].toBool());
    save(QStringLiteral("ready"));

    click(QStringLiteral("focusDuration45"));
    EXPECT_EQ(defaults.doubleValue(calendar::PomodoroDurationPreference::durationKey), 2700);
    EXPECT_EQ(section->describe()[QStringLiteral("countdown")].toString(), QStringLiteral("🍅 45:00"));

    click(QStringLiteral("focusActionStart"));
    queue.advance(3);
    settle();
    shown = section->describe();
    EXPECT_EQ(shown[QStringLiteral("badge")].toString(), QStringLiteral("Focus"));
    EXPECT_EQ(shown[QStringLiteral("countdown")].toString(), QStringLiteral("🍅 44:57"));
    EXPECT_EQ(shown[QStringLiteral("spoken")].toString(), QStringLiteral("Focus — 🍅 44:57 remaining"));
    EXPECT_EQ(buttons(), QStringLiteral("Pause Reset"));
    EXPECT_FALSE(shown[QStringLiteral("durationRowShown")].toBool());
    EXPECT_TRUE(shown[QStringLiteral("pulsing")].toBool());
    save(QStringLiteral("focus"));

    click(QStringLiteral("focusActionPause"));
    queue.advance(600);
    settle();
    shown = section->describe();
    EXPECT_EQ(shown[QStringLiteral("badge")].toString(), QStringLiteral("Paused"));
    EXPECT_EQ(shown[QStringLiteral("countdown")].toString(), QStringLiteral("🍅 44:57"));
    EXPECT_EQ(buttons(), QStringLiteral("Resume* Reset"));
    EXPECT_FALSE(shown[QStringLiteral("pulsing")].toBool());

    click(QStringLiteral("focusActionResume"));
    queue.advance(2697);
    settle();
    EXPECT_EQ(section->describe()[QStringLiteral("badge")].toString(), QStringLiteral("Break"));
    EXPECT_EQ(buttons(), QStringLiteral("Skip* Pause Reset"));
    save(QStringLiteral("break"));
}

TEST_F(FocusTimerSectionTest, APhaseColourFadesInAThirdOfASecondAndOnlyThePrimaryButtonCastsAShadow)
{
    const design::DesignEnvironment env = design::DesignScope::environment(section);
    const QColor ready = env.accentColor(design::DSAccentRole::Mark);
    const QColor running = env.themeColor(design::DSColor::success);
    auto *badge = section->findChild<design::DSBadge *>();
    ASSERT_TRUE(badge);
    EXPECT_EQ(section->shownTint(), ready);
    auto shadow = [this](const QString &name) {
        auto *button = section->findChild<QAbstractButton *>(name);
        return button ? qobject_cast<QGraphicsDropShadowEffect *>(button->graphicsEffect()) : nullptr;
    };
    QGraphicsDropShadowEffect *start = shadow(QStringLiteral("focusActionStart"));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->offset(), QPointF(0, 2));
    EXPECT_EQ(start->blurRadius(), 16);

    click(QStringLiteral("focusActionStart"));
    // The badge and the glow fade from the old colour to the new, easing out.
    QVariantAnimation *fade = section->tintFade();
    ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade->duration(), 300);
    fade->setCurrentTime(0);
    EXPECT_EQ(section->shownTint(), ready);
    fade->setCurrentTime(150);
    const QColor halfway = section->shownTint();
    EXPECT_NE(halfway, ready);
    EXPECT_NE(halfway, running);
    EXPECT_EQ(badge->resolvedTint(), halfway);
    save(QStringLiteral("badge-fading"));
    fade->setCurrentTime(300);
    EXPECT_EQ(section->shownTint(), running);
    EXPECT_EQ(badge->resolvedTint(), running);

    // Running work offers Pause and Reset, neither prominent: no shadow.
    EXPECT_FALSE(shadow(QStringLiteral("focusActionPause")));
    EXPECT_FALSE(shadow(QStringLiteral("focusActionReset")));
    click(QStringLiteral("focusActionPause"));
    EXPECT_TRUE(shadow(QStringLiteral("focusActionResume")));
    EXPECT_FALSE(shadow(QStringLiteral("focusActionReset")));

    // The switches' labels are 10-point text.
    for (auto *toggle : section->findChildren<design::DSSwitch *>())
        EXPECT_EQ(toggle->labelFont().size, 10) << toggle->text().toStdString();
    save(QStringLiteral("paused-shadow"));
}

// A section made before it is placed (as the tab makes it) takes the look of
// where it is put: Manual draws frames, so the prominent button casts no
// shadow, and in light mode the idle countdown is drawn in the light palette's
// dark text before the timer was ever started.
TEST_F(FocusTimerSectionTest, PutUnderManualInLightModeItCastsNoShadowAndItsCountdownIsDark)
{
    QWidget manual;
    design::DesignEnvironment env;
    env.style = design::StyleKey::Manual;
    env.theme = design::StylePalette::effective(design::ThemeKey::Ondrel, design::ThemeVariant::Light, env.style);
    env.colorScheme = design::ColorScheme::Light;
    design::DesignScope::install(&manual)->setEnvironment(env);
    section->setParent(&manual);
    auto *start = section->findChild<QAbstractButton *>(QStringLiteral("focusActionStart"));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->graphicsEffect(), nullptr) << "Manual draws frames instead of shadows";
    auto *countdown = section->findChild<QLabel *>(QStringLiteral("focusTimerCountdown"));
    ASSERT_TRUE(countdown);
    EXPECT_EQ(countdown->palette().color(QPalette::WindowText), env.themeColor(design::DSColor::text));
    EXPECT_LT(qGray(countdown->palette().color(QPalette::WindowText).rgb()), 100);
}

// The action buttons take the kit's press: eased into and out of over 0.12 s,
// and at once under reduce motion, also for buttons the next state brings.
TEST_F(FocusTimerSectionTest, ActionButtonsEaseIntoAndOutOfAPress)
{
    auto action = [this](const QString &name) { return section->findChild<design::DSPressableButton *>(name); };
    testsupport::expectEasedPress(action(QStringLiteral("focusActionStart")));
    EXPECT_EQ(buttons(), QStringLiteral("Start*")) << "sliding off before letting go starts nothing";

    section->setReducesMotion([] { return true; });
    testsupport::expectEasedPress(action(QStringLiteral("focusActionStart")), true);
    click(QStringLiteral("focusActionStart"));
    testsupport::expectEasedPress(action(QStringLiteral("focusActionReset")), true);
}

// No notification service refuses nothing: switched on, the switch stays on,
// stored so, and the line under it names what is missing (not a refusal);
// it goes once a service answers.
TEST_F(FocusTimerSectionTest, WithoutANotificationServiceTheSwitchStaysAsSetAndTheLineNamesTheMissingService)
{
    center.server().setOwner(QString());
    QAbstractButton *toggle = nullptr;
    for (QAbstractButton *button : section->findChildren<QAbstractButton *>())
        if (button->accessibleName() == QStringLiteral("Notify when a phase ends"))
            toggle = button;
    ASSERT_TRUE(toggle);
    toggle->click();
    settle();
    QJsonObject shown = section->describe();
    EXPECT_TRUE(shown[QStringLiteral("notifyOn")].toBool());
    EXPECT_EQ(shown[QStringLiteral("warning")].toString(), FocusTimerSection::noServiceText);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("ferrick.pomodoro.notifyPhaseEnd")), true);
    save(QStringLiteral("no-service"));

    // Showing the section again with a service running: on, and no line.
    center.server().setOwner(QStringLiteral(":1.400"));
    host.hide();
    host.show();
    settle();
    shown = section->describe();
    EXPECT_TRUE(shown[QStringLiteral("notifyOn")].toBool());
    EXPECT_FALSE(shown[QStringLiteral("deniedLineShown")].toBool());
}

// Stored on from an earlier session, started where no service answers: the
// first showing names the missing service, not a refusal, and neither the
// switch nor what is stored is turned off.
TEST(FocusTimerSectionNotifications, StoredOnWithoutAServiceStaysOnAtTheFirstShowingAndNamesTheCause)
{
    platform::ManualClock clock{1000};
    platform::ManualMainQueue queue{clock};
    platform::MemoryDefaultsStore defaults;
    defaults.setValue(QStringLiteral("ferrick.pomodoro.notifyPhaseEnd"), true);
    platform::FakeUserNotificationCenter center{queue};
    center.server().setOwner(QString());
    calendar::PomodoroDurationPreference lengths{defaults};
    const auto controller = calendar::PomodoroController::appDefault(lengths, queue, [&clock] { return clock.now(); });
    const auto notifier =
        calendar::PomodoroPhaseNotificationAssembly::live(controller, defaults, center, nullptr, nullptr, {});
    queue.runPending();
    FocusTimerSection section(controller, notifier);
    section.show();
    queue.runPending();
    QApplication::processEvents();
    const QJsonObject shown = section.describe();
    EXPECT_TRUE(shown[QStringLiteral("notifyOn")].toBool());
    EXPECT_EQ(shown[QStringLiteral("warning")].toString(), FocusTimerSection::noServiceText);
    EXPECT_NE(shown[QStringLiteral("warning")].toString(), FocusTimerSection::deniedText);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("ferrick.pomodoro.notifyPhaseEnd")), true);
}

TEST_F(FocusTimerSectionTest, TheDesktopSwitchingOndrelsNotificationsOffShowsTheWarningLine)
{
    auto desktopSwitch = std::make_shared<platform::FakeApplicationNotificationSwitch>(queue);
    center.setApplicationSwitch(desktopSwitch);
    QAbstractButton *toggle = nullptr;
    for (QAbstractButton *button : section->findChildren<QAbstractButton *>())
        if (button->accessibleName() == QStringLiteral("Notify when a phase ends"))
            toggle = button;
    ASSERT_TRUE(toggle);

    // On while the desktop lets Ondrel notify.
    toggle->click();
    settle();
    EXPECT_TRUE(section->describe()[QStringLiteral("notifyOn")].toBool());
    EXPECT_FALSE(section->describe()[QStringLiteral("deniedLineShown")].toBool());

    // Switched off in the desktop's settings: the next showing reads it.
    desktopSwitch->setEnabled(false);
    host.hide();
    host.show();
    settle();
    QJsonObject shown = section->describe();
    EXPECT_FALSE(shown[QStringLiteral("notifyOn")].toBool());
    EXPECT_EQ(shown[QStringLiteral("warning")].toString(), FocusTimerSection::deniedText);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("ferrick.pomodoro.notifyPhaseEnd")), false);

    // Turning Ondrel's switch on again is refused while the desktop's is off.
    toggle->click();
    settle();
    EXPECT_FALSE(section->describe()[QStringLiteral("notifyOn")].toBool());
    EXPECT_TRUE(section->describe()[QStringLiteral("deniedLineShown")].toBool());
    save(QStringLiteral("denied-by-desktop"));

    desktopSwitch->setEnabled(true);
    toggle->click();
    settle();
    shown = section->describe();
    EXPECT_TRUE(shown[QStringLiteral("notifyOn")].toBool());
    EXPECT_FALSE(shown[QStringLiteral("deniedLineShown")].toBool());
}

// What a keyboard user meets: Space on an action button runs it, and the same
// button, still focused, shows what the new state offers in its place; a
// button that a new state makes takes its place in the Tab order.
class FocusTimerKeyboardTest : public FocusTimerSectionTest
{
protected:
    FocusTimerKeyboardTest()
    {
        QApplication::setActiveWindow(&host);
        settle();
    }
    QAbstractButton *button(const QString &title) const
    {
        return section->findChild<QAbstractButton *>(QStringLiteral("focusAction") + title);
    }
    void space(QWidget *target)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(target, &release);
        settle();
    }
    /// The section's Tab stops as the focus chain walks them from the first.
    QStringList chain() const
    {
        const QList<QWidget *> stops = design::DSReadingOrder::layoutStops(section);
        QStringList out;
        QWidget *first = section->actionButtons().value(0);
        QWidget *w = first;
        do {
            if (stops.contains(w) && w->isVisibleTo(section))
                out << (w->accessibleName().isEmpty() ? w->property("text").toString() : w->accessibleName());
            w = w->nextInFocusChain();
        } while (w && w != first);
        return out;
    }
};

TEST_F(FocusTimerKeyboardTest, EveryActionLeavesThePressedButtonInPlaceWithTheFocus)
{
    struct Step {
        const char *press;
        double advanceAfter; // seconds of the timer running after the press
        const char *sameButtonShows;
        const char *buttons;
    };
    // From idle through a work segment, its break, a skip and a reset.
    const Step steps[] = {
        {"Start", 0, "Pause", "Pause Reset"},
        {"Pause", 0, "Resume", "Resume* Reset"},
        {"Resume", 25 * 60, "Pause", "Skip* Pause Reset"}, // the break begins under the focused Pause
        {"Pause", 0, "Resume", "Skip* Resume Reset"},
        {"Resume", 0, "Pause", "Skip* Pause Reset"},
        {"Skip", 0, "Pause", "Pause Reset"},
        {"Reset", 0, "Start", "Start*"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.press);
        QAbstractButton *pressed = button(QString::fromLatin1(step.press));
        ASSERT_TRUE(pressed);
        pressed->setFocus(Qt::TabFocusReason);
        space(pressed);
        if (step.advanceAfter > 0) {
            queue.advance(step.advanceAfter);
            settle();
        }
        EXPECT_EQ(buttons(), QString::fromLatin1(step.buttons));
        EXPECT_EQ(button(QString::fromLatin1(step.sameButtonShows)), pressed) << "the pressed button was replaced";
        EXPECT_EQ(QApplication::focusWidget(), pressed) << "the focus left the pressed button";
        EXPECT_EQ(pressed->text(), QString::fromLatin1(step.sameButtonShows));
    }
}

TEST_F(FocusTimerKeyboardTest, ARemovedButtonHandsTheFocusToItsNeighbourAndTabFollowsReadingOrder)
{
    button(QStringLiteral("Start"))->click();
    settle();
    // Reset made while running comes after Pause, and both before the switches.
    EXPECT_EQ(chain().join(u'|'), QStringLiteral("Pause|Reset|Stop after break|Notify when a phase ends"));
    // A pointer press leaves the keyboard focus where it was. Reset pressed
    // with the pointer while the focus is on Pause: Reset stays (as Start)
    // and Pause, which goes, hands the focus to it.
    QAbstractButton *pause = button(QStringLiteral("Pause"));
    QAbstractButton *reset = button(QStringLiteral("Reset"));
    pause->setFocus(Qt::TabFocusReason);
    reset->click();
    settle();
    EXPECT_EQ(buttons(), QStringLiteral("Start*"));
    EXPECT_EQ(button(QStringLiteral("Start")), reset);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget(), reset)
        << "the focus went to " << QApplication::focusWidget()->objectName().toStdString();
    // Idle again: the lengths come back after the switches.
    EXPECT_EQ(chain().join(u'|'), QStringLiteral("Start|Stop after break|Notify when a phase ends|15 minute session|"
                                                 "25 minute session|45 minute session|60 minute session"));
}

} // namespace
} // namespace ferrick::app
