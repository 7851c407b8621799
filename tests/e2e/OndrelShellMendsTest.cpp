// The shell's module switches and its General page as a person meets them.
// Switched off in Settings ▸ Modules, the clipboard is not watched: a copy
// made then is never stored, not even once the module is back on, and the
// next copy after that is. After Ondrel died of SIGSEGV and was started again,
// the General page shows the "Last crash" row. A tap on a cell of the
// bubble's strip opens the hub on that cell's tab (the system cell on Overview).
// An Escape in the open hub that cancels a recording leaves the panel
// expanded, from the clipboard's search field and from Overview.
// A module switch turned by a screen reader's Toggle over the accessibility
// bus is stored. Dictation switched off while a file is transcribed asks
// first, and a Cancel keeps the transcription going.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "SettingsPageDriver.h"
#include "SpeechCase.h"
#include "SpawnedProgram.h"

#include "FerrickCore/LastExit.h"
#include "FerrickCore/LaunchGuardFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
/// AT-SPI's "checked" state.
constexpr int checkedState = 4;
const QMap<QString, QString> simulatedNotch{{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}};

class OndrelShellMends : public PrivateDesktopTest
{
protected:
    void TearDown() override
    {
        m_copiers.clear();
        m_tree.reset();
        m_bus.reset();
        PrivateDesktopTest::TearDown();
    }

    /// Before Ondrel starts: the accessibility bus its objects are read on.
    void startAccessibilityBus()
    {
        m_bus = std::make_unique<AccessibilityBus>(desktop(), true);
        ASSERT_TRUE(m_bus->isRunning()) << m_bus->failure().toStdString();
    }

    /// The accessible objects of the Ondrel of `pid` (a new tree for a new Ondrel).
    AccessibleTree &tree(pid_t pid)
    {
        if (!m_tree || m_treePid != pid) {
            m_tree = std::make_unique<AccessibleTree>(m_bus->address(), pid);
            m_treePid = pid;
        }
        return *m_tree;
    }

    /// Starts Ondrel with the simulated notch and waits until it has launched.
    pid_t startLaunchedOndrel()
    {
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, simulatedNotch});
        if (!ondrel.isStarted())
            return 0;
        const pid_t pid = ondrel.pid();
        if (!waitForLaunched(pid))
            return 0;
        return pid;
    }

    /// A click on the notch opens the panel, a click on the gear the settings
    /// page (on General); where the panel is then.
    std::optional<QRect> openSettings(pid_t pid)
    {
        const auto notch = windows().waitForWindow(
            [pid](const WindowInfo &w) {
                return w.pid == pid && w.isViewable && w.geometry.top() <= 4 && w.geometry.height() < 200;
            },
            deadline);
        if (!notch)
            return std::nullopt;
        input().clickAt(notch->geometry.center());
        const auto panel = windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; },
            deadline);
        if (!panel)
            return std::nullopt;
        return openSettingsPage(windows(), input(), *panel, deadline);
    }

    /// Where the first object named exactly `name` lies that is shown inside
    /// `area` and that `also` accepts.
    std::optional<QRect> shownObject(pid_t pid, const QString &name, const QRect &area,
                                     const std::function<bool(const QRect &)> &also = {})
    {
        AccessibleTree &objects = tree(pid);
        const auto found = objects.waitFor(name, deadline, [&](const AccessibleRef &ref) {
            if (objects.name(ref) != name)
                return false;
            const std::optional<QRect> box = objects.extents(ref);
            return box && !box->isEmpty() && area.contains(*box)
                   && objects.hasState(ref, AccessibleTree::showingState) && (!also || also(*box));
        });
        return found ? objects.extents(*found) : std::nullopt;
    }

    QJsonObject storedDefaults()
    {
        QFile file(desktop().configHome() + QStringLiteral("/Ferrick/app.ferrick.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    /// Whether the stored record of switched-off modules names `module`.
    bool storedOff(const QString &module)
    {
        const QJsonArray off = storedDefaults()
                                   .value(QStringLiteral("ferrick.modules.off"))
                                   .toObject()
                                   .value(QStringLiteral("array"))
                                   .toArray();
        for (const QJsonValue &entry : off)
            if (entry.toObject().value(QStringLiteral("string")).toString() == module)
                return true;
        return false;
    }
    bool clipboardStoredOff() { return storedOff(QStringLiteral("clipboard")); }

    /// The switch of the module row titled `title` on Settings ▸ Modules (not
    /// the row's title, which carries the same name): small, at the row's right end.
    std::optional<AccessibleRef> moduleSwitch(pid_t pid, const QString &title, const QRect &panel)
    {
        AccessibleTree &objects = tree(pid);
        return objects.waitFor(title, deadline, [&](const AccessibleRef &ref) {
            if (objects.name(ref) != title)
                return false;
            const std::optional<QRect> box = objects.extents(ref);
            return box && !box->isEmpty() && panel.contains(*box) && box->width() < 120 && box->height() < 60
                && box->left() > panel.center().x() && objects.hasState(ref, AccessibleTree::showingState);
        });
    }

    /// The previews of the history's rows ("" rows when unreadable).
    QStringList historyPreviews()
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {QStringLiteral("-readonly"), desktop().ondrelDataDirectory() + QStringLiteral("/clipboard.db"),
                      QStringLiteral("SELECT preview FROM clipboard_items;")});
        if (!sqlite.waitForFinished(10000))
            return {};
        return QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    bool waitForHistoryRow(const QString &preview)
    {
        return windows().waitUntil([&] { return historyPreviews().contains(preview); }, deadline);
    }

    /// Copies `text` with xclip, which keeps serving it until another copy
    /// takes the clipboard; returns once the clipboard holds it.
    bool copy(const QString &text)
    {
        const QString path = desktop().rootPath() + QStringLiteral("/copied-") + QString::number(++m_copies);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(text.toUtf8());
        file.close();
        QString error;
        auto xclip = desktop().startProgram(QStringLiteral("xclip"),
                                                  {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                   QStringLiteral("clipboard"), QStringLiteral("-i"), path},
                                                  QStringLiteral("xclip-%1").arg(m_copies), {}, &error);
        if (!xclip) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        m_copiers.push_back(std::move(xclip));
        return windows().waitUntil([&] { return clipboardText() == text; }, deadline);
    }

    QString clipboardText()
    {
        QProcess xclip;
        xclip.setProcessEnvironment(desktop().environment());
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        if (!xclip.waitForFinished(10000))
            return {};
        return QString::fromUtf8(xclip.readAllStandardOutput());
    }

    /// Settings ▸ Modules, its sidebar row pressed as a screen reader presses
    /// it (a Down key sent before the sidebar has the keyboard would be lost),
    /// once its preset chooser shows.
    bool showModulesSection(pid_t pid)
    {
        AccessibleTree &objects = tree(pid);
        const auto row = objects.waitForNamed(QStringLiteral("Modules settings"), deadline);
        return row && objects.doAction(*row, QStringLiteral("Press"))
            && objects.waitFor(QStringLiteral("Start from"), deadline).has_value();
    }

    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<AccessibleTree> m_tree;
    pid_t m_treePid = 0;
    int m_copies = 0;
    /// The xclip copies, serving the clipboard until the next one takes it.
    std::vector<std::unique_ptr<SpawnedProgram>> m_copiers;
};

TEST_F(OndrelShellMends, TheClipboardSwitchedOffStoresNoCopyAndOnAgainStoresTheNext)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    const pid_t pid = startLaunchedOndrel();
    ASSERT_NE(pid, 0) << windows().describeAll().toStdString();

    // Watched: a copy becomes a row.
    const QString before = QStringLiteral("copied before the switch");
    ASSERT_TRUE(copy(before));
    ASSERT_TRUE(waitForHistoryRow(before)) << historyPreviews().join(u'|').toStdString();

    // Settings ▸ Modules: the Clipboard switch off.
    const auto panel = openSettings(pid);
    ASSERT_TRUE(panel) << "the gear did not open the settings page";
    ASSERT_TRUE(showModulesSection(pid)) << "the Modules section did not show";
    // The switch, not the row's title: small, at the row's right end.
    const auto isSwitch = [&](const QRect &box) {
        return box.width() < 120 && box.height() < 60 && box.left() > panel->center().x();
    };
    auto clipboardSwitch = shownObject(pid, QStringLiteral("Clipboard"), *panel, isSwitch);
    ASSERT_TRUE(clipboardSwitch) << "no Clipboard switch on the Modules section";
    ASSERT_TRUE(input().clickAt(clipboardSwitch->center()));
    ASSERT_TRUE(windows().waitUntil([&] { return clipboardStoredOff(); }, deadline))
        << QJsonDocument(storedDefaults()).toJson().toStdString();
    saveScreenshot(QStringLiteral("clipboard-switched-off"));

    // A copy made while off is not stored ...
    const QString whileOff = QStringLiteral("copied while the clipboard is off");
    ASSERT_TRUE(copy(whileOff));

    // ... nor once the module is on again, while the next copy is.
    clipboardSwitch = shownObject(pid, QStringLiteral("Clipboard"), *panel, isSwitch);
    ASSERT_TRUE(clipboardSwitch) << "the Clipboard switch went away";
    ASSERT_TRUE(input().clickAt(clipboardSwitch->center()));
    ASSERT_TRUE(windows().waitUntil([&] { return !clipboardStoredOff(); }, deadline))
        << QJsonDocument(storedDefaults()).toJson().toStdString();
    saveScreenshot(QStringLiteral("clipboard-switched-on"));
    const QString after = QStringLiteral("copied after the switch");
    ASSERT_TRUE(copy(after));
    ASSERT_TRUE(waitForHistoryRow(after)) << historyPreviews().join(u'|').toStdString();
    EXPECT_FALSE(historyPreviews().contains(whileOff)) << historyPreviews().join(u'|').toStdString();
}

TEST_F(OndrelShellMends, AModuleSwitchToggledOverTheAccessibilityBusIsStored)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    const pid_t pid = startLaunchedOndrel();
    ASSERT_NE(pid, 0) << windows().describeAll().toStdString();
    const auto panel = openSettings(pid);
    ASSERT_TRUE(panel) << "the gear did not open the settings page";
    ASSERT_TRUE(showModulesSection(pid)) << "the Modules section did not show";
    AccessibleTree &objects = tree(pid);

    // A screen reader's Toggle, as it sends it: no click on the switch.
    for (const bool off : {true, false}) {
        const auto clipboardSwitch = moduleSwitch(pid, QStringLiteral("Clipboard"), *panel);
        ASSERT_TRUE(clipboardSwitch) << "no Clipboard switch on the Modules section";
        ASSERT_TRUE(objects.doAction(*clipboardSwitch, QStringLiteral("Toggle")))
            << objects.actionNames(*clipboardSwitch).join(u',').toStdString();
        EXPECT_TRUE(windows().waitUntil([&] { return clipboardStoredOff() == off; }, deadline))
            << (off ? "off" : "on") << " was not stored: "
            << QJsonDocument(storedDefaults()).toJson().toStdString();
        // The page shows what is stored.
        EXPECT_TRUE(windows().waitUntil(
            [&] {
                const auto shown = moduleSwitch(pid, QStringLiteral("Clipboard"), *panel);
                return shown && objects.hasState(*shown, checkedState) == !off;
            },
            deadline))
            << "the switch does not show " << (off ? "off" : "on");
        saveScreenshot(off ? QStringLiteral("clipboard-toggled-off-by-accessibility")
                           : QStringLiteral("clipboard-toggled-on-by-accessibility"));
    }
}

TEST_F(OndrelShellMends, TheGeneralPageScrolledToItsEndShowsItsLastRows)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    const pid_t pid = startLaunchedOndrel();
    ASSERT_NE(pid, 0) << windows().describeAll().toStdString();
    const auto panel = openSettings(pid);
    ASSERT_TRUE(panel) << "the gear did not open the settings page";
    ASSERT_TRUE(shownObject(pid, QStringLiteral("Open by hovering"), *panel)) << "General did not show";

    // The wheel over the page until the page no longer moves; over the rows'
    // titles, where no control takes the wheel.
    const QPoint onPage(panel->left() + 300, panel->center().y());
    ASSERT_TRUE(input().moveTo(onPage));
    // General is longer than the panel: the end is where the page has moved
    // and then stays put through a few more turns of the wheel.
    ASSERT_TRUE(waitUntilStill(*panel));
    QImage shown = windows().grab(*panel);
    bool moved = false;
    int stillTurns = 0;
    for (int turn = 0; turn < 60 && stillTurns < 3; ++turn) {
        for (int notch = 0; notch < 5; ++notch)
            ASSERT_TRUE(input().click(DesktopInput::Button::WheelDown));
        ASSERT_TRUE(waitUntilStill(*panel));
        const QImage now = windows().grab(*panel);
        const bool still = differingPixels(now, shown) == 0;
        moved = moved || !still;
        stillTurns = still && moved ? stillTurns + 1 : 0;
        shown = now;
    }
    ASSERT_TRUE(moved) << "the wheel did not scroll the page";
    ASSERT_EQ(stillTurns, 3) << "the page kept scrolling";
    saveScreenshot(QStringLiteral("general-scrolled-to-the-end"));
    // The end is the typefaces' rows, not a blank stretch after them.
    EXPECT_TRUE(shownObject(pid, QStringLiteral("Typefaces"), *panel)) << "the end of General shows no rows";
}

TEST_F(OndrelShellMends, AfterASegfaultAndARestartGeneralShowsTheLastCrash)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    OndrelProcess &crashing = startOndrel({{QStringLiteral("--gate-no-banner")}, simulatedNotch});
    ASSERT_TRUE(crashing.isStarted());
    // Launched: the crash report's handler is installed long before.
    ASSERT_TRUE(waitForLaunched(crashing.pid())) << windows().describeAll().toStdString();
    ASSERT_TRUE(crashing.sendSignal(SIGSEGV));
    ASSERT_TRUE(crashing.waitForExit(deadline));

    // The crash watchdog records the crash once Ondrel has gone.
    const auto files = core::LaunchGuardFiles::inDataDirectory(desktop().ondrelDataDirectory());
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            const auto last = files.readLastExit();
            return last && last->kind == core::LastExit::Kind::Crash;
        },
        deadline))
        << "no crash recorded in " << files.lastExitPath().toStdString();

    const pid_t pid = startLaunchedOndrel();
    ASSERT_NE(pid, 0) << windows().describeAll().toStdString();
    const auto panel = openSettings(pid);
    ASSERT_TRUE(panel) << "the gear did not open the settings page";
    const auto row = shownObject(pid, QStringLiteral("Last crash"), *panel);
    saveScreenshot(QStringLiteral("general-last-crash"));
    EXPECT_TRUE(row) << "General shows no Last crash row";
}

struct StripCellRow {
    const char *name;
    const char *module; ///< the one module the strip is pinned to show
    const char *tab;    ///< the hub tab its tap opens
};

void PrintTo(const StripCellRow &row, std::ostream *out)
{
    *out << row.name;
}

class OndrelStripCells : public OndrelShellMends, public ::testing::WithParamInterface<StripCellRow>
{
};

TEST_P(OndrelStripCells, ATapOnTheCellOpensTheHubOnItsTab)
{
    const StripCellRow &row = GetParam();
    // "Always these" with one module: the strip has that one cell.
    ASSERT_TRUE(desktop().storeDefaults(
        {{QStringLiteral("ferrick.bubble.strip.mode"), QJsonObject{{QStringLiteral("string"), QStringLiteral("pinned")}}},
         {QStringLiteral("ferrick.bubble.strip.pinned"),
          QJsonObject{{QStringLiteral("array"),
                       QJsonArray{QJsonObject{{QStringLiteral("string"), QString::fromLatin1(row.module)}}}}}}}));
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    // Without a notch the hub is the bubble's tab on the right edge.
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, {}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const QRect screen = desktop().monitorGeometries().first();
    const auto atRightEdge = [&](const QRect &g) { return g.x() + g.width() == screen.right() + 1; };
    const auto tab = windows().waitForWindow(
        [&](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.geometry.size() == QSize(26, 92) && atRightEdge(w.geometry);
        },
        deadline);
    ASSERT_TRUE(tab) << windows().describeAll().toStdString();

    // The pointer resting on the tab opens the strip.
    const QPoint onTab = tab->geometry.center();
    input().moveTo({onTab.x() - 300, onTab.y()});
    input().moveTo(onTab);
    const auto strip = windows().waitForWindow(
        [&](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.geometry.width() == 44 + 12 && atRightEdge(w.geometry);
        },
        deadline);
    ASSERT_TRUE(strip) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("strip-") + QString::fromLatin1(row.module));

    // A lone cell sits a little above the strip's middle.
    ASSERT_TRUE(input().clickAt(strip->geometry.center() - QPoint(0, 7)));
    const auto panel = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    AccessibleTree &objects = tree(pid);
    const QString tabTitle = QString::fromLatin1(row.tab);
    const auto selected = objects.waitFor(tabTitle, deadline, [&](const AccessibleRef &ref) {
        return objects.name(ref) == tabTitle && objects.hasState(ref, AccessibleTree::selectedState);
    });
    saveScreenshot(QStringLiteral("strip-tapped-") + QString::fromLatin1(row.module));
    EXPECT_TRUE(selected) << "the hub did not open on " << row.tab;
}

INSTANTIATE_TEST_SUITE_P(Cells, OndrelStripCells,
                         ::testing::Values(StripCellRow{"Clipboard", "clipboard", "Clipboard"},
                                           StripCellRow{"System", "system", "Overview"}),
                         [](const ::testing::TestParamInfo<StripCellRow> &info) { return std::string(info.param.name); });

/// Escape during a recording in the open hub panel. The notch panel is one
/// window at both sizes, so "closed" is the panel back at the notch's size,
/// never the window gone.
class OndrelEscapeWhileRecording : public SpeechCase<OndrelShellMends>
{
protected:
    void SetUp() override
    {
        setUpSpokenCase(true);
        if (HasFatalFailure() || IsSkipped())
            return;
        startAccessibilityBus();
    }

    QString sttStatus() { return readSnapshot(QStringLiteral("stt")).value(QStringLiteral("status")).toString(); }

    /// The panel `panel` shows expanded: mapped and far taller than the notch.
    static std::function<bool(const WindowInfo &)> expanded(const WindowInfo &panel)
    {
        return [id = panel.id](const WindowInfo &w) { return w.id == id && w.isViewable && w.geometry.height() > 200; };
    }

    /// A recording that hears the spoken words, then Escape in the open
    /// panel: the recording is cancelled, never recognised, and the panel
    /// keeps its expanded size.
    void recordThenEscape(const WindowInfo &panel, const QString &where)
    {
        ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
        ASSERT_TRUE(windows().waitUntil([&] { return sttStatus() == u"recording"; }, deadline))
            << sttStatus().toStdString();
        // Twice: a microphone that starts silent is restarted once, and a
        // recording that hears nothing after that ends by itself.
        ASSERT_TRUE(m_pulse.play(m_speech));
        ASSERT_TRUE(m_pulse.play(m_speech));
        ASSERT_EQ(sttStatus(), QStringLiteral("recording"));
        ASSERT_TRUE(windows().waitForWindow(expanded(panel), deadline)) << "the recording closed the panel";
        saveScreenshot(QStringLiteral("recording-") + where);

        ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
        ASSERT_TRUE(windows().waitUntil([&] { return sttStatus() != u"recording"; }, deadline))
            << sttStatus().toStdString();
        // A panel closes within a frame of a dismissing Escape; this is many.
        EXPECT_FALSE(windows().waitForNoWindow(expanded(panel), 3s))
            << "the Escape shrank the panel to the notch: " << windows().describeAll().toStdString();
        saveScreenshot(QStringLiteral("cancelled-") + where);
        EXPECT_EQ(sttStatus(), QStringLiteral("idle"));
        // Cancelled, not stopped: nothing went on to be recognised.
        EXPECT_FALSE(readFileLines(m_ondrel->standardErrorPath()).join(u'\n').contains(u"transcribing with"))
            << "the recording was recognised after the Escape";
    }
};

TEST_F(OndrelEscapeWhileRecording, AnEscapeThatCancelsTheRecordingLeavesThePanelExpandedOnClipboardAndOverview)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    const pid_t pid = startSpeakingOndrel();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForLaunched(pid)) << windows().describeAll().toStdString();
    ASSERT_TRUE(windows().waitUntil([&] { return sttStatus() == u"idle"; }, deadline)) << sttStatus().toStdString();

    // The clipboard shortcut opens the hub on the Clipboard tab, its search
    // field taking the keys.
    const auto panel = openHubByKeyboard(windows(), input(), pid, deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    AccessibleTree &objects = tree(pid);
    const auto search = objects.waitForFocusedField(deadline);
    ASSERT_TRUE(search) << "the search field does not have the keyboard";
    recordThenEscape(*panel, QStringLiteral("clipboard"));
    if (HasFatalFailure())
        return;
    EXPECT_EQ(objects.text(*search), QString()) << "something was typed into the search field";

    // The Overview tab, the panel still with the keyboard.
    ASSERT_TRUE(pressAccessible(objects, QStringLiteral("Overview")));
    ASSERT_TRUE(objects.waitFor(QStringLiteral("Overview"), deadline, [&](const AccessibleRef &ref) {
        return objects.name(ref) == u"Overview" && objects.hasState(ref, AccessibleTree::selectedState);
    })) << "the Overview tab was not chosen";
    ASSERT_TRUE(windows().waitForInputFocus(*panel, deadline));
    recordThenEscape(*panel, QStringLiteral("overview"));
}

/// Dictation switched off while a file is transcribed. The file's recogniser
/// (a whisper-cli child of Ondrel) is held with SIGSTOP, so the transcription
/// stays running for as long as the case needs it; it goes on with SIGCONT.
/// Ondrel ends a recogniser that takes longer than a minute over a file this
/// short, so the hold stays well within that.
class OndrelDictationOffWhileTranscribing : public SpeechCase<OndrelShellMends>
{
protected:
    void SetUp() override
    {
        OndrelShellMends::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        prepareSpeechCase(true);
        if (HasFatalFailure() || IsSkipped())
            return;
        m_speech = desktop().rootPath() + QStringLiteral("/speech.wav");
        QString words;
        for (int i = 0; i < 12; ++i)
            words += QStringLiteral("please write down these words and keep them for the meeting tomorrow. ");
        if (!testsupport::speakToWav(words, m_speech))
            ONDREL_LACKS_SPEECH_PROGRAM("espeak-ng is not installed");
    }

    void TearDown() override
    {
        resumeRecogniser();
        OndrelShellMends::TearDown();
    }

    QString fileStatus() { return readSnapshot(QStringLiteral("stt")).value(QStringLiteral("fileStatus")).toString(); }

    struct ProcessStat {
        QByteArray name;
        char state = 0;
        pid_t parent = 0;
    };

    /// What /proc says of `pid`; empty once it is gone.
    static std::optional<ProcessStat> processStat(pid_t pid)
    {
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray line = file.readAll();
        // pid (comm) state ppid …; comm may hold spaces and parentheses.
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            return std::nullopt;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() < 2 || rest.at(0).isEmpty())
            return std::nullopt;
        return ProcessStat{line.mid(open + 1, close - open - 1), rest.at(0).at(0), pid_t(rest.at(1).toInt())};
    }

    /// The whisper-cli process below `ancestor`, or 0. Only whisper-cli
    /// recognises a file: the whisper-server that dictation keeps warm is
    /// below Ondrel as well and has no part in the file's run.
    static pid_t fileRecogniserBelow(pid_t ancestor)
    {
        for (const pid_t p : descendantsOf(ancestor)) {
            const std::optional<ProcessStat> stat = processStat(p);
            if (stat && stat->name == "whisper-cli")
                return p;
        }
        return 0;
    }

    /// Asks the dictation test channel to transcribe the long recording and
    /// holds its recogniser as soon as it runs; true once the recogniser is
    /// stopped while the run is still going. A run that ends before its
    /// recogniser was caught is asked for again.
    bool startHeldTranscription(pid_t ondrel)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!windows().waitUntil([&] { return fileStatus() != u"running"; }, deadline))
                return false;
            if (!sendTestCommand(QStringLiteral("stt"),
                                 {{QStringLiteral("cmd"), QStringLiteral("transcribeFile")},
                                  {QStringLiteral("value"), m_speech}}))
                return false;
            if (!windows().waitUntil([&] { return fileStatus() == u"running"; }, deadline))
                return false;
            // Looked for without a pause: the recogniser of a short run lives briefly.
            const auto until = std::chrono::steady_clock::now() + deadline;
            while (std::chrono::steady_clock::now() < until) {
                if (const pid_t recogniser = fileRecogniserBelow(ondrel)) {
                    if (hold(recogniser) && fileStatus() == u"running")
                        return true;
                    resumeRecogniser(); // caught on its way out
                    break;
                }
                if (fileStatus() != u"running")
                    break;
            }
        }
        return false;
    }

    /// Stops `recogniser` through a pidfd (a number reused meanwhile is never
    /// signalled) and waits until it is stopped; false when it ended first,
    /// which a SIGSTOP to a process on its way out does not prevent.
    bool hold(pid_t recogniser)
    {
        auto held = std::make_unique<WatchedProcess>(recogniser);
        const std::optional<ProcessStat> opened = processStat(recogniser);
        if (!held->isOpen() || !opened || opened->name != "whisper-cli" || !held->sendSignal(SIGSTOP))
            return false;
        m_held = std::move(held);
        std::optional<ProcessStat> now;
        windows().waitUntil(
            [&] {
                now = processStat(recogniser);
                return !now || (now->state != 'R' && now->state != 'S' && now->state != 'D');
            },
            deadline);
        return now && now->state == 'T';
    }

    void resumeRecogniser()
    {
        if (m_held)
            m_held->sendSignal(SIGCONT);
        m_held.reset();
    }

    std::unique_ptr<WatchedProcess> m_held;
};

TEST_F(OndrelDictationOffWhileTranscribing, TheConfirmationAsksFirstAndCancellingKeepsTheTranscription)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    QMap<QString, QString> environment = simulatedNotch;
    environment.insert(QStringLiteral("PULSE_SERVER"), m_pulse.server());
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, environment});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid)) << windows().describeAll().toStdString();
    ASSERT_TRUE(windows().waitUntil(
        [&] { return readSnapshot(QStringLiteral("stt")).value(QStringLiteral("status")).toString() == u"idle"; },
        deadline));
    ASSERT_TRUE(startHeldTranscription(pid)) << "no file transcription could be held: " << fileStatus().toStdString();

    const auto panel = openSettings(pid);
    ASSERT_TRUE(panel) << "the gear did not open the settings page";
    ASSERT_TRUE(showModulesSection(pid)) << "the Modules section did not show";
    const auto dictationSwitch = moduleSwitch(pid, QStringLiteral("Dictation"), *panel);
    ASSERT_TRUE(dictationSwitch) << "no Dictation switch on the Modules section";
    const std::optional<QRect> box = tree(pid).extents(*dictationSwitch);
    ASSERT_TRUE(box);
    ASSERT_TRUE(input().clickAt(box->center()));

    // The switch asks first, naming the transcription, and has stored nothing.
    EXPECT_TRUE(tree(pid).waitFor(QStringLiteral("Turn off Dictation?"), deadline));
    EXPECT_TRUE(tree(pid).waitFor(QStringLiteral("The file transcription in progress will be cancelled."), deadline));
    saveScreenshot(QStringLiteral("dictation-off-asks-during-file-transcription"));
    EXPECT_FALSE(storedOff(QStringLiteral("dictation")));
    EXPECT_EQ(fileStatus(), u"running");

    // Cancel: Dictation stays on and the transcription goes on to its note.
    ASSERT_TRUE(pressAccessible(tree(pid), QStringLiteral("Cancel"), deadline));
    EXPECT_TRUE(windows().waitUntil(
        [&] { return !tree(pid).find(QStringLiteral("Turn off Dictation?")).has_value(); }, deadline))
        << "the confirmation stayed";
    saveScreenshot(QStringLiteral("dictation-off-cancelled"));
    EXPECT_FALSE(storedOff(QStringLiteral("dictation")));
    EXPECT_EQ(fileStatus(), u"running");
    resumeRecogniser();
    EXPECT_TRUE(windows().waitUntil([&] { return fileStatus() == u"done"; }, deadline)) << fileStatus().toStdString();
}

} // namespace

} // namespace ferrick::e2e
