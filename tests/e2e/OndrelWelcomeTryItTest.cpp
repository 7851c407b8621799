// The welcome's try-it pages in the running Ondrel, on a private desktop with
// a real dock (plank) and openbox without its own Alt+Tab. On these pages the
// welcome window stands in the bottom corner away from the hub and stays
// above other windows; a click on the notch, a dictation into the test box,
// "Copy this line" or Ctrl+C on the line, Alt+Tab, resting on the fixture's
// dock icon and a new note each turn the page's result line into its check
// mark, read as a screen reader reads it. Continuing from the setup page stands it aside and
// switches Dock previews on for a person who never chose; past the last
// try-it page it is centred again, and Done closes it for good.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "SpeechCase.h"
#include "TargetPaths.h"
#include "WhisperTestModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
const QString welcomeTitle = QStringLiteral("Ondrel \u2014 Welcome");
const QString stepKey = QStringLiteral("permissions.welcomeStep");
const QString sampleLine = QStringLiteral("Ondrel keeps everything you copy.");
/// How far the window stands in from the side and the bottom of the screen.
constexpr int cornerInset = 20;

class OndrelWelcomeTryIt : public SpeechCase<PrivateDesktopTest>
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.trayHost = false;
        options.monitorSize = QSize(1280, 800);
        options.windowManagerFreesAltTab = true;
        options.welcomeCompleted = false;
        return options;
    }

    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        m_bus = std::make_unique<AccessibilityBus>(desktop(), true);
        if (m_bus->lacksProgram())
            GTEST_SKIP() << m_bus->failure().toStdString();
        ASSERT_TRUE(m_bus->isRunning()) << m_bus->failure().toStdString();
    }

    void TearDown() override
    {
        m_tree.reset();
        m_bus.reset();
        SpeechCase<PrivateDesktopTest>::TearDown();
    }

    /// Starts Ondrel with every grant given and the welcome stored at `step`;
    /// the welcome window once it shows.
    std::optional<WindowInfo> startAt(int step)
    {
        EXPECT_TRUE(writeDefault(stepKey, QStringLiteral("-int"), QString::number(step)));
        for (const char *kind : {"accessibility", "screenRecording", "microphone"})
            EXPECT_TRUE(answerPermission(QString::fromLatin1(kind), true));
        QMap<QString, QString> environment{{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")},
                                           {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}};
        if (m_pulse.isRunning())
            environment.insert(QStringLiteral("PULSE_SERVER"), m_pulse.server());
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, environment});
        m_ondrel = &ondrel;
        const pid_t pid = ondrel.pid();
        const auto window = windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == welcomeTitle; }, deadline);
        EXPECT_TRUE(window) << windows().describeAll().toStdString();
        EXPECT_TRUE(waitForLaunched(pid));
        m_tree = std::make_unique<AccessibleTree>(m_bus->address(), pid);
        EXPECT_TRUE(m_tree->isConnected());
        return window;
    }

    /// The welcome window once `placed` holds for it (it slides into place).
    std::optional<WindowInfo> waitForWelcome(const std::function<bool(const WindowInfo &)> &placed)
    {
        const pid_t pid = m_ondrel->pid();
        return windows().waitForWindow(
            [&](const WindowInfo &w) {
                return w.pid == pid && w.isViewable && w.title == welcomeTitle && placed(w);
            },
            deadline);
    }

    /// The window's frame: its own area and the window manager's decorations.
    static QRect frameOf(const WindowInfo &window) { return window.geometry.marginsAdded(window.frameExtents); }

    /// Stands in the bottom-right corner (the notch's hub is at the top
    /// centre, so the corner away from it is the right one).
    bool standsAside(const WindowInfo &window)
    {
        const QRect frame = frameOf(window);
        const QRect screen = workArea();
        return std::abs(frame.right() - (screen.right() - cornerInset)) <= 2
            && std::abs(frame.bottom() - (screen.bottom() - cornerInset)) <= 2;
    }

    bool isCentred(const WindowInfo &window)
    {
        const QPoint centre = frameOf(window).center();
        const QPoint screen = workArea().center();
        return std::abs(centre.x() - screen.x()) <= 2 && std::abs(centre.y() - screen.y()) <= 40;
    }

    /// The screen without what panels and docks reserve (_NET_WORKAREA), and
    /// without the band a dock along the bottom covers when it reserves
    /// nothing (plank): the room a window may take without hiding a dock.
    QRect workArea()
    {
        Display *display = windows().display();
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        const QRect screen = desktop().monitorGeometries().first();
        QRect area = screen;
        if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WORKAREA", False), 0, 4,
                               False, XA_CARDINAL, &type, &format, &count, &after, &data)
                == Success
            && data && count == 4 && format == 32) {
            const long *v = reinterpret_cast<const long *>(data);
            area = area.intersected(QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3])));
        }
        if (data)
            XFree(data);
        for (const WindowInfo &w : windows().topLevelWindows()) {
            if (w.isViewable && w.hasWindowType("_NET_WM_WINDOW_TYPE_DOCK") && w.geometry.bottom() == screen.bottom()
                && w.geometry.width() > w.geometry.height())
                area.setBottom(std::min(area.bottom(), w.geometry.top() - 1));
        }
        return area;
    }

    /// The object a screen reader names exactly `name`, once there.
    std::optional<AccessibleRef> waitForNamed(const QString &name, std::chrono::milliseconds timeout = deadline)
    {
        return m_tree->waitForNamed(name, timeout);
    }

    /// The object named exactly `name` inside the welcome window, once there.
    std::optional<AccessibleRef> waitForOnTheWelcome(const QString &name)
    {
        std::optional<AccessibleRef> found;
        windows().waitUntil(
            [&] {
                const auto window
                    = m_tree->find(welcomeTitle, [&](const AccessibleRef &ref) { return m_tree->name(ref) == welcomeTitle; });
                found = window ? m_tree->findBelow(*window, name) : std::nullopt;
                return found.has_value();
            },
            deadline);
        return found;
    }

    /// Clicks the control a screen reader names `name`.
    bool clickNamed(const QString &name)
    {
        const auto found = waitForNamed(name);
        const auto where = found ? m_tree->extents(*found) : std::nullopt;
        return where && !where->isEmpty() && input().clickAt(where->center());
    }

    /// The welcome's step in the defaults file; -1 when not stored.
    static int storedStep(const QString &defaultsFile)
    {
        return readJsonObject(defaultsFile).value(stepKey).toObject().value(QStringLiteral("int")).toInt(-1);
    }

    /// Saves the welcome window alone.
    void saveWelcome(const WindowInfo &window, const QString &label)
    {
        const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                                 .replace(u'/', u'.');
        DesktopWindows::saveScreenshot(windows().grab(frameOf(window)),
                                       QStringLiteral("OndrelWelcomeTryIt.") + name + u'-' + label);
    }

    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<AccessibleTree> m_tree;
    std::vector<std::unique_ptr<SpawnedProgram>> m_programs;
    /// The fixture's window whose dock button the person points at.
    unsigned long m_dockWindow = 0;

public:
    // What each try-it row needs before Ondrel starts, and what the person does.

    void prepareNothing() {}

    void prepareDictation()
    {
        prepareSpeechCase(true);
        if (HasFatalFailure() || IsSkipped())
            return;
        m_speech = desktop().rootPath() + QStringLiteral("/speech.wav");
        if (!testsupport::speakToWav(QStringLiteral("please write down these words"), m_speech))
            ONDREL_LACKS_SPEECH_PROGRAM("espeak-ng is not installed");
    }

    /// The fixture's two windows, for the switcher to show.
    void prepareWindows()
    {
        auto program = desktop().startProgram(QStringLiteral(ONDREL_E2E_FIXTURE_APP), {QStringLiteral("--two-windows")},
                                              QStringLiteral("fixture"));
        ASSERT_TRUE(program);
        const pid_t pid = program->pid();
        m_programs.push_back(std::move(program));
        ASSERT_TRUE(windows().waitUntil(
            [&] {
                int managed = 0;
                for (const WindowInfo &w : windows().windowsOf(pid))
                    managed += w.isViewable && w.isManaged;
                return managed == 2;
            },
            deadline))
            << windows().describeAll().toStdString();
    }

    /// Plank with the fixture's desktop entry and its windows, and Dock
    /// previews switched on.
    void prepareDock()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("plank")).isEmpty()) {
            if (PrivateDesktop::isRequired())
                FAIL() << "plank is not installed";
            GTEST_SKIP() << "plank is not installed";
        }
        const QString program = QDir(desktop().rootPath()).filePath(QStringLiteral("dockfixture"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ONDREL_E2E_FIXTURE_APP), program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(desktop().dataHome() + QStringLiteral("/applications"));
        QFile entry(desktop().dataHome() + QStringLiteral("/applications/org.example.DockFixture.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Dock Fixture\nExec=%1 --two-windows\n"
                                   "Icon=utilities-terminal\nStartupWMClass=DesktopFixtureApp\n")
                        .arg(program)
                        .toUtf8());
        entry.close();
        ASSERT_TRUE(runOnDesktop(QStringLiteral("dbus-update-activation-environment"),
                                 {QStringLiteral("DISPLAY"), QStringLiteral("HOME"), QStringLiteral("XDG_DATA_HOME"),
                                  QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_CACHE_HOME"),
                                  QStringLiteral("XDG_RUNTIME_DIR")}));
        auto dock = desktop().startProgram(QStringLiteral("plank"), {}, QStringLiteral("plank"),
                                           {{QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory")}});
        ASSERT_TRUE(dock);
        m_programs.push_back(std::move(dock));
        auto fixture = desktop().startProgram(program, {QStringLiteral("--two-windows")}, QStringLiteral("dockfixture"));
        ASSERT_TRUE(fixture);
        const pid_t pid = fixture->pid();
        m_programs.push_back(std::move(fixture));
        const auto window = windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == u"Blue document"; },
            deadline);
        ASSERT_TRUE(window) << windows().describeAll().toStdString();
        // The dock shows the window's button once it publishes where.
        m_dockWindow = window->id;
        ASSERT_TRUE(windows().waitUntil([&] { return windows().iconGeometry(m_dockWindow).has_value(); }, deadline));
        ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.dockpreview.enabled"), QStringLiteral("-bool"),
                                 QStringLiteral("true")));
        ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.dockpreview.hoverDelayMS"), QStringLiteral("-int"),
                                 QStringLiteral("500")));
    }

    void clickTheNotch()
    {
        const pid_t pid = m_ondrel->pid();
        const auto notch = windows().waitForWindow(
            [pid](const WindowInfo &w) {
                return w.pid == pid && w.isViewable && w.isFrameless() && w.geometry.top() <= 4
                    && w.geometry.height() < 200;
            },
            deadline);
        ASSERT_TRUE(notch) << windows().describeAll().toStdString();
        ASSERT_TRUE(input().clickAt(notch->geometry.center()));
    }

    void dictateIntoTheBox()
    {
        ASSERT_TRUE(clickNamed(QStringLiteral("Dictation test box")));
        const auto status = [this] {
            return readSnapshot(QStringLiteral("stt")).value(QStringLiteral("status")).toString();
        };
        ASSERT_TRUE(windows().waitUntil([&] { return status() == u"idle"; }, deadline));
        ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
        ASSERT_TRUE(windows().waitUntil([&] { return status() == u"recording"; }, deadline));
        // Twice: a microphone that starts silent is restarted once, and the
        // words played meanwhile are not heard.
        ASSERT_TRUE(m_pulse.play(m_speech));
        ASSERT_TRUE(m_pulse.play(m_speech));
        ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    }

    void copyTheLineAndOpenTheHistory()
    {
        ASSERT_TRUE(clickNamed(QStringLiteral("Copy this line")));
        openTheHistoryOnceCopied();
    }

    /// Selects the line itself and copies it with the keys.
    void copyTheLineWithKeysAndOpenTheHistory()
    {
        ASSERT_TRUE(clickNamed(sampleLine));
        ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+c")));
        openTheHistoryOnceCopied();
    }

    void openTheHistoryOnceCopied()
    {
        ASSERT_TRUE(windows().waitUntil([&] { return clipboardText().trimmed() == sampleLine; }, deadline))
            << clipboardText().toStdString();
        ASSERT_TRUE(input().pressChord(QStringLiteral("super+shift+v")));
    }

    /// Holds Alt and presses Tab; lets Alt go once the page saw the switcher
    /// (a quick tap switches without showing it).
    void altTab()
    {
        ASSERT_TRUE(runOnDesktop(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("alt")}));
        ASSERT_TRUE(runOnDesktop(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Tab")}));
        const bool seen = waitForNamed(QStringLiteral("That's the switcher.")).has_value();
        ASSERT_TRUE(runOnDesktop(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("alt")}));
        ASSERT_TRUE(seen);
    }

    /// Rests on the fixture's icon where the dock shows it now: once the
    /// welcome shows, the dock gives Ondrel an icon too and moves the
    /// fixture's aside. Follows the icon until Ondrel's preview panel shows.
    void restOnTheDockIcon()
    {
        const pid_t pid = m_ondrel->pid();
        QRect restingOn;
        ASSERT_TRUE(windows().waitUntil(
            [&] {
                const std::optional<QRect> icon = windows().iconGeometry(m_dockWindow);
                if (icon && *icon != restingOn && input().moveTo(icon->center()))
                    restingOn = *icon;
                for (const WindowInfo &w : windows().windowsOf(pid)) {
                    if (w.isViewable && w.title == u"Ondrel window previews")
                        return true;
                }
                return false;
            },
            deadline))
            << "resting on " << restingOn.x() << ',' << restingOn.y() << ' ' << windows().describeAll().toStdString();
    }

    void writeANote()
    {
        const pid_t pid = m_ondrel->pid();
        const auto isPanel = [pid](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.geometry.height() > 200 && w.title != welcomeTitle;
        };
        std::optional<WindowInfo> panel;
        // The shortcut is taken a little after launch: press again while no panel came.
        for (int attempt = 0; attempt < 10 && !panel; ++attempt) {
            ASSERT_TRUE(input().pressChord(QStringLiteral("alt+super+n")));
            panel = windows().waitForWindow(isPanel, 3s);
        }
        ASSERT_TRUE(panel) << windows().describeAll().toStdString();
        ASSERT_TRUE(windows().waitUntil([&] { return windows().hasInputFocus(*panel); }, deadline));
        for (const char *key : {"h", "i"})
            ASSERT_TRUE(input().pressChord(QString::fromLatin1(key)));
        // The note is kept once it is done.
        ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+Return")));
    }
};

/// One try-it page: where the welcome opens, what the person does there and
/// the line that says it worked.
struct TryItCase {
    const char *name;
    int step;
    void (OndrelWelcomeTryIt::*prepare)();
    void (OndrelWelcomeTryIt::*act)();
    QString result;
};

void PrintTo(const TryItCase &c, std::ostream *out)
{
    *out << c.name;
}

class OndrelWelcomeTryItPage : public OndrelWelcomeTryIt, public ::testing::WithParamInterface<TryItCase>
{
};

TEST_P(OndrelWelcomeTryItPage, StandsAsideAboveOtherWindowsAndTheResultLineAnswersTheTry)
{
    const TryItCase &c = GetParam();
    (this->*c.prepare)();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(startAt(c.step));
    const auto aside = waitForWelcome([this](const WindowInfo &w) { return standsAside(w); });
    ASSERT_TRUE(aside) << windows().describeAll().toStdString() << "work area " << workArea().width() << 'x'
                       << workArea().height();
    EXPECT_TRUE(aside->states.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << aside->describe().toStdString();
    // The generated model dictates through the test channel, but the model the
    // dictation page offers is not installed, and its waiting line says so.
    ASSERT_TRUE(waitForNamed(c.step == 6 ? QStringLiteral("Try it when it's ready, or skip and come back from Settings.")
                                         : QStringLiteral("Waiting for you")));

    (this->*c.act)();
    ASSERT_FALSE(HasFatalFailure());
    // The line on the page, not a control of the same name in a panel over it.
    const auto result = waitForOnTheWelcome(c.result);
    ASSERT_TRUE(result) << m_ondrel->standardError().right(4000).toStdString();
    const auto resultLine = m_tree->extents(*result);
    ASSERT_TRUE(resultLine);

    // Whatever the try brought to the front, the welcome is still above it;
    // Ondrel's own panels stay above the welcome, but off its result line.
    const QList<WindowInfo> stack = windows().topLevelWindows();
    const auto welcomeAt = std::find_if(stack.begin(), stack.end(), [&](const WindowInfo &w) { return w.id == aside->id; });
    ASSERT_NE(welcomeAt, stack.end());
    for (auto above = welcomeAt + 1; above != stack.end(); ++above) {
        if (!above->isViewable || above->hasWindowType("_NET_WM_WINDOW_TYPE_DOCK"))
            continue;
        const bool covers = above->geometry.intersects(frameOf(*aside)) && above->pid != m_ondrel->pid();
        EXPECT_FALSE(covers) << "above the welcome: " << above->describe().toStdString();
        // The dock preview's window holds a clear 20-point margin for its card's shadow, which the pointer passes.
        const QRect drawn = above->title == u"Ondrel window previews" ? above->geometry.adjusted(20, 20, -20, -20)
                                                                     : above->geometry;
        EXPECT_FALSE(drawn.intersects(*resultLine)) << "over the result line: " << above->describe().toStdString();
    }
    const auto shown = waitForWelcome([this](const WindowInfo &w) { return standsAside(w); });
    ASSERT_TRUE(shown);
    saveWelcome(*shown, QStringLiteral("result"));
    saveScreenshot(QStringLiteral("desktop"));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, OndrelWelcomeTryItPage,
    ::testing::Values(
        TryItCase{"Hub", 5, &OndrelWelcomeTryIt::prepareNothing, &OndrelWelcomeTryIt::clickTheNotch,
                  QStringLiteral("That's the hub. Everything is one click away.")},
        TryItCase{"Dictation", 6, &OndrelWelcomeTryIt::prepareDictation, &OndrelWelcomeTryIt::dictateIntoTheBox,
                  QStringLiteral("Typed by your voice, on this computer.")},
        TryItCase{"Clipboard", 7, &OndrelWelcomeTryIt::prepareNothing,
                  &OndrelWelcomeTryIt::copyTheLineAndOpenTheHistory, QStringLiteral("Done")},
        TryItCase{"ClipboardByKeys", 7, &OndrelWelcomeTryIt::prepareNothing,
                  &OndrelWelcomeTryIt::copyTheLineWithKeysAndOpenTheHistory, QStringLiteral("Done")},
        TryItCase{"Switcher", 8, &OndrelWelcomeTryIt::prepareWindows, &OndrelWelcomeTryIt::altTab,
                  QStringLiteral("That's the switcher.")},
        TryItCase{"DockPreviews", 9, &OndrelWelcomeTryIt::prepareDock, &OndrelWelcomeTryIt::restOnTheDockIcon,
                  QStringLiteral("Nice.")},
        TryItCase{"Notes", 10, &OndrelWelcomeTryIt::prepareNothing, &OndrelWelcomeTryIt::writeANote,
                  QStringLiteral("Done")}),
    [](const ::testing::TestParamInfo<TryItCase> &info) { return std::string(info.param.name); });

TEST_F(OndrelWelcomeTryIt, ContinuingStandsItAsidePastTheLastTryItPageItIsCentredAndDoneClosesIt)
{
    ASSERT_TRUE(startAt(4));
    ASSERT_TRUE(waitForWelcome([this](const WindowInfo &w) { return isCentred(w); }));

    // On to the first try-it page: aside, and Dock previews switched on for a
    // person who never chose.
    ASSERT_TRUE(clickNamed(QStringLiteral("Continue to the hub probe")));
    ASSERT_TRUE(waitForWelcome([this](const WindowInfo &w) { return standsAside(w); }))
        << windows().describeAll().toStdString();
    const QString defaultsFile = desktop().configHome() + QStringLiteral("/Ferrick/app.ferrick.json");
    EXPECT_TRUE(windows().waitUntil(
        [&] {
            const QJsonObject stored = readJsonObject(defaultsFile);
            return stored.value(QStringLiteral("ferrick.dockpreview.enabled")).toObject().value(QStringLiteral("bool"))
                == QJsonValue(true);
        },
        deadline));

    // Skipping each try-it page keeps it aside; the page after them centres it.
    for (int next = 6; next <= 11; ++next) {
        ASSERT_TRUE(clickNamed(QStringLiteral("Skip this probe"))) << next;
        ASSERT_TRUE(windows().waitUntil([&] { return storedStep(defaultsFile) == next; }, deadline))
            << "stored step " << storedStep(defaultsFile);
        if (next < 11)
            EXPECT_TRUE(waitForWelcome([this](const WindowInfo &w) { return standsAside(w); })) << next;
    }
    const auto also = waitForWelcome([this](const WindowInfo &w) { return isCentred(w); });
    ASSERT_TRUE(also) << windows().describeAll().toStdString();
    saveWelcome(*also, QStringLiteral("also"));

    ASSERT_TRUE(clickNamed(QStringLiteral("Continue to the last page")));
    ASSERT_TRUE(clickNamed(QStringLiteral("Done, finish the welcome")));
    const pid_t pid = m_ondrel->pid();
    EXPECT_TRUE(windows().waitForNoWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == welcomeTitle; }, deadline));
    EXPECT_TRUE(windows().waitUntil(
        [&] {
            return readJsonObject(defaultsFile)
                       .value(QStringLiteral("permissions.hasCompletedWelcome"))
                       .toObject()
                       .value(QStringLiteral("bool"))
                == QJsonValue(true);
        },
        deadline));
}

} // namespace

} // namespace ferrick::e2e
