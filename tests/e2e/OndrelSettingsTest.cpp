// The settings page as a person reaches it: a click on the notch opens the
// panel, a click on the gear opens the settings page, the arrow keys walk its
// sections, and a theme chosen on Appearance redraws the hub. The shortcut
// recorder records a chord pressed through XTest on a live global shortcut
// (its grabbed chord replayed to the recorder), and refuses one another
// program holds.
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "SpawnedProgram.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

class OndrelSettings : public PrivateDesktopTest
{
protected:
    /// Starts Ondrel, opens the panel with a click on the notch and returns the panel window.
    std::optional<WindowInfo> openPanel()
    {
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                             {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
        if (!ondrel.isStarted())
            return std::nullopt;
        const pid_t pid = ondrel.pid();
        const auto notch = windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline);
        if (!notch)
            return std::nullopt;
        input().clickAt(notch->geometry.center());
        return windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    }

    /// The stored theme ("" when none is stored yet).
    QString storedTheme()
    {
        QFile file(desktop().configHome() + QStringLiteral("/Ferrick/app.ferrick.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject theme = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("theme")).toObject();
        return theme.value(QStringLiteral("string")).toString();
    }

    /// Waits until the panel's pixels differ from `before` in more than `atLeast` places.
    bool waitForRedraw(const QRect &area, const QImage &before, int atLeast)
    {
        return windows().waitUntil([&] { return differingPixels(windows().grab(area), before) > atLeast; }, deadline);
    }
};

} // namespace

TEST_F(OndrelSettings, TheGearOpensTheSettingsPagesAndAThemeRedrawsTheHub)
{
    const auto panel = openPanel();
    saveScreenshot(QStringLiteral("panel"));
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    QRect area = panel->geometry;
    // The gear is the strip's second button from the right, in its top row.
    // The panel may still be growing into place when it is first mapped: a
    // click that lands before it settled is clicked again.
    QImage tabs = windows().grab(area);
    const auto opened = [&] { return differingPixels(windows().grab(area), tabs) > 2000; };
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool open = false;
    while (!open && std::chrono::steady_clock::now() < end) {
        // Where the panel is now (it may have grown since it was first seen).
        if (const auto now = windows().waitForWindow(
                [&](const WindowInfo &w) { return w.pid == panel->pid && w.isViewable && w.geometry.height() > 200; },
                5s);
            now && now->geometry != area) {
            area = now->geometry;
            tabs = windows().grab(area);
            continue;
        }
        input().clickAt(QPoint(area.right() - ONDREL_E2E_GEAR_FROM_RIGHT, area.top() + ONDREL_E2E_GEAR_FROM_TOP));
        open = windows().waitUntil(opened, 5s);
    }
    ASSERT_TRUE(open) << "the gear did not open the settings page";
    std::this_thread::sleep_for(300ms); // let the page settle before the picture
    saveScreenshot(QStringLiteral("general"));

    // The sidebar has the keyboard: Down walks to the next section (Modules,
    // since the clipboard is a module, then Shortcuts).
    QImage before = windows().grab(area);
    ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
    ASSERT_TRUE(waitForRedraw(area, before, 500));
    std::this_thread::sleep_for(300ms);
    saveScreenshot(QStringLiteral("modules"));

    before = windows().grab(area);
    ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
    ASSERT_TRUE(waitForRedraw(area, before, 500));
    std::this_thread::sleep_for(300ms);
    saveScreenshot(QStringLiteral("shortcuts"));

    before = windows().grab(area);
    ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
    ASSERT_TRUE(waitForRedraw(area, before, 500));
    std::this_thread::sleep_for(300ms);
    saveScreenshot(QStringLiteral("appearance"));

    // Tab leaves the sidebar for the five style tiles, then the theme tiles;
    // Space on the third theme tile chooses that theme.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(input().pressChord(QStringLiteral("Tab")));
    before = windows().grab(area);
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    EXPECT_TRUE(windows().waitUntil([&] { return !storedTheme().isEmpty(); }, deadline))
        << "no theme was chosen";
    EXPECT_TRUE(waitForRedraw(area, before, 20000)) << "the hub did not redraw in the new theme";
    std::this_thread::sleep_for(300ms);
    saveScreenshot(QStringLiteral("appearance-new-theme"));
}

class OndrelShortcutRecorder : public PrivateDesktopTest
{
protected:
    QString output() { return desktop().logsPath() + QStringLiteral("/recorder.out"); }

    /// Starts the recorder fixture and returns its chip's centre.
    std::optional<QPoint> startFixture()
    {
        QString error;
        m_fixture = desktop().startProgram(QStringLiteral(ONDREL_E2E_RECORDER_FIXTURE), {}, QStringLiteral("recorder"),
                                           {}, &error);
        if (!m_fixture)
            return std::nullopt;
        const auto line = waitForLineInFile(output(), QRegularExpression(QStringLiteral("^chip \\d+ \\d+$")), deadline);
        if (!line)
            return std::nullopt;
        const QStringList parts = line->split(QLatin1Char(' '));
        return QPoint(parts[1].toInt(), parts[2].toInt());
    }

    std::unique_ptr<SpawnedProgram> m_fixture;
};

TEST_F(OndrelShortcutRecorder, RecordsAChordAndTheNewChordTakesOverTheShortcut)
{
    const auto chip = startFixture();
    ASSERT_TRUE(chip) << "the recorder fixture did not start";
    // The shortcut in force (Alt+Super+N) reaches its owner.
    ASSERT_TRUE(input().pressChord(QStringLiteral("alt+super+n")));
    ASSERT_TRUE(waitForLineInFile(output(), QRegularExpression(QStringLiteral("^triggered$")), deadline));

    input().clickAt(*chip);
    ASSERT_TRUE(waitForLineInFile(output(), QRegularExpression(QStringLiteral("^status Opens the panel on Notes\\.$")),
                                  deadline));
    saveScreenshot(QStringLiteral("listening"));
    // Shift alone is refused and listening goes on.
    ASSERT_TRUE(input().pressChord(QStringLiteral("shift+k")));
    ASSERT_TRUE(waitForLineInFile(output(), QRegularExpression(QStringLiteral("^status Needs Super, Alt or Ctrl")),
                                  deadline));
    saveScreenshot(QStringLiteral("refused"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+k")));
    ASSERT_TRUE(waitForLineInFile(output(), QRegularExpression(QStringLiteral("^stored Ctrl\\+Alt\\+K$")), deadline));
    std::this_thread::sleep_for(300ms);
    saveScreenshot(QStringLiteral("recorded"));

    // The new chord triggers the shortcut; the old one no longer does.
    const auto triggeredCount = [&] {
        QFile file(output());
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        return int(QString::fromUtf8(file.readAll()).count(QStringLiteral("triggered\n")));
    };
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+k")));
    ASSERT_TRUE(windows().waitUntil([&] { return triggeredCount() == 2; }, deadline));
    ASSERT_TRUE(input().pressChord(QStringLiteral("alt+super+n")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+k")));
    ASSERT_TRUE(windows().waitUntil([&] { return triggeredCount() >= 3; }, deadline));
    EXPECT_EQ(triggeredCount(), 3);
}

TEST_F(OndrelShortcutRecorder, AChordAnotherProgramHoldsIsReportedTaken)
{
    const auto chip = startFixture();
    ASSERT_TRUE(chip) << "the recorder fixture did not start";
    // Another program takes Ctrl+Alt+J for itself (without the Caps Lock
    // variant, so the chord pressed with Caps Lock on still reaches the recorder).
    Display *display = windows().display();
    const int keycode = XKeysymToKeycode(display, XK_j);
    XGrabKey(display, keycode, ControlMask | Mod1Mask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);

    input().clickAt(*chip);
    ASSERT_TRUE(waitForLineInFile(output(), QRegularExpression(QStringLiteral("^status Opens the panel on Notes\\.$")),
                                  deadline));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Caps_Lock")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+j")));
    EXPECT_TRUE(waitForLineInFile(output(),
                                  QRegularExpression(QStringLiteral("^status Another program on this computer already uses this$")),
                                  deadline));
    std::this_thread::sleep_for(300ms);
    saveScreenshot(QStringLiteral("taken"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Caps_Lock")));
    XUngrabKey(display, keycode, ControlMask | Mod1Mask, DefaultRootWindow(display));
    XSync(display, False);
}

} // namespace ferrick::e2e
