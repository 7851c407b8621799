// Dock previews in the running Ondrel on a private desktop with a real dock
// (plank): a fixture program of two windows (red and blue) with its desktop
// entry; the pointer resting on its dock icon brings up the preview panel
// above the icon, no sooner than the hover delay, with both windows' own
// pixels; a click raises that window, and so does a screen reader pressing
// the preview by its name; leaving hides the panel and coming back shows it
// again. A minimised window's preview shows the program's own icon. Without
// either grant no panel shows and the Previews tab names the grant. The dock
// channel lists the fixture's windows by its id, thumbnails go to the private
// cache folder (never a password manager's), and without the Screen
// Recording grant nothing is listed. Without a compositing manager the
// panel is cut to its card: the window beneath shows around it.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "SettingsPageDriver.h"
#include "TargetPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
const QString fixtureID = QStringLiteral("org.example.DockFixture");
const QString panelTitle = QStringLiteral("Ondrel window previews");

class OndrelDockPreview : public PrivateDesktopTest
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.trayHost = false;
        options.monitorSize = QSize(1280, 800);
        return options;
    }

    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("plank")).isEmpty()) {
            if (PrivateDesktop::isRequired())
                FAIL() << "plank is not installed";
            GTEST_SKIP() << "plank is not installed";
        }
    }

    /// A desktop entry for `program` (a copy of the fixture under the entry's own name).
    QString installEntry(const QString &id, const QString &name)
    {
        const QString program = QDir(desktop().rootPath()).filePath(id.section(u'.', -1).toLower());
        QFile::remove(program);
        EXPECT_TRUE(QFile::copy(QStringLiteral(ONDREL_E2E_FIXTURE_APP), program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(desktop().dataHome() + QStringLiteral("/applications"));
        QFile entry(desktop().dataHome() + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"));
        EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 --two-windows\n"
                                   "Icon=utilities-terminal\nStartupWMClass=DesktopFixtureApp\n")
                        .arg(name, program)
                        .toUtf8());
        return program;
    }

    /// Starts the dock with the desktop's folders (its window matcher runs on the bus).
    bool startDock()
    {
        if (!runOnDesktop(QStringLiteral("dbus-update-activation-environment"),
                          {QStringLiteral("DISPLAY"), QStringLiteral("HOME"), QStringLiteral("XDG_DATA_HOME"),
                           QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_CACHE_HOME"),
                           QStringLiteral("XDG_RUNTIME_DIR")}))
            return false;
        m_dock = desktop().startProgram(QStringLiteral("plank"), {}, QStringLiteral("plank"),
                                        {{QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory")}});
        return m_dock != nullptr;
    }

    /// The two windows of a fixture program, red first.
    std::vector<WindowInfo> startFixture(const QString &program)
    {
        auto spawned = desktop().startProgram(program, {QStringLiteral("--two-windows")}, QFileInfo(program).fileName());
        if (!spawned)
            return {};
        const pid_t pid = spawned->pid();
        m_fixtures.push_back(std::move(spawned));
        std::vector<WindowInfo> result;
        for (const QString &title : {QStringLiteral("Red document"), QStringLiteral("Blue document")}) {
            const auto window = windows().waitForWindow(
                [&](const WindowInfo &w) { return w.pid == pid && w.title == title && w.isViewable; }, deadline);
            if (!window)
                return {};
            result.push_back(*window);
        }
        return result;
    }

    /// Where the dock shows the window's button (root coordinates), once it publishes it.
    std::optional<QRect> iconOf(const WindowInfo &window)
    {
        std::optional<QRect> found;
        windows().waitUntil([&] { return (found = windows().iconGeometry(window.id)).has_value(); }, deadline);
        return found;
    }

    void arm(bool screenRecording, bool accessibility = true)
    {
        EXPECT_TRUE(writeDefault(QStringLiteral("FKTestDockControl"), QStringLiteral("-bool"), QStringLiteral("true")));
        EXPECT_TRUE(writeDefault(QStringLiteral("ferrick.dockpreview.enabled"), QStringLiteral("-bool"),
                                 QStringLiteral("true")));
        EXPECT_TRUE(writeDefault(QStringLiteral("ferrick.dockpreview.hoverDelayMS"), QStringLiteral("-int"),
                                 QStringLiteral("500")));
        EXPECT_TRUE(answerPermission(QStringLiteral("accessibility"), accessibility));
        EXPECT_TRUE(answerPermission(QStringLiteral("screenRecording"), screenRecording));
        QFile::remove(snapshotPath(QStringLiteral("dock")));
    }

    OndrelProcess &launch(const QMap<QString, QString> &environment = {})
    {
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, environment});
        EXPECT_TRUE(ondrel.isStarted());
        EXPECT_TRUE(waitForSnapshot([](const QJsonObject &) { return true; })) << ondrel.standardError().toStdString();
        return ondrel;
    }

    std::optional<WindowInfo> waitForPanel(bool shown, std::chrono::milliseconds timeout = deadline)
    {
        if (!shown) {
            if (windows().waitForNoWindow([](const WindowInfo &w) { return w.title == panelTitle && w.isViewable; },
                                          timeout))
                return WindowInfo{};
            return std::nullopt;
        }
        return windows().waitForWindow([](const WindowInfo &w) { return w.title == panelTitle && w.isViewable; },
                                       timeout);
    }

    /// The plank dock, the fixture's two windows and where the dock shows them.
    struct Scene {
        std::vector<WindowInfo> windows;
        QRect icon;
    };
    std::optional<Scene> startScene()
    {
        const QString program = installEntry(fixtureID, QStringLiteral("Dock Fixture"));
        if (!startDock())
            return std::nullopt;
        Scene scene;
        scene.windows = startFixture(program);
        if (scene.windows.size() != 2)
            return std::nullopt;
        const std::optional<QRect> icon = iconOf(scene.windows[1]);
        if (!icon)
            return std::nullopt;
        scene.icon = *icon;
        return scene;
    }

    bool sendCommand(const QString &cmd, const QString &key = {}, const QString &value = {})
    {
        QList<std::pair<QString, QString>> entries{{QStringLiteral("cmd"), cmd}};
        if (!key.isEmpty())
            entries.append({key, value});
        return sendTestCommand(QStringLiteral("dock"), entries);
    }
    QJsonObject snapshot() { return readJsonObject(snapshotPath(QStringLiteral("dock"))); }
    std::optional<QJsonObject> waitForSnapshot(const std::function<bool(const QJsonObject &)> &holds)
    {
        return waitForJsonObject(snapshotPath(QStringLiteral("dock")), holds, deadline);
    }
    /// Hovers `id` through the channel and waits for its finished snapshot.
    std::optional<QJsonObject> hover(const QString &id, int previews, int thumbnails)
    {
        QFile::remove(snapshotPath(QStringLiteral("dock")));
        if (!sendCommand(QStringLiteral("hover"), QStringLiteral("bundleID"), id))
            return std::nullopt;
        return waitForSnapshot([&](const QJsonObject &s) {
            return s["bundleID"].toString() == id && s["previewCount"].toInt() == previews
                && s["thumbnailCount"].toInt() == thumbnails;
        });
    }

    QStringList thumbnailFiles()
    {
        return QDir(desktop().cacheHome() + QStringLiteral("/app.ferrick.Ondrel/window-thumbnails"))
            .entryList({QStringLiteral("*.png")}, QDir::Files);
    }

    /// The centre of the part of `image` painted `colour`, if any.
    static std::optional<QPoint> centreOf(const QImage &image, QColor colour)
    {
        long sx = 0, sy = 0, n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c(image.pixel(x, y));
                if (std::abs(c.red() - colour.red()) < 16 && std::abs(c.green() - colour.green()) < 16
                    && std::abs(c.blue() - colour.blue()) < 16) {
                    sx += x;
                    sy += y;
                    ++n;
                }
            }
        if (n < 200)
            return std::nullopt;
        return QPoint(int(sx / n), int(sy / n));
    }

    std::unique_ptr<SpawnedProgram> m_dock;
    std::vector<std::unique_ptr<SpawnedProgram>> m_fixtures;
};

TEST_F(OndrelDockPreview, RestingOnTheIconShowsBothWindowsAndAClickRaisesOne)
{
    AccessibilityBus bus(desktop(), true);
    ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
    const std::optional<Scene> scene = startScene();
    ASSERT_TRUE(scene) << windows().describeAll().toStdString();
    const std::vector<WindowInfo> &fixture = scene->windows;
    const QRect icon = scene->icon;
    arm(true);
    OndrelProcess &ondrel = launch();

    // The panel waits for the pointer to rest 0.5 s on the icon.
    const auto movedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(input().moveTo(icon.center()));
    std::optional<WindowInfo> panel = waitForPanel(true);
    const auto waited = std::chrono::steady_clock::now() - movedAt;
    ASSERT_TRUE(panel) << ondrel.standardError().toStdString();
    EXPECT_GE(waited, 500ms);

    // Both thumbnails show their window's own colour, the covered red one too.
    // The panel may still be placing itself and drawing when it is first
    // mapped: it is measured, and clicked, where it comes to rest.
    std::optional<QPoint> red, blue;
    windows().waitUntil(
        [&] {
            panel = waitForPanel(true, 0ms);
            if (!panel || !waitUntilStill(panel->geometry, 2s))
                return false;
            if (const auto still = waitForPanel(true, 0ms); !still || still->geometry != panel->geometry)
                return false;
            const QImage shot = windows().grab(panel->geometry);
            red = centreOf(shot, Qt::red);
            blue = centreOf(shot, Qt::blue);
            return red && blue;
        },
        deadline);
    saveScreenshot(QStringLiteral("dock-preview-panel"));
    ASSERT_TRUE(panel && red && blue) << "panel without both colours";
    // Two windows: both cells whole (a card 328 wide), its bottom edge 8 points above the icon, centred on
    // it; the window around the card leaves 20 points on every side for its shadow.
    const QRect card = panel->geometry.adjusted(20, 20, -20, -20);
    EXPECT_EQ(card.width(), 328);
    EXPECT_EQ(card.height(), 160);
    EXPECT_EQ(card.bottom() + 1, icon.top() - 8);
    EXPECT_NEAR(card.center().x(), icon.center().x(), 1);

    // A click on the red preview makes the red window the active one.
    ASSERT_TRUE(input().clickAt(panel->geometry.topLeft() + *red));
    EXPECT_TRUE(windows().waitUntil([&] { return activeWindow() == fixture[0].id; }, deadline))
        << ondrel.standardError().toStdString();

    // A screen reader finds each preview as a button named after its window;
    // pressing the blue one raises it.
    AccessibleTree tree(bus.address(), ondrel.pid());
    const std::optional<AccessibleRef> bluePreview = tree.waitFor(QStringLiteral("Raise Blue document"), deadline);
    ASSERT_TRUE(bluePreview);
    EXPECT_EQ(tree.property(*bluePreview, QStringLiteral("Description")),
              QStringLiteral("Brings this window to the front"));
    EXPECT_TRUE(tree.find(QStringLiteral("Raise Red document")));
    ASSERT_TRUE(tree.doAction(*bluePreview, QStringLiteral("Press")));
    EXPECT_TRUE(windows().waitUntil([&] { return activeWindow() == fixture[1].id; }, deadline));

    // Leaving hides the panel; coming back onto the icon shows it again.
    ASSERT_TRUE(input().moveTo(QPoint(50, 50)));
    ASSERT_TRUE(waitForPanel(false));
    ASSERT_TRUE(input().moveTo(icon.center()));
    EXPECT_TRUE(waitForPanel(true));
}

TEST_F(OndrelDockPreview, AMinimisedWindowsPreviewShowsItsProgramsOwnIcon)
{
    const std::optional<Scene> scene = startScene();
    ASSERT_TRUE(scene) << windows().describeAll().toStdString();
    // Minimised before Ondrel starts: it has no picture, stored or live.
    ASSERT_TRUE(runOnDesktop(QStringLiteral("xdotool"),
                             {QStringLiteral("windowminimize"), QString::number(scene->windows[0].id)}));
    arm(true);
    OndrelProcess &ondrel = launch();

    ASSERT_TRUE(input().moveTo(scene->icon.center()));
    const std::optional<WindowInfo> panel = waitForPanel(true);
    ASSERT_TRUE(panel) << ondrel.standardError().toStdString();
    // The blue window's own pixels; for the red one, the orange icon the fixture gives its windows.
    std::optional<QPoint> blue, orange;
    windows().waitUntil(
        [&] {
            const QImage shot = windows().grab(panel->geometry);
            blue = centreOf(shot, Qt::blue);
            orange = centreOf(shot, QColor(255, 128, 0));
            return blue && orange;
        },
        deadline);
    saveScreenshot(QStringLiteral("dock-preview-minimised"));
    EXPECT_TRUE(blue) << "no blue thumbnail";
    EXPECT_TRUE(orange) << "the minimised window's cell shows no program icon";
}

/// The same desktop without a compositing manager (openbox and the dock
/// alone), where the clear parts of a window would show black.
class OndrelDockPreviewWithoutCompositor : public OndrelDockPreview
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options = OndrelDockPreview::desktopOptions();
        options.compositor = false;
        return options;
    }
};

TEST_F(OndrelDockPreviewWithoutCompositor, TheCardShowsOverTheWindowBeneathWithoutADarkFrame)
{
    const std::optional<Scene> scene = startScene();
    ASSERT_TRUE(scene) << windows().describeAll().toStdString();
    const QRect icon = scene->icon;
    // A yellow window beneath the previews, from the top of the screen down
    // to the card's bottom edge, clear of the dock (which would hide from a
    // window over it); the fixture's two windows lie under it.
    auto backdrop = desktop().startProgram(QStringLiteral(ONDREL_E2E_FIXTURE_APP),
                                           {QStringLiteral("--backdrop"), QString::number(icon.top() - 8)},
                                           QStringLiteral("backdrop"));
    ASSERT_TRUE(backdrop);
    const pid_t backdropPid = backdrop->pid();
    m_fixtures.push_back(std::move(backdrop));
    ASSERT_TRUE(windows().waitForWindow(
        [&](const WindowInfo &w) { return w.pid == backdropPid && w.title == QStringLiteral("Backdrop") && w.isViewable; },
        deadline));
    // Where the card of two previews goes: 328 × 160, centred on the icon,
    // its bottom edge 8 above it; the window around it 20 larger on every side.
    const QRect card(icon.center().x() + 1 - 164, icon.top() - 8 - 160, 328, 160);
    const QRect frame = card.adjusted(-20, -20, 20, 20);
    const auto isYellow = [](QRgb pixel) {
        return qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) < 16;
    };
    /// The pixels of `shot` (of `frame`) in the 20 points above and beside the card that are not yellow.
    const auto notYellowAround = [&](const QImage &shot) {
        int n = 0;
        for (int y = 0; y < 20 + card.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if ((y < 20 || x < 20 || x >= 20 + card.width()) && !isYellow(shot.pixel(x, y)))
                    ++n;
        return n;
    };
    ASSERT_TRUE(windows().waitUntil([&] { return notYellowAround(windows().grab(frame)) == 0; }, deadline))
        << "the backdrop does not lie where the previews show";

    arm(true);
    OndrelProcess &ondrel = launch();
    ASSERT_TRUE(input().moveTo(icon.center()));
    std::optional<WindowInfo> panel = waitForPanel(true);
    ASSERT_TRUE(panel) << ondrel.standardError().toStdString();
    // The card shows both windows' pictures once the panel has come to rest.
    std::optional<QPoint> red, blue;
    QImage shot;
    windows().waitUntil(
        [&] {
            panel = waitForPanel(true, 0ms);
            if (!panel || !waitUntilStill(panel->geometry, 2s))
                return false;
            if (const auto still = waitForPanel(true, 0ms); !still || still->geometry != panel->geometry)
                return false;
            shot = windows().grab(panel->geometry);
            red = centreOf(shot, Qt::red);
            blue = centreOf(shot, Qt::blue);
            return red && blue;
        },
        deadline);
    saveScreenshot(QStringLiteral("dock-preview-without-compositor"));
    ASSERT_TRUE(panel && red && blue) << "panel without both colours";
    ASSERT_EQ(panel->geometry.size(), frame.size());
    EXPECT_LE((panel->geometry.topLeft() - frame.topLeft()).manhattanLength(), 1);

    // Above and beside the card the yellow window beneath shows, not a dark
    // frame; so does the corner outside the card's rounded edge, while the
    // card's own top edge between the corners is the card.
    EXPECT_EQ(notYellowAround(shot), 0);
    EXPECT_TRUE(isYellow(shot.pixel(20, 20)));
    EXPECT_TRUE(isYellow(shot.pixel(20 + card.width() - 1, 20)));
    EXPECT_FALSE(isYellow(shot.pixel(20 + card.width() / 2, 21)));

    // A click on the red preview makes the red window the active one.
    ASSERT_TRUE(input().clickAt(panel->geometry.topLeft() + *red));
    EXPECT_TRUE(windows().waitUntil([&] { return activeWindow() == scene->windows[0].id; }, deadline))
        << ondrel.standardError().toStdString();
}

/// Two monitors, the primary on the right of a smaller one, as a laptop panel
/// set as the primary beside an external screen: the dock sits on the
/// primary, whose left edge is not the desktop's.
class OndrelDockPreviewWithThePrimaryOnTheRight : public OndrelDockPreview
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options = OndrelDockPreview::desktopOptions();
        options.secondMonitor = true;
        options.primaryOnRight = true;
        options.secondMonitorSize = QSize(1024, 768);
        return options;
    }
};

TEST_F(OndrelDockPreviewWithThePrimaryOnTheRight, ThePanelOpensOverItsIconAndStaysWhileThePointerRestsThere)
{
    const std::optional<Scene> scene = startScene();
    ASSERT_TRUE(scene) << windows().describeAll().toStdString();
    const QRect icon = scene->icon;
    const QRect primary = desktop().monitorGeometries().first();
    ASSERT_TRUE(primary.contains(icon)) << "the dock is not on the primary: " << windows().describeAll().toStdString();
    arm(true);
    OndrelProcess &ondrel = launch();

    ASSERT_TRUE(input().moveTo(icon.center()));
    std::optional<WindowInfo> panel = waitForPanel(true);
    ASSERT_TRUE(panel) << ondrel.standardError().toStdString();
    std::optional<QPoint> red;
    windows().waitUntil(
        [&] {
            panel = waitForPanel(true, 0ms);
            if (!panel || !waitUntilStill(panel->geometry, 2s))
                return false;
            if (const auto still = waitForPanel(true, 0ms); !still || still->geometry != panel->geometry)
                return false;
            red = centreOf(windows().grab(panel->geometry), Qt::red);
            return red.has_value();
        },
        deadline);
    saveScreenshot(QStringLiteral("dock-preview-primary-on-the-right"));
    ASSERT_TRUE(panel && red) << "no panel with the red window's picture";
    // Over its own icon on the primary: the card's bottom edge 8 above the
    // icon, centred on it.
    const QRect card = panel->geometry.adjusted(20, 20, -20, -20);
    EXPECT_EQ(card.bottom() + 1, icon.top() - 8);
    EXPECT_NEAR(card.center().x(), icon.center().x(), 1);
    EXPECT_TRUE(primary.contains(card));

    // The hand moves a little on the icon, then up onto the card: the panel
    // stays, and a click on the red preview brings that window to the front.
    ASSERT_TRUE(input().moveTo(icon.center() + QPoint(3, 2)));
    ASSERT_TRUE(input().moveTo(icon.center() + QPoint(-2, -4)));
    ASSERT_TRUE(waitUntilStill(panel->geometry, deadline));
    ASSERT_TRUE(waitForPanel(true, 0ms)) << "the panel closed with the pointer on its icon";
    ASSERT_TRUE(input().moveTo(panel->geometry.topLeft() + *red));
    ASSERT_TRUE(waitUntilStill(panel->geometry, deadline));
    ASSERT_TRUE(waitForPanel(true, 0ms)) << "the panel closed with the pointer on it";
    ASSERT_TRUE(input().clickAt(panel->geometry.topLeft() + *red));
    EXPECT_TRUE(windows().waitUntil([&] { return activeWindow() == scene->windows[0].id; }, deadline))
        << ondrel.standardError().toStdString();
}

/// One grant missing: which one, and the Previews tab's line that names it.
struct MissingGrant {
    const char *name;
    bool accessibility;
    bool screenRecording;
    QString namedBy;
    QString notNamedBy;
};

class OndrelDockPreviewWithoutAGrant : public OndrelDockPreview, public ::testing::WithParamInterface<MissingGrant>
{
};

TEST_P(OndrelDockPreviewWithoutAGrant, NoPanelShowsAndThePreviewsTabNamesTheGrant)
{
    const MissingGrant &row = GetParam();
    AccessibilityBus bus(desktop(), true);
    ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
    const std::optional<Scene> scene = startScene();
    ASSERT_TRUE(scene) << windows().describeAll().toStdString();
    arm(row.screenRecording, row.accessibility);
    OndrelProcess &ondrel = launch({{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}});
    const QJsonObject launched = snapshot();
    EXPECT_EQ(launched["hasAccessibility"].toBool(), row.accessibility);
    EXPECT_EQ(launched["hasScreenRecording"].toBool(), row.screenRecording);

    // Resting on the icon well past the 0.5 s delay brings up nothing.
    ASSERT_TRUE(input().moveTo(scene->icon.center()));
    EXPECT_FALSE(waitForPanel(true, 3s)) << "a preview panel showed without " << row.name;
    ASSERT_TRUE(input().moveTo(QPoint(50, 50)));

    // The Previews tab says which grant the previews wait for.
    const std::optional<WindowInfo> hub = openHubByKeyboard(windows(), input(), ondrel.pid(), deadline);
    ASSERT_TRUE(hub) << windows().describeAll().toStdString();
    AccessibleTree tree(bus.address(), ondrel.pid());
    ASSERT_TRUE(showPreviewsTab(tree, input(), deadline));
    EXPECT_TRUE(tree.waitFor(QStringLiteral("Feature is on but inactive"), deadline));
    EXPECT_TRUE(tree.waitFor(row.namedBy, deadline)) << row.name;
    EXPECT_FALSE(tree.find(row.notNamedBy)) << row.name;
    saveScreenshot(QStringLiteral("previews-tab-without-") + QString::fromLatin1(row.name));
}

INSTANTIATE_TEST_SUITE_P(
    Grants, OndrelDockPreviewWithoutAGrant,
    ::testing::Values(MissingGrant{"Accessibility", false, true,
                                   QStringLiteral("\u2022 Hover detection needs Accessibility"),
                                   QStringLiteral("\u2022 Window thumbnails need Screen Recording")},
                      MissingGrant{"ScreenRecording", true, false,
                                   QStringLiteral("\u2022 Window thumbnails need Screen Recording"),
                                   QStringLiteral("\u2022 Hover detection needs Accessibility")}),
    [](const ::testing::TestParamInfo<MissingGrant> &info) { return std::string(info.param.name); });

TEST_F(OndrelDockPreview, ChannelListsWindowsStoresThumbnailsAndFollowsTheGrant)
{
    const QString program = installEntry(fixtureID, QStringLiteral("Dock Fixture"));
    const QString vault = installEntry(QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC"));
    ASSERT_EQ(startFixture(program).size(), 2u) << windows().describeAll().toStdString();
    ASSERT_EQ(startFixture(vault).size(), 2u);

    // Without Screen Recording nothing is listed.
    arm(false);
    {
        OndrelProcess &ondrel = launch();
        const auto denied = hover(fixtureID, 0, 0);
        ASSERT_TRUE(denied) << QJsonDocument(snapshot()).toJson().toStdString();
        EXPECT_FALSE((*denied)["hasScreenRecording"].toBool());
        ASSERT_TRUE(ondrel.terminate());
        ASSERT_TRUE(ondrel.waitForExit(deadline));
    }
    arm(true);
    OndrelProcess &ondrel = launch();
    const auto listed = hover(fixtureID, 2, 2);
    ASSERT_TRUE(listed) << QJsonDocument(snapshot()).toJson().toStdString() << ondrel.standardError().toStdString();
    const QJsonArray previews = (*listed)["previews"].toArray();
    QStringList titles;
    for (const QJsonValue &preview : previews)
        titles << preview.toObject()["title"].toString();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Blue document"), QStringLiteral("Red document")}));
    EXPECT_TRUE(windows().waitUntil([&] { return thumbnailFiles().size() == 2; }, deadline));
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(desktop().cacheHome() + QStringLiteral("/app.ferrick.Ondrel/window-thumbnails"))
                         .constData(),
                     &folder),
              0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    // A password manager's windows are previewed but never written to disk.
    ASSERT_TRUE(hover(QStringLiteral("org.keepassxc.KeePassXC"), 2, 2));
    ASSERT_TRUE(sendCommand(QStringLiteral("dismiss")));
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s["bundleID"].toString().isEmpty(); }));
    EXPECT_EQ(thumbnailFiles().size(), 2);
}

} // namespace
} // namespace ferrick::e2e
