// The settings page as a person reaches it: a click on the notch opens the
// panel, a click on the gear opens the settings page, the arrow keys walk its
// sections, and a theme chosen on Appearance redraws the hub. The shortcut
// recorder records a chord pressed through XTest on a live global shortcut
// (its grabbed chord replayed to the recorder), and refuses one another
// program holds.
// Before the X11 headers, whose macros (Success, None …) clash with its names.
#include "HeldModelServer.h"
#include "TargetPaths.h"

#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "AccessibleCase.h"
#include "FileWait.h"
#include "SettingsPageDriver.h"
#include "support/UpdateTestFeed.h"
#include "PrivateDesktopTest.h"
#include "SpawnedProgram.h"

#include "FakeIioTree.h"

#include <QDir>
#include <QFileInfo>
#include <QCryptographicHash>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QRandomGenerator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
/// The swipe switch's name as a screen reader speaks it (its row's title).
const QString swipeTitle = QStringLiteral("Swipe down on the notch to open");
const QString grantButton = QStringLiteral("Grant Accessibility for dictation");

class OndrelSettings : public AccessibleCase<PrivateDesktopTest>
{
protected:
    /// Presses the control whose spoken name starts with `name` on the settings
    /// page (a button, or a switch it turns over), once the page has built it.
    bool pressOnPage(pid_t pid, const QString &name) { return pressAccessible(tree(pid), name, deadline); }
    /// Waits until the page shows an object named `name` (or whose name starts
    /// with it, `prefix`), or (`shows` false) none.
    bool pageShows(pid_t pid, const QString &name, bool shows = true, bool prefix = false)
    {
        AccessibleTree &objects = tree(pid);
        const auto named = [&](const AccessibleRef &ref) { return prefix || objects.name(ref) == name; };
        return windows().waitUntil([&] { return objects.find(name, named).has_value() == shows; }, deadline);
    }

    /// Starts Ondrel, opens the panel with a click on the notch and returns the panel window.
    std::optional<WindowInfo> openPanel(QMap<QString, QString> environment = {})
    {
        environment.insert(QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32"));
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, environment});
        m_ondrel = &ondrel;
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

    /// The Ondrel openPanel() started.
    OndrelProcess *m_ondrel = nullptr;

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

    /// Clicks the gear of the open panel until the settings page shows.
    std::optional<QRect> openSettingsPage(const WindowInfo &panel)
    {
        return e2e::openSettingsPage(windows(), input(), panel, deadline);
    }

    /// Presses Down in the sidebar and waits for the next section's page.
    void nextSection(const QRect &area, const QString &screenshot)
    {
        const QImage before = windows().grab(area);
        ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
        ASSERT_TRUE(waitForRedraw(area, before, 500));
        ASSERT_TRUE(waitUntilStill(area)) << "the page did not settle"; // it fades in
        saveScreenshot(screenshot);
    }

    /// The stored ignore list's entry in the defaults file, as compact JSON.
    QString storedIgnoreList()
    {
        QFile file(desktop().configHome() + QStringLiteral("/Ferrick/app.ferrick.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject entry =
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("ferrick.ignoredBundleIDs")).toObject();
        return QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact));
    }

    /// A stored switch (none when it was never written).
    std::optional<bool> storedSwitch(const QString &key)
    {
        QFile file(desktop().configHome() + QStringLiteral("/Ferrick/app.ferrick.json"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonValue value = QJsonDocument::fromJson(file.readAll()).object().value(key).toObject().value("bool");
        return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
    }

    /// Records the person's Accessibility answer as ondrel-privacy does.
    /// From the open panel: the settings page, then its Dictation section.
    std::optional<QRect> openDictationSection(const WindowInfo &panel, const QString &screenshot)
    {
        const std::optional<QRect> opened = openSettingsPage(panel);
        if (!opened)
            return std::nullopt;
        for (int i = 0; i < 4; ++i) {
            const QImage before = windows().grab(*opened);
            if (!input().pressChord(QStringLiteral("Down")) || !waitForRedraw(*opened, before, 500))
                return std::nullopt;
        }
        if (!waitUntilStill(*opened)) // the page fades in
            return std::nullopt;
        saveScreenshot(screenshot);
        return opened;
    }
};

} // namespace

TEST_F(OndrelSettings, TheGearOpensTheSettingsPagesAndAThemeRedrawsTheHub)
{
    const auto panel = openPanel();
    saveScreenshot(QStringLiteral("panel"));
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    const std::optional<QRect> opened = openSettingsPage(*panel);
    ASSERT_TRUE(opened) << "the gear did not open the settings page";
    const QRect area = *opened;
    std::this_thread::sleep_for(300ms); // let the page settle before the picture
    saveScreenshot(QStringLiteral("general"));

    // The sidebar has the keyboard: Down walks to the next section (Modules,
    // since the clipboard is a module, then Shortcuts, Clipboard, Dictation,
    // AI limits, Appearance).
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("modules")));
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("shortcuts")));
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("clipboard")));
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("dictation")));
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("ai-limits")));
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("appearance")));
    QImage before;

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

TEST_F(OndrelSettings, EverySectionKeepsItsControlsClearOfTheScrollBarToItsEnd)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    const auto panel = openPanel();
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    AccessibleTree &objects = tree(panel->pid);
    const std::optional<QRect> opened = openSettingsPage(*panel);
    ASSERT_TRUE(opened) << "the gear did not open the settings page";
    const QRect area = *opened;
    const auto showing = [&](const AccessibleRef &ref) {
        return objects.hasState(ref, AccessibleTree::showingState);
    };
    // The page's vertical scroll bar, while it shows.
    const auto pageBar = [&]() -> std::optional<QRect> {
        std::optional<QRect> bar;
        objects.find(QString(), [&](const AccessibleRef &ref) {
            if (objects.roleName(ref) != u"scroll bar" || !showing(ref))
                return false;
            const std::optional<QRect> place = objects.extents(ref);
            if (place && area.contains(*place) && place->height() > place->width())
                bar = place;
            return bar.has_value();
        });
        return bar;
    };
    // Where the bar's handle begins as drawn: the leftmost of its pixels that differ from the panel's plate
    // beyond the bar, row by row.
    const auto handleLeft = [&](const QRect &bar) -> std::optional<int> {
        const QImage shot = windows().grab(bar.adjusted(0, 0, 4, 0));
        std::optional<int> left;
        for (int y = 0; y < bar.height(); ++y) {
            const QColor plate = shot.pixelColor(bar.width() + 3, y);
            for (int x = 0; x < bar.width(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                if (std::max({std::abs(pixel.red() - plate.red()), std::abs(pixel.green() - plate.green()),
                              std::abs(pixel.blue() - plate.blue())}) > 24) {
                    left = std::min(left.value_or(x), x);
                    break;
                }
            }
        }
        return left ? std::optional<int>(bar.left() + *left) : std::nullopt;
    };
    // Every showing control beside the bar (its middle within the bar's height) ends a few pixels before the
    // handle begins, so the two never touch.
    const auto checkControls = [&](const QRect &bar, const QString &where) {
        const std::optional<int> handle = handleLeft(bar);
        ASSERT_TRUE(handle) << where.toStdString() << ": no handle drawn";
        int seen = 0;
        objects.find(QString(), [&](const AccessibleRef &ref) {
            if (!objects.isPressable(ref) && !objects.hasState(ref, AccessibleTree::editableState))
                return false;
            const std::optional<QRect> place = objects.extents(ref);
            if (!place || place->left() >= bar.left() || place->center().y() < bar.top()
                || place->center().y() > bar.bottom() || !area.contains(place->center()) || !showing(ref))
                return false;
            ++seen;
            EXPECT_GE(*handle - place->right() - 1, 4)
                << where.toStdString() << ": \"" << objects.name(ref).toStdString() << "\" ("
                << objects.roleName(ref).toStdString() << ") reaches x " << place->right() << ", the handle starts at "
                << *handle;
            return false;
        });
        EXPECT_GT(seen, 0) << where.toStdString() << ": no control beside the bar";
    };
    const QStringList sections{QStringLiteral("general"),   QStringLiteral("modules"),
                               QStringLiteral("shortcuts"), QStringLiteral("clipboard"),
                               QStringLiteral("dictation"), QStringLiteral("ai-limits"),
                               QStringLiteral("appearance"), QStringLiteral("experimental")};
    QStringList scrolled;
    for (const QString &section : sections) {
        if (section != sections.first())
            ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("gutter-") + section));
        else
            ASSERT_TRUE(waitUntilStill(area));
        const std::optional<QRect> bar = pageBar();
        if (!bar)
            continue; // the page fits: nothing scrolls under a bar
        scrolled << section;
        ASSERT_NO_FATAL_FAILURE(checkControls(*bar, section + QStringLiteral(" at the top")));
        // Wheel down over the bar (a wheel over a control could turn it) until the page no longer moves: its end.
        input().moveTo(bar->center());
        for (int step = 0; step < 60; ++step) {
            const QImage before = windows().grab(area);
            ASSERT_TRUE(input().click(DesktopInput::Button::WheelDown));
            ASSERT_TRUE(waitUntilStill(area));
            if (differingPixels(windows().grab(area), before) == 0)
                break;
        }
        saveScreenshot(QStringLiteral("gutter-") + section + QStringLiteral("-end"));
        ASSERT_NO_FATAL_FAILURE(checkControls(*bar, section + QStringLiteral(" at its end")));
    }
    // The pages that scroll at the panel's default size.
    for (const char *expected : {"shortcuts", "clipboard", "dictation"})
        EXPECT_TRUE(scrolled.contains(QLatin1String(expected))) << expected << " does not scroll: " << scrolled.join(u' ').toStdString();
}

TEST_F(OndrelSettings, TheExperimentalSwipeSwitchDecidesWhetherAScrollOverTheNotchOpensTheHub)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    const auto panel = openPanel();
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    const pid_t pid = panel->pid;
    // The notch grows into the panel and shrinks back: its compact body is at the top centre.
    const QPoint onNotch(panel->geometry.center().x(), 8);
    const auto panelShows = [pid] {
        return [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; };
    };
    const auto notchAtRest = [&] {
        const auto notch = windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline);
        return notch && waitUntilStill(notch->geometry);
    };

    // Settings › Experimental is the last section: Down walks there and stops.
    const auto flipSwipeSwitch = [&](const WindowInfo &open, bool expected) {
        const std::optional<QRect> area = openSettingsPage(open);
        ASSERT_TRUE(area) << "the gear did not open the settings page";
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
        ASSERT_TRUE(pageShows(pid, swipeTitle)) << "the Experimental section did not show";
        ASSERT_TRUE(waitUntilStill(*area)); // the last page fades in
        saveScreenshot(expected ? QStringLiteral("experimental-on") : QStringLiteral("experimental"));
        // Tab leaves the sidebar for the knock switch, again for the swipe's; Space turns it over.
        ASSERT_TRUE(input().pressChord(QStringLiteral("Tab")));
        ASSERT_TRUE(input().pressChord(QStringLiteral("Tab")));
        ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
        ASSERT_TRUE(windows().waitUntil(
            [&] { return storedSwitch(QStringLiteral("ferrick.hub.swipeGestureEnabled")) == expected; }, deadline))
            << "the swipe switch was not stored " << expected;
        ASSERT_TRUE(waitUntilStill(*area));
        saveScreenshot(expected ? QStringLiteral("swipe-on") : QStringLiteral("swipe-off"));
        ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
        ASSERT_TRUE(windows().waitForNoWindow(panelShows(), deadline)) << "the panel did not close";
        // The notch has shrunk back and stands still: a scroll over it now is one over the compact notch.
        ASSERT_TRUE(notchAtRest()) << "the notch did not come to rest";
    };
    const auto scrollDownOverNotch = [&] {
        // A wheel step is 10 points; the swipe opens after 40.
        input().moveTo(onNotch);
        for (int i = 0; i < 6; ++i) {
            input().click(DesktopInput::Button::WheelDown);
            std::this_thread::sleep_for(50ms);
        }
    };

    ASSERT_NO_FATAL_FAILURE(flipSwipeSwitch(*panel, false));
    scrollDownOverNotch();
    // Nothing to wait for when nothing happens: a scroll that opened the hub would have done so by then.
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(windows().waitForWindow(panelShows(), 100ms)) << "a scroll opened the hub with the swipe off";

    input().clickAt(onNotch);
    const auto reopened = windows().waitForWindow(panelShows(), deadline);
    ASSERT_TRUE(reopened);
    ASSERT_NO_FATAL_FAILURE(flipSwipeSwitch(*reopened, true));
    scrollDownOverNotch();
    EXPECT_TRUE(windows().waitForWindow(panelShows(), deadline)) << "a scroll did not open the hub with the swipe on";
    saveScreenshot(QStringLiteral("opened-by-swipe"));
}

struct KnockRowCase {
    const char *name;
    /// Whether the computer has an accelerometer, whose buffer a sensor service holds.
    bool heldAccelerometer;
    /// How the row starts to say why taps do nothing.
    QString says;
};

void PrintTo(const KnockRowCase &row, std::ostream *out)
{
    *out << row.name;
}

class OndrelKnockRow : public OndrelSettings, public ::testing::WithParamInterface<KnockRowCase>
{
};

TEST_P(OndrelKnockRow, TheKnockSwitchSaysSoonAfterItIsTurnedOnWhyTapsDoNothingHere)
{
    const KnockRowCase &row = GetParam();
    AccessibilityBus accessibility(desktop(), true);
    ASSERT_TRUE(accessibility.isRunning()) << accessibility.failure().toStdString();
    // Whatever the machine running the tests has, Ondrel sees this device tree.
    chassistap::testsupport::FakeIioTree devices(desktop().rootPath() + QStringLiteral("/accelerometer"));
    if (row.heldAccelerometer)
        ASSERT_TRUE(devices.addBufferedAccelerometer(QStringLiteral("iio:device0"), true));
    const auto panel = openPanel({{QStringLiteral("ONDREL_TEST_ACCELEROMETER_ROOT"), devices.root()}});
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    AccessibleTree tree(accessibility.address(), panel->pid);
    const std::optional<QRect> area = openSettingsPage(*panel);
    ASSERT_TRUE(area) << "the gear did not open the settings page";
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
    ASSERT_TRUE(tree.waitFor(QStringLiteral("Double-tap the side of your computer"), deadline));
    EXPECT_FALSE(tree.find(row.says)) << "the row spoke before the switch was ever on";

    // The first switch of the page.
    ASSERT_TRUE(input().pressChord(QStringLiteral("Tab")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    ASSERT_TRUE(windows().waitUntil(
        [&] { return storedSwitch(QStringLiteral("ferrick.chassistap.isEnabled")) == std::optional<bool>(true); },
        deadline));
    const auto turnedOn = std::chrono::steady_clock::now();
    EXPECT_TRUE(tree.waitFor(row.says, deadline));
    std::cout << "the row said so after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - turnedOn).count()
              << " ms\n";
    if (row.heldAccelerometer)
        EXPECT_EQ(devices.read(QStringLiteral("iio:device0"), QStringLiteral("buffer/enable")), QByteArray("1"))
            << "Ondrel took the buffer from the service that holds it";
    std::this_thread::sleep_for(300ms);
    saveScreenshot(QStringLiteral("experimental-knock-") + QString::fromLatin1(row.name));
}

INSTANTIATE_TEST_SUITE_P(
    , OndrelKnockRow,
    ::testing::Values(KnockRowCase{"NoAccelerometer", false, QStringLiteral("This computer has no accelerometer")},
                      KnockRowCase{"HeldBySensorService", true,
                                   QStringLiteral("Another program (such as a sensor service) is using the accelerometer")}),
    [](const ::testing::TestParamInfo<KnockRowCase> &info) { return std::string(info.param.name); });

TEST_F(OndrelSettings, TheClipboardPageTurnsPhoneCopiesOffAndIgnoresARunningProgramPickedFromItsMenu)
{
    // A program with a window and a desktop entry of its own is running.
    const QString applications = desktop().dataHome() + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/ondrel-window-fixture.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Window Fixture\nExec=" ONDREL_E2E_FIXTURE_APP " --window\n");
    entry.close();
    auto fixture = desktop().startProgram(QStringLiteral(ONDREL_E2E_FIXTURE_APP), {QStringLiteral("--window")},
                                          QStringLiteral("window-fixture"));
    ASSERT_TRUE(fixture);
    const pid_t fixturePid = fixture->pid();
    ASSERT_TRUE(windows().waitForWindow([fixturePid](const WindowInfo &w) { return w.pid == fixturePid && w.isViewable; },
                                        deadline));

    const auto panel = openPanel();
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    const std::optional<QRect> opened = openSettingsPage(*panel);
    ASSERT_TRUE(opened) << "the gear did not open the settings page";
    const QRect area = *opened;
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("modules")));
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("shortcuts")));
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("clipboard")));

    // Tab leaves the sidebar for the four retention choices, the pause switch
    // and the phone switch; Space turns it off.
    const QString phoneSwitch = QStringLiteral("ferrick.clipboard.recordUniversalClipboard");
    EXPECT_EQ(storedSwitch(phoneSwitch), std::nullopt);
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(input().pressChord(QStringLiteral("Tab")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    EXPECT_TRUE(windows().waitUntil([&] { return storedSwitch(phoneSwitch) == std::optional<bool>(false); }, deadline))
        << "the phone switch was not turned off";
    ASSERT_TRUE(waitUntilStill(area));
    saveScreenshot(QStringLiteral("clipboard-phone-off"));
    // The next stop is the "Ignore an app…" chip; Space opens its menu of running programs.
    ASSERT_TRUE(input().pressChord(QStringLiteral("Tab")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    const auto menu = windows().waitForPopupMenu(panel->pid, 10s);
    saveScreenshot(QStringLiteral("ignore-menu"));
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    // The fixture is the only running program besides Ondrel: the first item.
    input().clickAt(QPoint(menu->geometry.center().x(), menu->geometry.top() + 14));
    EXPECT_TRUE(windows().waitUntil(
        [&] { return storedIgnoreList().contains(QStringLiteral("\"ondrel-window-fixture\"")); }, deadline))
        << storedIgnoreList().toStdString();
    std::this_thread::sleep_for(500ms); // the page shows the new row
    saveScreenshot(QStringLiteral("clipboard-ignored"));
}

TEST_F(OndrelSettings, TheDictationPageDownloadsAModelAndShowsItsProgress)
{
    QString certificate, key;
    ASSERT_TRUE(update::testsupport::makeLoopbackCertificate(desktop().rootPath(), &certificate, &key));
    // A generated model of 4 MiB: random bytes with their digest.
    QByteArray model(4 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(27);
    for (char &byte : model)
        byte = char(generator.bounded(256));
    HeldModelServer server(certificate, key, model);
    ASSERT_TRUE(server.isRunning());
    const QString sources = desktop().rootPath() + QStringLiteral("/model-sources.json");
    ASSERT_TRUE(server.writeSources(sources, certificate, QStringLiteral("whisper:large-v3-turbo")));

    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    const auto panel = openPanel({{QStringLiteral("ONDREL_TEST_MODEL_SOURCES"), sources}});
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    const std::optional<QRect> opened = openSettingsPage(*panel);
    ASSERT_TRUE(opened) << "the gear did not open the settings page";
    const QRect area = *opened;
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("modules")));
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("shortcuts")));
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("clipboard")));
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("dictation")));

    // Tab leaves the sidebar for the general rows (the trigger, Grant
    // Accessibility, six switches (the clean-up switch is disabled here), the
    // microphone and the language), then Parakeet's Download and Large v3
    // Turbo's (no model is on this computer, so neither can be chosen yet).
    ASSERT_TRUE(pageShows(panel->pid, QStringLiteral("Download the Large v3 Turbo model"), true, true))
        << "no Download for Large v3 Turbo";
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(input().pressChord(QStringLiteral("Tab")));
    const QImage before = windows().grab(area);
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    ASSERT_TRUE(server.waitForHalf(deadline)) << "the model was not asked for";
    ASSERT_TRUE(waitForRedraw(area, before, 50)) << "the page did not show the download";
    saveScreenshot(QStringLiteral("dictation-downloading"));

    server.release();
    const QString installed = desktop().ondrelDataDirectory() + QStringLiteral("/models/ggml-large-v3-turbo.bin");
    ASSERT_TRUE(windows().waitUntil([&] { return QFileInfo(installed).size() == model.size(); }, deadline))
        << "the verified model was not installed";
    waitUntilStill(area);
    saveScreenshot(QStringLiteral("dictation-downloaded"));
}

TEST_F(OndrelSettings, ADownloadStartedWhileTheServerIsUnreachableWaitsAndThenCompletes)
{
    QString certificate, key;
    ASSERT_TRUE(update::testsupport::makeLoopbackCertificate(desktop().rootPath(), &certificate, &key));
    QByteArray model(512 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(31);
    for (char &byte : model)
        byte = char(generator.bounded(256));
    // A port nobody listens on yet: the server there comes up only after the download started.
    int port = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
    }
    ASSERT_GT(port, 0);
    const QString sources = desktop().rootPath() + QStringLiteral("/model-sources.json");
    {
        const QJsonObject entry{
            {QStringLiteral("url"), QStringLiteral("https://127.0.0.1:%1/model.bin").arg(port)},
            {QStringLiteral("bytes"), double(model.size())},
            {QStringLiteral("sha256"),
             QString::fromLatin1(QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex())}};
        QFile file(sources);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("caFile"), certificate},
                                             {QStringLiteral("models"),
                                              QJsonObject{{QStringLiteral("whisper:large-v3-turbo"), entry}}}})
                       .toJson());
    }

    const auto panel = openPanel({{QStringLiteral("ONDREL_TEST_MODEL_SOURCES"), sources}});
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    const std::optional<QRect> opened = openSettingsPage(*panel);
    ASSERT_TRUE(opened) << "the gear did not open the settings page";
    const QRect area = *opened;
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("modules")));
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("shortcuts")));
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("clipboard")));
    ASSERT_NO_FATAL_FAILURE(nextSection(area, QStringLiteral("dictation")));
    // Large v3 Turbo's Download, as in the case above.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(input().pressChord(QStringLiteral("Tab")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    ASSERT_TRUE(waitForLineInFile(
        m_ondrel->standardErrorPath(),
        [](const QString &line) { return line.contains(QStringLiteral("model download waits for the network")); },
        deadline))
        << "the download did not wait";
    saveScreenshot(QStringLiteral("dictation-download-waiting"));

    HeldModelServer server(certificate, key, model, port);
    ASSERT_TRUE(server.isRunning());
    server.release();
    const QString installed = desktop().ondrelDataDirectory() + QStringLiteral("/models/ggml-large-v3-turbo.bin");
    ASSERT_TRUE(windows().waitUntil([&] { return QFileInfo(installed).size() == model.size(); }, 60s))
        << "the model was not installed once the server answered";
}

TEST_F(OndrelSettings, TheDictationPageOffersTheGrantUntilItIsGivenAndSwitchesTheHistoryOn)
{
    ASSERT_TRUE(answerPermission(QStringLiteral("accessibility"), false));
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    const auto panel = openPanel();
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    const pid_t pid = panel->pid;
    ASSERT_TRUE(openDictationSection(*panel, QStringLiteral("dictation-not-granted")));

    // Without the grant the page offers "Grant Accessibility", which asks
    // through the coordinator: its guidance opens.
    ASSERT_TRUE(pressOnPage(pid, grantButton)) << "the page did not offer the grant";
    const auto explanation = windows().waitForWindow(
        [pid](const WindowInfo &w) {
            // The guidance, since the person refused before.
            return w.pid == pid && w.isViewable && w.title == QStringLiteral("Ondrel \u2014 Enable Accessibility");
        },
        deadline);
    saveScreenshot(QStringLiteral("dictation-grant-asked"));
    ASSERT_TRUE(explanation) << windows().describeAll().toStdString();
    input().clickAt(explanation->geometry.topLeft() + QPoint(30, 30));
    ASSERT_TRUE(windows().waitForInputFocus(*explanation, deadline));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Escape"))); // not now
    ASSERT_TRUE(windows().waitForNoWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title.startsWith("Ondrel \u2014"); },
        deadline));

    // Granted through ondrel-privacy: the page, on screen again, shows
    // "Granted" and no button.
    ASSERT_TRUE(answerPermission(QStringLiteral("accessibility"), true));
    const auto notch = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline);
    ASSERT_TRUE(notch);
    const auto panelShown = [pid](const WindowInfo &w) {
        return w.pid == pid && w.isViewable && w.geometry.height() > 200;
    };
    if (!windows().waitForNoWindow(panelShown, 2s)) {
        ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
        ASSERT_TRUE(windows().waitForNoWindow(panelShown, deadline));
    }
    input().clickAt(notch->geometry.center());
    const auto again = windows().waitForWindow(panelShown, deadline);
    ASSERT_TRUE(again) << windows().describeAll().toStdString();
    ASSERT_TRUE(openDictationSection(*again, QStringLiteral("dictation-granted")));
    EXPECT_TRUE(pageShows(pid, QStringLiteral("Granted"))) << "the page does not say the grant is given";
    EXPECT_TRUE(pageShows(pid, grantButton, false)) << "the page still offers the grant";

    // The history switch: after the trigger, six live switches, the microphone
    // and language menus, the two Download buttons, the product-name switch
    // and the four add fields.
    for (int i = 0; i < 17; ++i)
        ASSERT_TRUE(input().pressChord(QStringLiteral("Tab")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    ASSERT_TRUE(windows().waitUntil(
        [&] { return storedSwitch(QStringLiteral("ferrick.stt.keepsHistory")) == std::optional<bool>(true); },
        deadline))
        << "the history switch was not switched on";
    waitUntilStill(again->geometry); // the page rebuilds with the history rows
    saveScreenshot(QStringLiteral("dictation-history-on"));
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
