// The hub's choices as a person makes them. The modules section of the
// settings page switches the clipboard module back on: its tab returns, its
// shortcut opens the panel again, and the choice holds after a restart (this
// build has one module, and one module always stays on, so the road starts
// from a record that has it off). The status menu's Panel Style asks
// "Switch to Bubble?" (Escape answers "Later"), and the next start shows the
// bubble. In the settings page, choosing Bubble brings in the row's
// accent-tinted "Restart now" button, and choosing the running Notch again
// takes it away.
#include "AccessibleCase.h"
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "SettingsPageDriver.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
const QMap<QString, QString> simulatedNotch{{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}};

class OndrelHubChoices : public PrivateDesktopTest
{
protected:
    QString defaultsPath() { return desktop().configHome() + QStringLiteral("/Ferrick/app.ferrick.json"); }

    QJsonObject storedDefaults()
    {
        QFile file(defaultsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    /// Writes defaults before Ondrel starts.
    void storeDefaults(const QJsonObject &defaults)
    {
        ASSERT_TRUE(desktop().storeDefaults(defaults));
    }

    std::optional<WindowInfo> waitForNotch(pid_t pid)
    {
        return windows().waitForWindow(
            [pid](const WindowInfo &w) {
                return w.pid == pid && w.isViewable && w.geometry.top() <= 4 && w.geometry.height() < 200;
            },
            deadline);
    }

    std::optional<WindowInfo> waitForPanel(pid_t pid, std::chrono::milliseconds timeout = deadline)
    {
        return windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, timeout);
    }

    /// Clicks the gear of the open panel until the settings page shows (the
    /// panel may still be growing into place when it is first mapped).
    bool openSettingsPage(pid_t pid)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            const auto panel = waitForPanel(pid, 5s);
            if (!panel)
                return false;
            const QImage before = windows().grab(panel->geometry);
            input().clickAt(QPoint(panel->geometry.right() - ONDREL_E2E_GEAR_FROM_RIGHT,
                                   panel->geometry.top() + ONDREL_E2E_GEAR_FROM_TOP));
            if (windows().waitUntil([&] { return differingPixels(windows().grab(panel->geometry), before) > 2000; },
                                    5s))
                return true;
        }
        return false;
    }

    /// Presses the clipboard's shortcut until the panel opens: a chord
    /// pressed before the shortcut is installed reaches no one, and one
    /// pressed while the panel is open leaves it open.
    bool openWithShortcut(pid_t pid)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            if (!input().pressChord(QStringLiteral("super+shift+v")))
                return false;
            if (waitForPanel(pid, 3s))
                return true;
        }
        return false;
    }

    bool waitForNoPanel(pid_t pid)
    {
        return windows().waitForNoWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    }
};

using OndrelHubChoicesRead = AccessibleCase<OndrelHubChoices>;

} // namespace

TEST_F(OndrelHubChoices, TheModulesSectionSwitchesTheClipboardBackOnAndItStaysOn)
{
    storeDefaults({{QStringLiteral("ferrick.modules.off"),
                    QJsonObject{{QStringLiteral("array"),
                                 QJsonArray{QJsonObject{{QStringLiteral("string"), QStringLiteral("clipboard")}}}}}}});
    OndrelProcess *ondrel = &startOndrel({{QStringLiteral("--gate-no-banner")}, simulatedNotch});
    ASSERT_TRUE(ondrel->isStarted());
    pid_t pid = ondrel->pid();
    auto notch = waitForNotch(pid);
    ASSERT_TRUE(notch) << windows().describeAll().toStdString();

    // Switched off, the clipboard's shortcut does nothing. (Once launching is
    // over every shortcut is installed; a chord that did open the panel would
    // show it well within this time.)
    ASSERT_TRUE(waitForLaunched(pid)) << windows().describeAll().toStdString();
    ASSERT_TRUE(input().pressChord(QStringLiteral("super+shift+v")));
    EXPECT_FALSE(waitForPanel(pid, 5s)) << "the shortcut of a switched-off module opened the panel";

    // The panel has no clipboard tab; the gear opens the settings, and the
    // sidebar's next section after General is Modules.
    input().clickAt(notch->geometry.center());
    ASSERT_TRUE(waitForPanel(pid)) << windows().describeAll().toStdString();
    std::this_thread::sleep_for(500ms); // the panel grows into place
    saveScreenshot(QStringLiteral("clipboard-off-overview"));
    ASSERT_TRUE(openSettingsPage(pid)) << "the gear did not open the settings page";
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
    std::this_thread::sleep_for(500ms);
    saveScreenshot(QStringLiteral("clipboard-off-modules"));

    // Tab reaches the module's switch past the preset chooser, Focus, Notes and
    // Dictation; Space turns it on.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(input().pressChord(QStringLiteral("Tab")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    const auto offRecord = [this] {
        return storedDefaults().value(QStringLiteral("ferrick.modules.off")).toObject().value(QStringLiteral("array"));
    };
    ASSERT_TRUE(windows().waitUntil([&] { return offRecord().isArray() && offRecord().toArray().isEmpty(); }, deadline))
        << QJsonDocument(storedDefaults()).toJson().toStdString();
    std::this_thread::sleep_for(500ms);
    saveScreenshot(QStringLiteral("clipboard-on-modules"));

    // Its objects run again: the shortcut opens the panel on the clipboard tab.
    ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
    ASSERT_TRUE(waitForNoPanel(pid)) << windows().describeAll().toStdString();
    ASSERT_TRUE(openWithShortcut(pid)) << "the shortcut did not come back";
    std::this_thread::sleep_for(500ms);
    saveScreenshot(QStringLiteral("clipboard-on-tab"));

    // After a restart the module is still on.
    ASSERT_TRUE(ondrel->waitUntilCatches(SIGTERM, deadline));
    ASSERT_TRUE(ondrel->terminate());
    ASSERT_TRUE(ondrel->waitForExit(deadline));
    ondrel = &startOndrel({{QStringLiteral("--gate-no-banner")}, simulatedNotch});
    ASSERT_TRUE(ondrel->isStarted());
    pid = ondrel->pid();
    ASSERT_TRUE(waitForNotch(pid)) << windows().describeAll().toStdString();
    EXPECT_TRUE(openWithShortcut(pid)) << "the clipboard did not stay on after the restart";
}

TEST_F(OndrelHubChoices, PanelStyleAsksSwitchToBubbleAndTheNextStartIsTheBubble)
{
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, simulatedNotch});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const auto notch = waitForNotch(pid);
    ASSERT_TRUE(notch) << windows().describeAll().toStdString();
    // Until the tray takes it in, the tray icon's window is a small window of
    // its own that would pass for the menu.
    ASSERT_TRUE(waitForLaunched(pid)) << windows().describeAll().toStdString();

    // The status menu (here from the notch): from the bottom, Quit Ondrel and
    // then Panel Style; its submenu's second item is Bubble.
    input().clickAt(notch->geometry.center(), DesktopInput::Button::Right);
    const auto menu = windows().waitForPopupMenu(pid, deadline);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    ASSERT_TRUE(walkMenu(*menu, QStringLiteral("Up"), 2)) << "the menu did not follow the arrow key";
    // The submenu's keys count only once it shows beside the menu.
    ASSERT_TRUE(input().pressChord(QStringLiteral("Right")));
    const auto submenu = windows().waitForPopupMenu(pid, deadline, menu->id);
    ASSERT_TRUE(submenu) << windows().describeAll().toStdString();
    ASSERT_TRUE(walkMenu(*submenu, QStringLiteral("Down"), 1)) << "the submenu did not follow the arrow key";
    saveScreenshot(QStringLiteral("panel-style-menu"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    input().moveTo(QPoint(notch->geometry.center().x(), 700));

    // A window with a title bar (the notch panel is titled "Ondrel" too, but frameless).
    const auto isQuestion = [pid](const WindowInfo &w) {
        return w.pid == pid && w.isViewable && w.title == QStringLiteral("Ondrel") && !w.isFrameless();
    };
    const auto question = windows().waitForWindow(isQuestion, deadline);
    ASSERT_TRUE(question) << windows().describeAll().toStdString();
    std::this_thread::sleep_for(300ms);
    saveScreenshot(QStringLiteral("switch-to-bubble"));
    // Escape answers "Later": the question goes and this Ondrel keeps running.
    input().clickAt(question->geometry.topLeft() + QPoint(40, 40));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
    ASSERT_TRUE(windows().waitForNoWindow(isQuestion, deadline)) << windows().describeAll().toStdString();
    EXPECT_TRUE(ondrel.isRunning());
    const auto stored = storedDefaults().value(QStringLiteral("ferrick.hub.surfacePreference")).toObject();
    EXPECT_EQ(stored.value(QStringLiteral("string")).toString(), QStringLiteral("forceBubble"));

    // The choice holds for the next start, which shows the bubble's tab at
    // the right edge. (The question's "Restart now" relaunches through the
    // same relaunch as the settings row; the test ends this Ondrel itself.)
    ASSERT_TRUE(ondrel.waitUntilCatches(SIGTERM, deadline));
    ASSERT_TRUE(ondrel.terminate());
    ASSERT_TRUE(ondrel.waitForExit(deadline));
    OndrelProcess &again = startOndrel({{QStringLiteral("--gate-no-banner")}, simulatedNotch});
    ASSERT_TRUE(again.isStarted());
    const pid_t newPid = again.pid();
    const QRect screen = desktop().monitorGeometries().first();
    const auto tab = windows().waitForWindow(
        [&](const WindowInfo &w) {
            return w.pid == newPid && w.isViewable && w.geometry.size() == QSize(26, 92)
                && w.geometry.x() + w.geometry.width() == screen.right() + 1;
        },
        deadline);
    saveScreenshot(QStringLiteral("restarted-as-bubble"));
    ASSERT_TRUE(tab) << windows().describeAll().toStdString();
}

TEST_F(OndrelHubChoicesRead, ThePanelStyleRowOffersRestartNowOnlyWhileAnotherStyleIsChosen)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    QMap<QString, QString> environment = simulatedNotch;
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, environment});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const auto notch = waitForNotch(pid);
    ASSERT_TRUE(notch) << windows().describeAll().toStdString();
    ASSERT_TRUE(waitForLaunched(pid)) << windows().describeAll().toStdString();
    input().clickAt(notch->geometry.center());
    const auto panel = waitForPanel(pid);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    // The page driver's: it clicks the gear once the panel has sprung into place.
    ASSERT_TRUE(e2e::openSettingsPage(windows(), input(), *panel, deadline)) << "the settings page did not open";

    // The running style offers no restart; the row's choice is where it is.
    AccessibleTree &objects = tree(pid);
    const auto bubble = objects.waitForNamed(QStringLiteral("Bubble"), deadline);
    ASSERT_TRUE(bubble) << "no Bubble choice on the settings page";
    const auto notchChoice = objects.waitForNamed(QStringLiteral("Notch"), deadline);
    ASSERT_TRUE(notchChoice);
    const std::optional<QRect> leading = objects.extents(*notchChoice);
    ASSERT_TRUE(leading);
    // The button comes in at the segmented control's leading side.
    const QRect beside(leading->left() - 160, leading->top() - 16, 156, leading->height() + 32);
    // Compared without the strip next to the choice, where its focus ring may come and go.
    const QRect place = beside.adjusted(0, 0, -8, 0);
    ASSERT_TRUE(windows().waitUntilStill(place, deadline));
    const QImage without = windows().grab(place);

    ASSERT_TRUE(objects.doAction(*bubble, QStringLiteral("Press")));
    const auto restart = objects.waitForNamed(QStringLiteral("Restart now"), deadline);
    ASSERT_TRUE(restart) << "choosing Bubble did not offer Restart now";
    const std::optional<QRect> button = objects.extents(*restart);
    ASSERT_TRUE(button);
    EXPECT_TRUE(beside.contains(*button)) << "Restart now is not beside the choice: " << button->x() << ","
                                          << button->y() << " " << button->width() << "x" << button->height()
                                          << ", the choice at " << leading->x() << "," << leading->y();
    // Drawn once its fade has ended: the place beside the choice has changed and stands still.
    ASSERT_TRUE(windows().waitUntil([&] { return differingPixels(windows().grab(place), without) > 100; }, deadline));
    ASSERT_TRUE(windows().waitUntilStill(place, deadline));
    saveScreenshot(QStringLiteral("restart-now"));
    // Its title and outline in the accent (a blue-violet), not the ink of the page's other buttons.
    const QImage face = windows().grab(*button);
    int accent = 0;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x) {
            const QRgb pixel = face.pixel(x, y);
            accent += qBlue(pixel) > 150 && qBlue(pixel) - qRed(pixel) > 50 && qBlue(pixel) - qGreen(pixel) > 50 ? 1 : 0;
        }
    EXPECT_GT(accent, 40) << "Restart now is not drawn in the accent";

    // Notch again: the button fades away and the place is as it was.
    ASSERT_TRUE(objects.doAction(*notchChoice, QStringLiteral("Press")));
    EXPECT_TRUE(windows().waitUntil([&] { return differingPixels(windows().grab(place), without) == 0; }, deadline))
        << "Restart now stayed on screen";
    EXPECT_TRUE(ondrel.isRunning());
}

} // namespace ferrick::e2e
