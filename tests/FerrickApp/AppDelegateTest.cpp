/*
 * Runs an application delegate over fake platform services and checks what its launch, features
 * and teardown leave behind: glances, tabs, menu items, stored rows, step logs. A case first sets
 * the fixture's switches, because the delegate is built from them on first use, then launches it
 * and drives a manual clock and main queue, so a five-second banner costs no real waiting. The
 * fakes write into fixture members, where a case reads counts and questions back. Work that does
 * run on another thread is awaited by pumping that queue against a wall-clock deadline.
 */
#include "FerrickApp/AppDelegate.h"
#include "FerrickApp/clipboard/ClipboardAssembly.h"
#include "FerrickApp/dictation/DictationShellAssembly.h"
#include "FerrickApp/dictation/DictationRuntime.h"
#include "FerrickHub/ModuleShutdownConfirmation.h"
#include "FerrickSTT/FileTranscriber.h"
#include "FerrickSTT/STTTestControl.h"
#include "FerrickUpdate/UpdateInstallPolicy.h"
#include "FerrickApp/focus/FocusTimerAssembly.h"
#include "FerrickCalendar/PomodoroController.h"
#include "FerrickApp/calendar/CalendarAssembly.h"
#include "FerrickCalendar/CalendarController.h"
#include "FerrickCalendar/EdsCalendarStore.h"
#include "FerrickPermissions/ConsentStore.h"
#include "Platform/fake/HeldReads.h"
#include "FerrickHub/StripComposer.h"
#include "FerrickSTT/SpeechController.h"
#include "FerrickApp/dictation/FileTranscriptionCoordinator.h"
#include "FerrickApp/keyboard/KeyboardAssembly.h"
#include "FerrickApp/shell/AppFeedback.h"
#include "FerrickApp/shell/LaunchGuardOutcome.h"
#include "FerrickKeyboardAutoSwitch/AutoSwitchController.h"
#include "FerrickPermissions/PermissionKind.h"
#include "FerrickPermissions/PermissionState.h"
#include "FerrickApp/menusearch/MenuSearchAssembly.h"
#include "FerrickApp/notes/NotesAssembly.h"
#include "FerrickApp/settings/SettingsPageAssembly.h"
#include "FerrickApp/shell/statusitem/StatusItemAssembly.h"
#include "FerrickApp/shelf/ShelfAssembly.h"
#include "FerrickShelf/ShelfController.h"
#include "FerrickAudio/AudioDevices.h"
#include "Platform/fake/FakeSoundServer.h"

#include "../FerrickAudio/MixerFakes.h"
#include "BuildTree.h"
#include "Platform/EnvironmentGuard.h"
#include "FerrickSTT/SpeechModels.h"
#include "FerrickSTT/WhisperModelCatalog.h"

#include "FerrickApp/shell/ShellGlance.h"
#include "FerrickApp/shell/statusitem/StatusItem.h"
#include "FerrickApp/shell/statusitem/StatusMenuBuilder.h"

#include "FerrickApp/clipboard/ClipboardCaptureChain.h"
#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/PasteboardObserver.h"
#include "FerrickCore/LiveAccessibilityDisplayReader.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickHub/HubTabStrip.h"
#include "FerrickHub/HubUnavailableView.h"
#include "FerrickCore/ShortcutCatalog.h"
#include "FerrickApp/clipboard/ClipboardPanelFeature.h"
#include "FerrickClipboard/ClipboardPanelView.h"
#include "FerrickHub/HubView.h"
#include "FerrickHub/BubbleAnchorSettings.h"
#include "FerrickHub/BubbleSurface.h"
#include "FerrickHub/SideNotchView.h"
#include "FerrickHub/HubSurfacePreferenceSettings.h"
#include "FerrickHub/NotchSurface.h"
#include "FerrickHub/PanelStyleSettings.h"
#include "FerrickHub/OverviewTab.h"
#include "FerrickHub/ScreenSelectionSettings.h"
#include "FerrickHub/ScreenIdentification.h"
#include "FerrickHub/ScreenSelection.h"
#include "FerrickHub/HubOpenSettings.h"
#include "FerrickClipboard/ClipboardCaptureService.h"
#include "FerrickClipboard/IgnoreListStore.h"
#include "FerrickCore/HotkeyValidator.h"
#include "FerrickSettings/SettingsPanelView.h"
#include "FerrickSettings/DictationSettingsView.h"
#include "FerrickSettings/DictationTab.h"
#include "FerrickDesign/DSSettingsSection.h"
#include "Platform/fake/FakeLayoutSwitcher.h"
#include "Platform/fake/FakeRunningWindowList.h"
#include "Platform/fake/FakeSwitchKeyTap.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/FakeAccessibilityDisplayOptions.h"
#include "Platform/fake/FakeApplicationDirectory.h"
#include "Platform/fake/FakePasteboard.h"
#include "Platform/fake/FakeEventMonitors.h"
#include "Platform/fake/FakePanelWindow.h"
#include "Platform/fake/FakeScreenService.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "FerrickApp/permissions/PermissionHostWindow.h"
#include "FerrickApp/welcome/WelcomeAssembly.h"
#include "FerrickPermissions/UserDefaultsOnboardingStore.h"
#include "FerrickWelcome/WelcomeCopy.h"
#include "FerrickWelcome/WelcomeFlow.h"
#include "FerrickWelcome/WelcomeSetupModel.h"
#include "FerrickWelcomeViews/WelcomeView.h"

#include "FerrickApp/permissions/ConsentDialog.h"
#include "FerrickApp/permissions/PermissionFeature.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "FerrickPermissions/UserDefaultsPrePromptLog.h"
#include "FerrickApp/permissions/PermissionHostWindow.h"
#include "FerrickApp/permissions/PermissionActionButton.h"
#include "FerrickApp/permissions/PermissionsPane.h"
#include "FerrickHub/HubTab.h"
#include "FerrickPermissions/CapabilityProbing.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "FerrickApp/permissions/PermissionStatePill.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QMenu>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>
#include <QMenu>

#include <set>
#include <unistd.h>
#include <QPointer>
#include <QTest>

#include "FerrickApp/menusearch/MenuSearchFeature.h"
#include "FerrickApp/dictation/DictationRuntime.h"
#include "FerrickApp/notes/NotesAssembly.h"
#include "FerrickApp/notes/NotesOpeningPage.h"
#include "Platform/KeystrokeTap.h"
#include "FerrickKeyboardAutoSwitch/AutoSwitchController.h"
#include "FerrickApp/keyboard/KeyboardAssembly.h"
#include "FerrickNotes/NotesDatabase.h"
#include "Platform/database/DatabaseError.h"
#include <sqlite3.h>
#include "FerrickNotes/NotesEntryView.h"
#include "FerrickNotes/NotesStore.h"
#include "FerrickNotes/CheckedNoteTextView.h"
#include "FerrickApp/shell/FileChooser.h"
#include "FerrickCore/ClipboardHotkey.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickSTT/SpeechController.h"
#include "FerrickSTT/MicCapturer.h"
#include "FerrickSTT/WhisperSTTReader.h"
#include "Platform/fake/FakeMicAudioEngine.h"
#include "FerrickApp/settings/SettingsFeature.h"
#include "FerrickApp/dictation/DictationDeliverer.h"
#include "FerrickApp/dictation/DictationDeliveryFeature.h"
#include "FerrickSTT/DictationSettings.h"
#include "FerrickMedia/MediaController.h"
#include "FerrickMedia/MediaReaderAssembly.h"
#include "FerrickMedia/MediaReaderSettings.h"
#include "FerrickMedia/MediaTestDoubles.h"
#include "FerrickCore/HotkeyArrivalCheck.h"
#include "FerrickSTT/CleanupBreaker.h"
#include "FerrickHub/MenuSearchModel.h"
#include "Platform/fake/FakeMenuAccessibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace ferrick;
using app::AppDelegate;
using core::HubPresentationState;

namespace {

/// The identifier the delegate uses for fake display `number`.
int id(quint32 number)
{
    // The top bit is the one that screen() puts into its display identifiers; the result is
    // narrowed to the signed int that the surface lists use. Display 2 is 0x80000002, which as an
    // int reads -2147483646, so a plain 2 would match no surface.
    return int(0x80000000u | number);
}

// Keeps the order and any repeated name, so the result can be compared position by position with
// the delegate's step log. No steps give an empty list.
QStringList names(const std::vector<AppDelegate::Step> &steps)
{
    QStringList result;
    for (const AppDelegate::Step &step : steps)
        result.append(step.name);
    return result;
}

// Builds the lines that stepLog() is expected to hold, where a step is recorded with its phase in
// front: "launch:" and "typefaces" give "launch:typefaces". Joining two such lists describes a
// whole run, launch first and teardown after it.
QStringList prefixed(const QString &prefix, const QStringList &list)
{
    QStringList result;
    for (const QString &name : list)
        result.append(prefix + name);
    return result;
}

/// A file chooser the test answers.
/// A system that lacks the facilities named (no microphone, say).
/// A key recording that counts its starts and says whether it runs.
class CountingKeystrokeTap final : public platform::KeystrokeTap
{
public:
    // Both references point at fixture members, so the count and the flag stay readable after the
    // auto-switch has dropped its tap, and a second tap adds to the same count. The fixture has to
    // outlive every tap made from it.
    CountingKeystrokeTap(int &starts, bool &running)
        : m_starts(starts)
        , m_running(running)
    {
    }
    // Both callbacks are dropped, so no key press and no end of the recording is ever reported
    // from here. A case sees just that the recording was begun, through the count, and that it has
    // not been stopped, through the flag.
    bool start(std::function<void(const platform::TappedKey &)>, std::function<void()>) override
    {
        ++m_starts;
        m_running = true;
        return true;
    }
    void stop() override { m_running = false; }

private:
    int &m_starts;
    bool &m_running;
};

// Claims to be available and reports success for a backspace and for typed text without doing
// either. The auto-switch therefore gets a typer that works as far as it can tell, while the
// desktop the tests run on receives no keys.
class SilentKeyTyper final : public platform::KeyTyper
{
public:
    bool isAvailable() const override { return true; }
    bool pressBackspace() override { return true; }
    bool type(const QString &) override { return true; }
    void endRun() override {}
};

/// Holds the facility probes as a device folder that does not answer would,
/// and notes who asked meanwhile. The main thread is never held (a hung test
/// shows nothing): its asks are counted instead.
struct ProbeGate {
    // Guards `held` and the two counters. The one condition serves two kinds of waiter, probes
    // waiting for the gate to open and a test waiting for a probe to arrive, so every wait has a
    // predicate of its own and a wake-up meant for the other kind does no harm.
    std::mutex lock;
    std::condition_variable wake;
    bool held = false;
    int mainThreadAsks = 0;
    int heldAsks = 0;
    // Taken when the gate is constructed, so the gate has to be made on the thread that runs the
    // case. Made elsewhere, it would put the test's own thread to sleep in pass(), and nobody
    // would be left to call release().
    const std::thread::id mainThread = std::this_thread::get_id();

    // A probe calls this before it answers. With the gate open it returns at once and counts
    // nothing, so the asks of an ordinary launch leave no trace. With the gate held, an ask from a
    // worker sleeps here until release(), which keeps the probe's answer back for that long.
    void pass()
    {
        std::unique_lock guard(lock);
        if (!held)
            return;
        if (std::this_thread::get_id() == mainThread) {
            ++mainThreadAsks;
            return;
        }
        ++heldAsks;
        // Wakes all waiters and not just one: earlier held probes sleep on the same condition as
        // waitForHeldAsk(). A single wake-up could go to a probe whose predicate is still false,
        // and the test would sleep on until its ten seconds were over.
        wake.notify_all();
        wake.wait(guard, [this] { return !held; });
    }
    // Starts the counts anew with each closing, so waitForHeldAsk() cannot be satisfied by an ask
    // left over from an earlier one. Probes that are already past pass() are not affected.
    void hold()
    {
        const std::lock_guard guard(lock);
        held = true;
        mainThreadAsks = 0;
        heldAsks = 0;
    }
    // May be called on a gate that is already open, which the scope guard in the device case
    // relies on: it releases once more after the case has done so itself.
    void release()
    {
        const std::lock_guard guard(lock);
        held = false;
        wake.notify_all();
    }
    // Returns at once when a worker is already being held, since the predicate is checked before
    // the first sleep. The false after ten seconds lets the caller's assertion report a probe that
    // never came instead of hanging the run.
    bool waitForHeldAsk()
    {
        std::unique_lock guard(lock);
        return wake.wait_for(guard, std::chrono::seconds(10), [this] { return heldAsks > 0; });
    }
};

class MissingFacilities final : public permissions::CapabilityProbing
{
public:
    // The gate is borrowed and may be null, which means the answers are not held at all. A gate
    // that is given has to outlive the probes, and that is why the fixture owns it and declares it
    // ahead of the delegate.
    MissingFacilities(std::set<permissions::PermissionKind> missing, ProbeGate *gate)
        : m_missing(std::move(missing))
        , m_gate(gate)
    {
    }
    // The gate comes before the lookup, so a held device delays the answer for a present facility
    // as much as for an absent one. With {Microphone} as the set, Microphone answers false and
    // Accessibility answers true.
    bool isAvailable(permissions::PermissionKind kind) const override
    {
        if (m_gate)
            m_gate->pass();
        return m_missing.count(kind) == 0;
    }

private:
    std::set<permissions::PermissionKind> m_missing;
    ProbeGate *m_gate = nullptr;
};

// Shared between a case and the choosers made for it. `pending` holds the callback of the latest
// request, which a case calls with a path to play the person picking a file; a newer request
// replaces an unanswered one.
struct ChooserLog {
    int requests = 0;
    std::function<void(std::optional<QString>)> pending;
};
class LoggedFileChooser final : public app::FileChooser
{
public:
    explicit LoggedFileChooser(ChooserLog &log)
        : m_log(log)
    {
    }
    // Returns without answering, as a real dialog would while it is open. The callback is moved
    // into the log, so it survives the chooser being destroyed before the case answers.
    void chooseFile(const Request &, std::function<void(std::optional<QString>)> done) override
    {
        ++m_log.requests;
        m_log.pending = std::move(done);
    }

private:
    ChooserLog &m_log;
};

/// The delegate over fake platform services: two displays with a 32-point
/// housing (numbers 1 and 2, display 1 the main one), a manual clock and main
/// queue, an in-memory clipboard database unless told to fail, and recording
/// factories for the status item and the context menu.
class AppDelegateTest : public ::testing::Test
{
protected:
    AppDelegateTest()
    {
        // The displays are in place before any delegate exists. The first launch step that looks
        // for a display then finds two notched ones with display 1 as the main one, and a case
        // without a notch replaces the whole set before it launches.
        screens.setScreens({screen(1), screen(2)}, screen(1));
        screens.setScreenUnderPointer(screen(1));
        // The first-run welcome is done, so requests are not held for it; the
        // welcome's own cases clear this.
        defaults.setValue(permissions::UserDefaultsOnboardingStore::hasCompletedWelcomeKey, true);
    }

    // Displays stand side by side, 1512 points wide. Number 1 starts at x = 0 and has its centre
    // at 756; number 2 starts at 1512 and has its centre at 1512 + 756 = 2268. Cases tell surfaces
    // apart by these centres. The final 32 is the housing height that makes a display count as
    // notched.
    static platform::ScreenInfo screen(quint32 number)
    {
        // Numbers above 2^31, as displays without a RandR output get.
        platform::ScreenInfo info = platform::FakeScreenService::makeScreen(
            0x80000000u | number, {{double(number - 1) * 1512, 0}, {1512, 982}}, 32);
        // The two displays share a model and differ in vendor, serial and name: number 1 has
        // vendor 0x1001 and serial 1, number 2 has 0x1002 and 2. The clipboard-row case picks its
        // display by the name given here.
        info.vendor = 0x1000 + number;
        info.model = 7;
        info.serial = number;
        info.name = QStringLiteral("Display %1").arg(number);
        info.isPrimary = number == 1;
        return info;
    }

    // Runs once per delegate, on the first delegate() call. Switches such as withMedia and
    // withSwitcher are read here, so changing one later has no effect on that delegate. Flags read
    // inside the lambdas, such as relaunchFails, are looked up at each call and can be flipped in
    // the middle of a case.
    app::AppServices services()
    {
        // The hub gets references to the fixture's fakes, so activating an application or pressing
        // a key on a fake reaches the running delegate. 4242 is the process number that stands for
        // Ondrel itself; activating it later means that Ondrel's own panel came to the front.
        hub::HubPlatformServices hub{screens, panels, globalEvents, frontApp, localEvents,
                                     queue,   defaults, &accessibility, 4242};
        app::AppServices result{hub, reader};
        result.now = [this] { return clock.now(); };
        result.bundle = platform::ApplicationBundle(ferrick::buildtree::appDir());
        result.arguments = arguments;
        // The failure is thrown from the opening itself, so the launch meets it where a real disk
        // error would appear. On success the delegate owns the database and the fixture keeps a
        // borrowed pointer, through which a case can open a second store over the same rows while
        // the delegate lives.
        result.openClipboardDatabase = [this]() -> std::unique_ptr<clipboard::ClipboardDatabase> {
            if (clipboardFails)
                throw std::runtime_error("disk I/O error");
            auto database = clipboard::ClipboardDatabase::inMemoryForTesting();
            clipboardDatabase = database.get();
            return database;
        };
        // The opener is handed over along with its folder because it can be called more than once:
        // a failed opening is tried again later, and each try comes back through `openNotes`. A
        // case can thus fail the first tries and let a later one succeed.
        result.openNotesDatabase = [this] {
            return app::AppServices::NotesDatabaseOpening{
                notesFolder, [this]() -> std::unique_ptr<notes::NotesDatabase> {
                    if (openNotes)
                        return openNotes();
                    return notes::NotesDatabase::inMemoryForTesting();
                }};
        };
        result.pasteboard = &pasteboard;
        result.applications = &applications;
        // Records the menu and the window it was asked for and opens nothing, since a real popup
        // would wait for a person. Both lists hold borrowed pointers and are filled in step, one
        // entry each per request.
        result.popUpMenu = [this](QMenu &menu, int, int, QWidget *window) {
            poppedUp.append(&menu);
            poppedUpFor.append(window);
        };
        // Quitting is only counted, so the delegate goes on living and a case can look at its
        // state after the request. Teardown happens when a case calls applicationWillTerminate()
        // itself.
        result.quit = [this] { ++quits; };
        // The attempt is counted before its outcome is given, so a failed relaunch still raises
        // `relaunches`. Comparing that count with `quits` is how cases tell a restart that went
        // through from one that left the application running.
        result.relaunch = [this] {
            ++relaunches;
            return !relaunchFails;
        };
        // The throw stands for a system without a usable data folder; the speech models are then
        // absent and the launch goes on. Otherwise the models live in a temporary folder, so no
        // real model on the machine can influence a case.
        result.speechDataDirectory = [this]() -> QString {
            if (speechFolderFails)
                throw std::runtime_error("no data folder");
            return speechData.path();
        };
        result.consentStorePath = consentStorePath;
        // Called in the course of the launch, when m_delegate is already set; a call from the
        // delegate's constructor would still find it null. The step log and the glance are copied
        // at that moment, because both change as the remaining steps run.
        result.presentShownWindows = [this] {
            stepsWhenPresented.append(m_delegate->stepLog());
            glanceWhenPresented = glanceOf(m_delegate->hubSurfaces().primarySurface());
        };
        // The probes are replaced when a case names absent facilities or wants to hold the
        // answers. An empty set with a gate is allowed and means that everything is present but
        // slow to answer.
        if (!missingFacilities.empty() || probeGate)
            result.makeCapabilityProbes = [this]() -> std::unique_ptr<permissions::CapabilityProbing> {
                return std::make_unique<MissingFacilities>(missingFacilities, probeGate.get());
            };
        // Comes after the assignment above and so wins over it: a case with its own probes does
        // not also get the set of absent facilities.
        if (makeProbes)
            result.makeCapabilityProbes = makeProbes;
        // The files are read at once; their answers come through the main queue.
        if (!realFileReads)
            result.makeFileReads = [](const QString &) -> std::unique_ptr<platform::ReadRunning> {
                return std::make_unique<platform::InPlaceReads>();
            };
        if (withCalendarStore)
            result.makeCalendarStore = [this](std::function<bool()> isAuthorized) {
                calendar::EdsCalendarStore::Options options{queue, std::move(isAuthorized), {}, [this] { return clock.now(); }};
                // No calendar service in these cases: the store is ready and empty.
                options.moduleFileName = QStringLiteral("ondrel-no-calendar-here.so");
                return std::make_shared<calendar::EdsCalendarStore>(std::move(options));
            };
        // Question and buttons are flattened into one string, for example "Switch to Bubble?
        // [Restart now|Later]", while the explanatory text is left out. The answer is kept back:
        // pendingAnswer(0) presses the first button, and -1 stands for a question closed without a
        // choice.
        result.askQuestion = [this](design::AccentStore &, const QString &message, const QString &,
                                    const QStringList &buttons, std::function<void(int)> answered) {
            questions.append(message + QStringLiteral(" [") + buttons.join(QLatin1Char('|')) + QLatin1Char(']'));
            pendingAnswer = std::move(answered);
        };
        result.showWarning = [this](design::AccentStore &, const QString &title, const QString &message) {
            warnings.append(title + QStringLiteral(" | ") + message);
        };
        result.makeFileChooser = [this]() -> std::unique_ptr<app::FileChooser> {
            return std::make_unique<LoggedFileChooser>(chooserLog);
        };
        // Builds a real dictation reader on a fake audio engine, so the reader's own logic runs
        // while no microphone is opened. Without the switch the factory is left as the services
        // provide it.
        if (withMicrophone)
            result.makeDictationReader = [this](stt::LiveDictationReader::Inputs inputs) {
                stt::MicCapturer::Dependencies capture;
                capture.makeEngine = [] {
                    return std::make_unique<platform::FakeMicAudioEngine>(std::make_shared<platform::FakeMicWorld>());
                };
                // The capturer counts in milliseconds and the fake queue in seconds: 1500 ms
                // become 1.5 s. The division is by 1000.0 because an integer division would turn
                // every delay below a second into zero. The watchdog then fires when a case
                // advances the queue.
                capture.scheduleWatchdog = [this](int ms, std::function<void()> work) {
                    queue.postAfter(ms / 1000.0, std::move(work));
                };
                stt::WhisperSTTReader::Dependencies d;
                d.modelProvider = inputs.modelProvider;
                d.languageProvider = inputs.languageProvider;
                d.capturer = std::make_shared<stt::MicCapturer>(stt::STTRecordingPolicy{}, std::move(capture));
                d.mainQueue = &queue;
                std::shared_ptr<stt::WhisperSTTReader> reader = stt::WhisperSTTReader::create(std::move(d));
                // Kept as a weak pointer, so the fixture does not lengthen the reader's life. A
                // case locks it while it needs it, and an empty result would show that the
                // dictation feature did not keep its reader.
                madeReader = reader;
                return reader;
            };
        // Recording and typing are supplied together under one switch. The count and the flag live
        // in the fixture, which lets a case follow the recording through being stopped and started
        // again.
        if (withKeyTap) {
            result.makeKeystrokeTap = [this]() -> std::unique_ptr<platform::KeystrokeTap> {
                return std::make_unique<CountingKeystrokeTap>(tapStarts, tapRunning);
            };
            result.makeKeyTyper = []() -> std::unique_ptr<platform::KeyTyper> { return std::make_unique<SilentKeyTyper>(); };
        }
        // The same server object is handed to the delegate and kept by the case. The case adds its
        // sinks before the launch and afterwards reads from it which sink became the default.
        if (soundServer)
            result.makeSoundServer = [this] { return soundServer; };
        // The lists are read at once; their answers come through the main queue.
        result.makeAudioReads = [](platform::MainQueue &main) -> std::unique_ptr<audio::LaneExecutor> {
            return std::make_unique<audio::testsupport::InlineLaneExecutor>(main);
        };
        // Two layouts with "us" current, so one switch leads to "ru" and a second one leads back.
        // The delegate side owns the switcher; the fixture's pointer is borrowed and valid as long
        // as the switcher lives.
        result.makeLayoutSwitcher = [this]() -> std::unique_ptr<platform::LayoutSwitching> {
            auto made = std::make_unique<platform::FakeLayoutSwitcher>(
                std::vector<platform::KeyboardLayout>{{QStringLiteral("us"), QStringLiteral("English (US)")},
                                                      {QStringLiteral("ru"), QStringLiteral("Russian")}},
                QStringLiteral("us"));
            layoutSwitcher = made.get();
            return made;
        };
        // The tap writes into a record that the fixture shares with it, so `switchTap->running`
        // can be read whether or not a tap exists at that moment. The window list is a fake too,
        // which keeps the desktop's real windows out.
        if (withSwitcher) {
            result.makeSwitchKeyTap = [this] { return std::make_unique<platform::FakeSwitchKeyTap>(switchTap); };
            result.makeRunningWindowList = [] { return std::make_unique<platform::FakeRunningWindowList>(); };
        }
        // Both readers note the calls made on them, and the stream reader's `onLine` lets a case
        // feed in what a player would report. No player has to run on the test machine.
        if (withMedia)
            result.makeMediaReaders = [this] {
                return media::MediaReaderAssembly::make(std::make_shared<media::MediaReaderSettings>(defaults),
                                                        mediaOneShot, mediaStream, clock);
            };
        result.testChannelsAllowed = testChannelsAllowed;
        result.usageLimits = withUsageLimits;
        // A new fake is made per delegate and the pointer moves on to it. Cases depend on two
        // consequences: the pointer is set once delegate() has returned, before the launch, and
        // after a second delegate is built it speaks of that second run alone.
        result.makeMenuAccessibility = [this] {
            auto made = std::make_unique<platform::FakeMenuAccessibility>();
            menuAccessibility = made.get();
            return made;
        };
        return result;
    }

    QTemporaryDir speechData;
    std::shared_ptr<platform::FakeSoundServer> soundServer;
    ChooserLog chooserLog;
    QStringList warnings;
    bool speechFolderFails = false;
    bool withMicrophone = false;
    bool withUsageLimits = false;
    bool withSwitcher = false;
    std::shared_ptr<platform::FakeSwitchKeyTap::Record> switchTap = std::make_shared<platform::FakeSwitchKeyTap::Record>();
    bool withMedia = false;
    media::test::RecordingReader mediaOneShot;
    media::test::RecordingReader mediaStream;
    std::weak_ptr<stt::WhisperSTTReader> madeReader;
    /// The steps run by each time the shown windows were presented, and the glance then.
    QList<QStringList> stepsWhenPresented;
    std::optional<QString> glanceWhenPresented;

    // Builds the delegate on first use and returns the same one afterwards. Everything a case
    // wants to be different at construction has to be set before the first call; after
    // endDelegate() the next call builds a new one from the fixture's current members.
    AppDelegate &delegate()
    {
        if (!m_delegate)
            m_delegate = std::make_unique<AppDelegate>(services());
        return *m_delegate;
    }

    /// Runs the main queue until the setup model's look has been answered.
    bool settleLooks(const welcome::WelcomeSetupModel &model)
    {
        // The limit is wall-clock time because the look runs on a real worker, which the manual
        // clock does not govern. Its answer arrives as work on the fake queue, so the loop has to
        // keep pumping; merely sleeping would never let it be applied.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (model.isLooking() && std::chrono::steady_clock::now() < end) {
            queue.runPending();
            std::this_thread::yield();
        }
        // False when the ten seconds ran out first, so a caller that asserts on it stops there
        // instead of checking rows that have no answer yet.
        return !model.isLooking();
    }

    // Launches each time it is called, so a case calls it once per delegate and keeps the returned
    // reference. Going through delegate() twice also covers the case that built the delegate
    // earlier to arrange something before the launch.
    AppDelegate &launched()
    {
        delegate().applicationDidFinishLaunching();
        return delegate();
    }

    // An absent surface reads as the text "<no surface>" and not as an empty value, so a case that
    // expects no glance cannot pass merely because the surface itself is gone.
    std::optional<QString> glanceOf(hub::NotchSurface *surface) const
    {
        return surface ? surface->compactGlanceText() : std::optional<QString>(QStringLiteral("<no surface>"));
    }

    platform::CaptureLogSink::Installed log;
    platform::MemoryDefaultsStore defaults;
    platform::FakeScreenService screens;
    platform::FakePanelWindowFactory panels;
    platform::FakeGlobalEventMonitor globalEvents;
    platform::FakeFrontApplicationObserver frontApp;
    platform::FakeLocalEventMonitor localEvents;
    platform::ManualClock clock{1'700'000'000};
    // Built over `clock`, which is therefore declared before it. advance() on this queue is what
    // makes delayed work fall due, and the same clock supplies the time that the delegate asks for
    // through `now`.
    platform::ManualMainQueue queue{clock};
    platform::FakeAccessibilityDisplayOptions accessibility;
    // Refers to `accessibility` and must come after it. Moving either line changes the order of
    // construction, since members are built in the order they are declared.
    core::LiveAccessibilityDisplayReader reader{accessibility};
    QStringList arguments{QStringLiteral("Ondrel")};
    bool clipboardFails = false;
    /// Gives the keyboard's auto-switch a key recording (counted) and a typer.
    bool withKeyTap = false;
    int tapStarts = 0;
    bool tapRunning = false;
    /// Opens notes.db in place of the in-memory one, when set.
    std::function<std::unique_ptr<notes::NotesDatabase>()> openNotes;
    QString notesFolder = QStringLiteral("/nonexistent/notes-folder");
    platform::FakePasteboard pasteboard;
    platform::FakeApplicationDirectory applications;
    // Borrowed from the delegate's clipboard feature and null until the database has been opened.
    // A case asserts on it before use, because a failed opening leaves it null.
    clipboard::ClipboardDatabase *clipboardDatabase = nullptr;
    QList<QMenu *> poppedUp;
    QList<QWidget *> poppedUpFor;
    int quits = 0;
    // Counts attempts, the failed ones included; whether one went through shows in `quits`, which
    // rises only when the delegate asks to end.
    int relaunches = 0;
    bool relaunchFails = false;
    QStringList questions;
    std::function<void(int)> pendingAnswer;
    // Decides whether there are permissions at all: left unset, permissions() is null after the
    // launch. Cases put it inside a temporary folder of their own, so no case finds the grants of
    // another.
    QString consentStorePath;
    std::set<permissions::PermissionKind> missingFacilities;
    /// The facilities' probes, when set (over `missingFacilities`).
    std::function<std::unique_ptr<permissions::CapabilityProbing>()> makeProbes;
    /// Files read on workers of their own, as in the application.
    bool realFileReads = false;
    /// A calendar store (without the calendar service) for the calendar feature.
    bool withCalendarStore = false;
    /// Set before the launch to hold the probes.
    std::unique_ptr<ProbeGate> probeGate;
    platform::FakeMenuAccessibility *menuAccessibility = nullptr;
    platform::FakeLayoutSwitcher *layoutSwitcher = nullptr;
    bool testChannelsAllowed = false;

    /// Ends the delegate as `main` does after the event loop.
    void endDelegate() { m_delegate.reset(); }

private:
    // Declared last and so destroyed first. The delegate works on the fakes above through
    // references and captured pointers, and they must still exist while it shuts down; a fixture
    // member that it uses should not be moved below this line.
    std::unique_ptr<AppDelegate> m_delegate;
};

TEST_F(AppDelegateTest, PermissionsStartWithTheirConsentRecordAndOpenTheirTab)
{
    QTemporaryDir dir;
    consentStorePath = dir.filePath("privacy-consent.json");
    AppDelegate &app = launched();
    ASSERT_NE(app.permissions(), nullptr);
    EXPECT_TRUE(app.hubPanelModel().features().permissions);
    // A fresh record holds no grant. Checking that before allow() shows that the true two lines
    // further on comes from the grant just given.
    EXPECT_FALSE(app.permissions()->isGranted(permissions::PermissionKind::Accessibility));
    app.permissions()->allow(permissions::PermissionKind::Accessibility);
    EXPECT_TRUE(app.permissions()->isGranted(permissions::PermissionKind::Accessibility));

    // The request does not show its window by itself: the fake main queue is drained and then Qt's
    // own events, and only after both is the window expected to be visible.
    app.permissions()->coordinator().requestIfNeeded(permissions::PermissionKind::Microphone);
    queue.runPending();
    QCoreApplication::processEvents();
    EXPECT_TRUE(app.permissions()->hostWindow()->isVisible());

    app.openPermissionSettings();
    EXPECT_EQ(app.hubPanelModel().selectedTab(), hub::HubTab::Permissions);
}

TEST_F(AppDelegateTest, QuittingWhileTheConsentDialogAsksAsksNothingMoreAndRecordsNothing)
{
    QTemporaryDir dir;
    consentStorePath = dir.filePath("privacy-consent.json");
    AppDelegate &app = launched();
    ASSERT_NE(app.permissions(), nullptr);
    permissions::PermissionCoordinator &coordinator = app.permissions()->coordinator();
    // The first request goes on from its explanation to the consent dialog and keeps it open. That
    // open dialog is what makes the calendar request after it wait, so both requests are needed to
    // set the scene.
    coordinator.requestIfNeeded(permissions::PermissionKind::Microphone);
    coordinator.continueFromPrePrompt();
    ASSERT_NE(app.permissions()->dialog()->view(), nullptr) << "the dialog asks";
    coordinator.requestIfNeeded(permissions::PermissionKind::Calendar); // waits its turn

    app.applicationWillTerminate();
    EXPECT_FALSE(app.permissions()->dialog()->isVisible());
    // The delegate is destroyed before the log is read, so the check also covers anything the
    // destruction itself might have recorded. The defaults belong to the fixture and are still
    // there to be read.
    endDelegate();
    // The waiting request never went on to its explanation.
    EXPECT_FALSE(permissions::UserDefaultsPrePromptLog(defaults).hasShownPrePrompt(permissions::PermissionKind::Calendar));
}

TEST_F(AppDelegateTest, AFreshRunShowsTheWelcomeOnlyOnceItsStepGaveTheHostItsInputs)
{
    QTemporaryDir dir;
    consentStorePath = dir.filePath("privacy-consent.json");
    // Undoes what the fixture's constructor stored, so this counts as a first run. The step
    // written next lies outside the known steps on purpose, to show how a stored value that cannot
    // be used is treated.
    defaults.removeValue(permissions::UserDefaultsOnboardingStore::hasCompletedWelcomeKey);
    defaults.setValue(permissions::UserDefaultsOnboardingStore::welcomeStepKey, qint64(99));
    AppDelegate &app = launched();
    ASSERT_NE(app.permissions(), nullptr);
    app::PermissionHostWindow *host = app.permissions()->hostWindow();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->hasWelcome());
    queue.runPending();
    // The welcome's appearance is posted to the main queue, and the window work follows as Qt
    // events. Looking right after the launch would find a host that has a welcome but does not
    // show it yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->showsWelcome());
    ASSERT_NE(host->welcomeView(), nullptr);
    EXPECT_EQ(host->welcomeView()->currentStep(), welcome::WelcomeStep::intro) << "a stored 99 opens the introduction";

    app::WelcomeAssembly *welcomeSide = app.assembly<WelcomeAssembly>();
    ASSERT_NE(welcomeSide, nullptr);
    ASSERT_NE(welcomeSide->setupHolder(), nullptr);
    ASSERT_NE(welcomeSide->probes(), nullptr);
    EXPECT_TRUE(welcomeSide->holdsWarmer()) << "the introduction holds the Dock cache warmer";
    // The printed shortcuts are the features' own, in key names.
    const welcome::WelcomeShortcutLabels labels = welcomeSide->shortcutLabels();
    EXPECT_EQ(labels.dictation, QStringLiteral("Ctrl+Alt+D"));
    EXPECT_EQ(labels.switcher, QStringLiteral("Alt+Tab"));
    // Sensors of absent or idle features read nothing.
    const auto sensors = welcomeSide->sensors();
    EXPECT_FALSE(sensors.isHubExpanded());
    EXPECT_EQ(sensors.dictationTranscriptsHandled(), 0);

    // The setup model asks through the coordinator and follows its changes.
    auto model = welcomeSide->setupHolder()->ensure({welcome::WelcomeSetupRow::Accessibility});
    // The first look runs on a worker, so the row is read after the look has been answered. The
    // same holds for the look that follows the grant below: without the second wait the row could
    // still show its earlier state.
    ASSERT_TRUE(settleLooks(*model));
    EXPECT_EQ(model->state(welcome::WelcomeSetupRow::Accessibility), welcome::SetupRowState::Idle);
    app.permissions()->allow(permissions::PermissionKind::Accessibility);
    ASSERT_TRUE(settleLooks(*model));
    EXPECT_EQ(model->state(welcome::WelcomeSetupRow::Accessibility), welcome::SetupRowState::On)
        << "a grant given in the Permissions tab reaches the row at its next look";

    // On the switcher's try-it step the warmer runs.
    app.permissions()->hostWindow()->welcomeStepChanged(welcome::WelcomeStep::switcherProbe);
    queue.runPending();
    // The warmer was held back during the introduction. The step change reached the assembly by
    // way of the queue, which is why the queue runs before this check.
    EXPECT_FALSE(welcomeSide->holdsWarmer());
    app.permissions()->coordinator().completeWelcome();
    queue.runPending();
}

TEST_F(AppDelegateTest, WithoutAMicrophoneTheWelcomeAndThePermissionsTabBothReadItUnavailable)
{
    QTemporaryDir dir;
    consentStorePath = dir.filePath("privacy-consent.json");
    missingFacilities = {permissions::PermissionKind::Microphone};
    defaults.removeValue(permissions::UserDefaultsOnboardingStore::hasCompletedWelcomeKey);
    AppDelegate &app = launched();
    ASSERT_NE(app.permissions(), nullptr);
    ASSERT_NE(app.assembly<WelcomeAssembly>(), nullptr);
    ASSERT_NE(app.assembly<WelcomeAssembly>()->setupHolder(), nullptr);

    auto model = app.assembly<WelcomeAssembly>()->setupHolder()->ensure(
        {welcome::WelcomeSetupRow::Accessibility, welcome::WelcomeSetupRow::Microphone});
    ASSERT_TRUE(settleLooks(*model));
    EXPECT_EQ(model->state(welcome::WelcomeSetupRow::Microphone), welcome::SetupRowState::Unavailable);
    // Accessibility is asked for in the same look but is not among the absent kinds. It stays
    // Idle, which shows that one absent facility does not make its neighbours unavailable.
    EXPECT_EQ(model->state(welcome::WelcomeSetupRow::Accessibility), welcome::SetupRowState::Idle);

    // makePane() returns a widget that its caller owns, so it goes into a unique_ptr here. The
    // cast checks that the page is the permissions pane, whose pills are read below.
    std::unique_ptr<QWidget> page(app.permissions()->makePane());
    auto *pane = qobject_cast<app::PermissionsPane *>(page.get());
    ASSERT_NE(pane, nullptr);
    pane->show(); // the tab reads the grants afresh as it appears
    ASSERT_NE(pane->pill(permissions::PermissionKind::Microphone), nullptr);
    EXPECT_EQ(pane->pill(permissions::PermissionKind::Microphone)->text(), QStringLiteral("Unavailable"));
    // Compares the welcome's wording with the pill's text directly, in addition to the fixed text
    // above. If one of the two places changes its word, this fails even though each would still
    // look right by itself.
    EXPECT_EQ(welcome::WelcomeCopy::rowStatus(welcome::WelcomeSetupRow::Microphone,
                                              model->state(welcome::WelcomeSetupRow::Microphone)),
              pane->pill(permissions::PermissionKind::Microphone)->text());
    app.permissions()->coordinator().completeWelcome();
    queue.runPending();
}

TEST_F(AppDelegateTest, TheWelcomeRowsLookAtDevicesOffTheMainThreadAndApplyTheAnswerThere)
{
    QTemporaryDir dir;
    consentStorePath = dir.filePath("privacy-consent.json");
    missingFacilities = {permissions::PermissionKind::Microphone};
    // Made before the launch, since services() looks at it when the delegate is built. It starts
    // open, so the probes of the launch itself pass through and only those after hold() are kept
    // waiting.
    probeGate = std::make_unique<ProbeGate>();
    // A failed check must not leave the look held: the assembly waits for it as it goes.
    const auto letGo = qScopeGuard([this] { probeGate->release(); });
    defaults.removeValue(permissions::UserDefaultsOnboardingStore::hasCompletedWelcomeKey);
    AppDelegate &app = launched();
    ASSERT_NE(app.assembly<WelcomeAssembly>(), nullptr);
    ASSERT_NE(app.assembly<WelcomeAssembly>()->setupHolder(), nullptr);
    const std::vector<welcome::WelcomeSetupRow> rows
        = {welcome::WelcomeSetupRow::Accessibility, welcome::WelcomeSetupRow::Microphone};

    // The devices do not answer: taking the rows up and re-reading them
    // (activation, a poll tick) leave the main thread free.
    probeGate->hold();
    auto model = app.assembly<WelcomeAssembly>()->setupHolder()->ensure(rows);
    model->recheckIfOnScreen();
    model->tick();
    EXPECT_EQ(probeGate->mainThreadAsks, 0) << "the main thread looked at the devices";
    // Waits until a worker really stands at the gate. Without this, the checks that follow could
    // run before the look had started, and they would prove nothing about a device that does not
    // answer.
    ASSERT_TRUE(probeGate->waitForHeldAsk()) << "no look reached the devices";
    queue.runPending(); // the main queue still runs
    EXPECT_TRUE(model->isLooking());
    // The unanswered look leaves the row in the state it had. Unavailable appears once the answer
    // is applied, so a slow device is not taken for an absent one.
    EXPECT_EQ(model->state(welcome::WelcomeSetupRow::Microphone), welcome::SetupRowState::Idle);
    probeGate->release();
    ASSERT_TRUE(settleLooks(*model));
    EXPECT_EQ(model->state(welcome::WelcomeSetupRow::Microphone), welcome::SetupRowState::Unavailable)
        << "the answer is applied on the main thread";

    // The welcome left: nothing looks until it is shown again.
    app.assembly<WelcomeAssembly>()->setupHolder()->stop();
    // Held once more, so that a look begun by the next two calls would be stuck and isLooking()
    // would stay true. Its false therefore means that no look was started, not that one finished
    // quickly.
    probeGate->hold();
    model->recheckIfOnScreen();
    model->tick();
    EXPECT_FALSE(model->isLooking());
    probeGate->release();
    app.permissions()->coordinator().completeWelcome();
    queue.runPending();
}

TEST_F(AppDelegateTest, ARestartForTheScreenRecordingGrantIsMarkedOnlyWhileItCanHappen)
{
    QTemporaryDir dir;
    consentStorePath = dir.filePath("privacy-consent.json");
    AppDelegate &app = launched();
    ASSERT_NE(app.permissions(), nullptr);
    permissions::PermissionCoordinator &coordinator = app.permissions()->coordinator();

    app.relaunchForScreenRecordingGrant();
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(coordinator.consumeRelaunchForGrant()) << "the next run knows the restart was for the grant";

    // From here the relaunch reports failure although it is still counted. That is why
    // `relaunches` goes from 1 to 2 while `quits` stays at 1.
    relaunchFails = true;
    app.relaunchForScreenRecordingGrant();
    EXPECT_EQ(relaunches, 2);
    EXPECT_EQ(quits, 1) << "Ondrel keeps running";
    // The second attempt had to set its mark before it knew the outcome. A mark left standing
    // would make the next ordinary start look like a restart for the grant.
    EXPECT_FALSE(coordinator.consumeRelaunchForGrant()) << "the mark was withdrawn";
    EXPECT_TRUE(log->contains(platform::LogLevel::Error,
                              QStringLiteral("[welcome] could not restart for the Screen Recording grant: ")));
}

TEST_F(AppDelegateTest, ThePermissionsTabRelaunchesThroughTheSharedRelaunchAndSaysWhenItCannot)
{
    QTemporaryDir dir;
    consentStorePath = dir.filePath("privacy-consent.json");
    AppDelegate &app = launched();
    ASSERT_NE(app.permissions(), nullptr);
    // A Screen Recording grant given during this run waits for a restart.
    app.permissions()->allow(permissions::PermissionKind::ScreenRecording);
    std::unique_ptr<QWidget> page(app.permissions()->makePane());
    page->show();
    // Read back through the feature and not from `page`, so the case also shows that the feature
    // knows the pane that makePane() produced. `page` keeps the widget alive until the end of the
    // case.
    app::PermissionsPane &pane = *app.permissions()->pane();
    QWidget *relaunch = pane.actionButton(permissions::PermissionKind::ScreenRecording);
    ASSERT_NE(relaunch, nullptr);

    // The failure comes first, so the notice and the logged error are checked on a pane that has
    // seen no successful attempt. The same button is then pressed again, which shows that a
    // failure leaves it usable.
    relaunchFails = true;
    QTest::mouseClick(relaunch, Qt::LeftButton);
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(quits, 0) << "Ondrel keeps running";
    EXPECT_TRUE(pane.relaunchNotice()->isVisible());
    EXPECT_TRUE(log->contains(platform::LogLevel::Error, QStringLiteral("could not relaunch for a permission: ")));

    relaunchFails = false;
    QTest::mouseClick(relaunch, Qt::LeftButton);
    EXPECT_EQ(relaunches, 2);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(app.permissions()->coordinator().consumeRelaunchForGrant())
        << "only the welcome's restart is marked for the grant";
}

TEST_F(AppDelegateTest, WithoutAConsentRecordThereAreNoPermissions)
{
    EXPECT_EQ(launched().permissions(), nullptr);
}

TEST_F(AppDelegateTest, ConstructionStartsNothing)
{
    // The first call builds the delegate and the later ones return the same object, so the checks
    // see one that was constructed and not launched. The empty queue shows that the constructor
    // posted no work for later either.
    delegate();
    EXPECT_EQ(delegate().hubSurfaces().primarySurface(), nullptr);
    EXPECT_TRUE(delegate().stepLog().isEmpty());
    EXPECT_EQ(queue.pendingCount(), 0);
    EXPECT_EQ(delegate().statusItemAssembly().statusItem(), nullptr);
}

TEST_F(AppDelegateTest, LaunchAndTeardownRunTheirStepsInOrder)
{
    // Hides the fixture's member of the same name within this case, so the search for step-order
    // errors further down looks at what this sink has caught.
    platform::CaptureLogSink::Installed log;
    AppDelegate &app = launched();
    const QStringList launch = names(app.launchSteps());
    // The complete list is compared, so a step that is added, dropped or moved has to be changed
    // here too. The teardown list is checked by its first entries and by pairs that depend on each
    // other, which leaves the order of unrelated steps free.
    EXPECT_EQ(launch,
              (QStringList{"typefaces", "appearance", "permission coordinator", "surface kind", "panel style",
                           "display choice", "settings page", "hub panel", "bubble settings", "menu search",
                           "primary surface", "battery test channel",
                           "anchor content", "display reconciliation", "screen changes", "version banner",
                           "application entry", "clipboard chain", "clipboard panel", "clipboard shortcut", "retention sweeper",
                           "shelf", "status item", "feedback item", "updater", "notes", "calendar refresh", "media",
                           "usage limits", "dictation", "dictation shortcut",
                           "audio", "mixer test channel",
                           "recording recovery", "keyboard", "keyboard auto-switch", "chassis tap", "window switcher",
                           "dock previews", "thumbnail cache warmer", "layout-cycle gate", "calendar", "focus timer",
                           "speech models", "welcome window", "module runtime"}));
    const QStringList teardown = names(app.teardownSteps());
    // What the person typed is stored before anything may wait on the display;
    // the hub's windows go before any feature their views use, and no
    // permission request goes on while the rest stops.
    EXPECT_EQ(teardown.first(), QStringLiteral("notes draft"));
    // Taken with the check above: the draft is stored first, and the windows go second. The views
    // in those windows use the features' stores and models, so they must not outlive them.
    EXPECT_EQ(teardown.value(1), QStringLiteral("hub windows"));
    EXPECT_EQ(teardown.value(2), QStringLiteral("permission coordinator"));
    // Dock previews use the switcher's capturer and go first; the switcher's keyboard
    // thread reads the settings page's recording count: it stops next.
    EXPECT_EQ(teardown.value(3), QStringLiteral("dock previews"));
    EXPECT_EQ(teardown.value(4), QStringLiteral("window switcher"));
    // The calendar's timers and call mode stop before anything they reach goes.
    EXPECT_EQ(teardown.indexOf(QStringLiteral("calendar")), 5);
    // The clipboard shortcut is released before the router it is subscribed to.
    EXPECT_LT(teardown.indexOf(QStringLiteral("clipboard panel")), teardown.indexOf(QStringLiteral("global shortcuts")));
    // The shortcuts are subscribed to the shared router. Each feature has to let go while the
    // router still exists, so "global shortcuts" stands after all of them; the notes shortcut
    // further down follows the same rule.
    EXPECT_LT(teardown.indexOf(QStringLiteral("dictation")), teardown.indexOf(QStringLiteral("global shortcuts")));
    EXPECT_LT(teardown.indexOf(QStringLiteral("keyboard")), teardown.indexOf(QStringLiteral("global shortcuts")));
    // No phase notification is posted while quitting.
    EXPECT_NE(teardown.indexOf(QStringLiteral("focus timer")), -1);
    // The tray's figure stops before the tray goes.
    EXPECT_LT(teardown.indexOf(QStringLiteral("usage limits")), teardown.indexOf(QStringLiteral("status item")));
    EXPECT_LT(teardown.indexOf(QStringLiteral("notes shortcut")), teardown.indexOf(QStringLiteral("global shortcuts")));
    EXPECT_NE(teardown.indexOf(QStringLiteral("notes draft")), -1);
    // Dictation delivery writes through the clipboard chain: it stops first.
    EXPECT_LT(teardown.indexOf(QStringLiteral("dictation delivery")),
              teardown.indexOf(QStringLiteral("clipboard capture")));
    // The shelf lets go of the clipboard's image callback before the capture stops.
    EXPECT_LT(teardown.indexOf(QStringLiteral("shelf")), teardown.indexOf(QStringLiteral("clipboard capture")));
    app.applicationWillTerminate();
    app.applicationWillTerminate(); // a second call does nothing
    // One launch part followed by one teardown part makes up the entire log. Had the second
    // applicationWillTerminate() run its steps, the teardown names would stand there twice and the
    // comparison would fail.
    EXPECT_EQ(app.stepLog(), prefixed("launch:", launch) + prefixed("teardown:", names(app.teardownSteps())));
    // Every step an assembly offers has its place in the two orders.
    EXPECT_FALSE(log->contains(platform::LogLevel::Error, QStringLiteral("has no place in the step order")))
        << log->messages(platform::LogLevel::Error).join(u'\n').toStdString();

    // The anchor was dismissed, so the primary surface has nothing left to show.
    ASSERT_NE(app.hubSurfaces().primarySurface(), nullptr);
    EXPECT_EQ(app.hubSurfaces().primarySurface()->presentationState(), HubPresentationState::Hidden);
}

TEST_F(AppDelegateTest, TheGlanceIsPresentedOnceBeforeTheOtherFeaturesStart)
{
    AppDelegate &app = launched();
    const QStringList launch = names(app.launchSteps());
    // The position of the last step that must run before the windows are presented. It is looked
    // up by name, so steps may be added ahead of it without any number in this case having to
    // change.
    const qsizetype glanceUp = launch.indexOf(AppDelegate::lastStepBeforeTheGlance());
    ASSERT_NE(glanceUp, -1);
    ASSERT_EQ(stepsWhenPresented.size(), 1);
    // The log at that moment ends with the step just found: position n means n + 1 entries. A
    // single presentation is asserted first, so that first() cannot hide a second, later one.
    EXPECT_EQ(stepsWhenPresented.first(), prefixed("launch:", launch.first(glanceUp + 1)));
    EXPECT_EQ(glanceWhenPresented, QStringLiteral("Ondrel v0.23.0"));
    // The clipboard, shortcuts, tray and the rest start after it.
    EXPECT_LT(glanceUp, launch.indexOf(QStringLiteral("clipboard chain")));
    EXPECT_EQ(app.stepLog(), prefixed("launch:", launch));
}

TEST_F(AppDelegateTest, TheDictationShortcutWithoutAModelOnlyAsksForOneAndItsModuleSwitchTakesItAway)
{
    // Suppresses the version banner. Without the argument the banner would be the glance for the
    // first five seconds of the run and cover what this case wants to read.
    arguments.append(QStringLiteral("--gate-no-banner"));
    withMicrophone = true;
    AppDelegate &app = launched();
    ASSERT_NE(app.assembly<DictationShellAssembly>()->dictation(), nullptr);
    ASSERT_NE(app.assembly<DictationShellAssembly>()->dictation()->controller(), nullptr);
    // Returns the keys under which the shortcut is listed, or no value when it is not listed at
    // all. The case needs the difference, since switching the module off removes the whole entry.
    const auto catalogued = [&app] {
        for (const core::ShortcutEntry &entry : app.shortcutCatalog().entries())
            if (entry.id == QStringLiteral("dictation.toggle"))
                return std::optional<QString>(entry.keys);
        return std::optional<QString>();
    };
    EXPECT_EQ(catalogued(), QStringLiteral("Ctrl+Alt+D"));
    ASSERT_NE(app.statusMenu(), nullptr);
    // The status menu's item starts dictation when the speech programs shipped.
    QAction *item = app.statusMenu()->item(app::StatusMenuBuilder::ID::StartDictation);
    // Whether the speech programs are there depends on the build that runs the tests. The
    // expectation is taken from the same question that the menu asks, so the case holds for builds
    // with and without them.
    EXPECT_EQ(item->isEnabled(), app.assembly<DictationShellAssembly>()->dictation()->isEngineAvailable());
    EXPECT_TRUE(item->text().startsWith(app.assembly<DictationShellAssembly>()->dictation()->isEngineAvailable() ? QStringLiteral("Start Dictation\tCtrl+Alt+D")
                                                                                  : QStringLiteral("Dictation Unavailable")))
        << item->text().toStdString();

    // Called on the feature directly, as the key grab would do. With no model chosen, nothing is
    // recorded and the press leads to the Dictation tab, where a model can be picked.
    app.assembly<DictationShellAssembly>()->dictation()->feature().shortcutPressed();
    EXPECT_FALSE(app.assembly<DictationShellAssembly>()->dictation()->controller()->isRecording());
    EXPECT_TRUE(app.panelIsOpen());
    EXPECT_EQ(app.hubPanelModel().selectedTab(), hub::HubTab::Dictation);
    // The panel is put away and the glance composed anew, so the line checked next is what the
    // closed surface shows after the refused press.
    app.dismissHubPanel();
    app.applyGlance();
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), QStringLiteral("Pick a transcription model to dictate"));

    QAction *fileItem = app.statusMenu()->item(app::StatusMenuBuilder::ID::TranscribeFile);
    ASSERT_NE(fileItem, nullptr);
    // One switch has to take away the catalogue entry, the grabbed key and both menu items. They
    // are checked one by one, and again after switching on, so a feature that comes back in part
    // does not pass.
    app.moduleAvailability().setEnabled(hub::HubModule::Dictation, false);
    EXPECT_EQ(catalogued(), std::nullopt);
    EXPECT_FALSE(app.assembly<DictationShellAssembly>()->dictation()->hotkey()->isInstalled());
    EXPECT_FALSE(item->isVisible());
    EXPECT_FALSE(fileItem->isVisible());
    app.moduleAvailability().setEnabled(hub::HubModule::Dictation, true);
    EXPECT_EQ(catalogued(), QStringLiteral("Ctrl+Alt+D"));
    EXPECT_TRUE(app.assembly<DictationShellAssembly>()->dictation()->hotkey()->isInstalled());
    EXPECT_TRUE(item->isVisible());
    EXPECT_TRUE(fileItem->isVisible());
}

TEST_F(AppDelegateTest, TheWindowSwitcherFollowsItsGrantAndThePreviewsModuleWithItsShortcutEntry)
{
    QTemporaryDir dir;
    consentStorePath = dir.filePath("privacy-consent.json");
    arguments.append(QStringLiteral("--gate-no-banner"));
    withSwitcher = true;
    AppDelegate &app = launched();
    // Lets the work posted by the launch finish, so that the false checked below is the settled
    // state and not merely one in which the keys have not been installed yet.
    queue.runPending();
    const auto catalogued = [&app] {
        for (const core::ShortcutEntry &entry : app.shortcutCatalog().entries())
            if (entry.id == QStringLiteral("windows.switcher"))
                return std::optional<QString>(entry.keys);
        return std::optional<QString>();
    };
    // Without Accessibility there are no keys; the grant installs them at once.
    EXPECT_FALSE(switchTap->running);
    ASSERT_NE(app.permissions(), nullptr);
    app.permissions()->allow(permissions::PermissionKind::Accessibility);
    queue.runPending();
    EXPECT_TRUE(switchTap->running);
    EXPECT_EQ(catalogued(), QStringLiteral("Alt+Tab"));

    // The Previews module off lets go of Alt+Tab and takes the entry away; on again, both return.
    app.moduleAvailability().setEnabled(hub::HubModule::Previews, false);
    // The queue is not run between the switch and this check, so the keys must be let go within
    // the call itself. The same goes for their return after the module is switched on again.
    EXPECT_FALSE(switchTap->running);
    EXPECT_EQ(catalogued(), std::nullopt);
    app.moduleAvailability().setEnabled(hub::HubModule::Previews, true);
    EXPECT_TRUE(switchTap->running);
    EXPECT_EQ(catalogued(), QStringLiteral("Alt+Tab"));
}

TEST_F(AppDelegateTest, AltTabIsRefusedByNameForAnotherShortcutEvenWithThePreviewsModuleOff)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    withSwitcher = true;
    // The stored list names the modules that are off, so the application starts with previews
    // disabled. It has to be written before the launch, when the delegate reads it.
    defaults.setValue(hub::ModuleAvailabilityStore::key, QStringList{QStringLiteral("previews")});
    AppDelegate &app = launched();
    const core::HotkeyCombination altTab(QStringLiteral("Tab"), core::ModifierFlags::option);
    // Asks on behalf of "clipboard.open" whether Alt+Tab may be taken. The spoken reason has to
    // name the switcher, so a refusal for some other cause does not satisfy the case.
    const auto refusal = [&app, &altTab] {
        const std::optional<core::HotkeyRejection> rejection =
            core::HotkeyValidator::rejection(altTab, app.liveBindings().takenCombinations(QStringLiteral("clipboard.open")));
        return rejection ? rejection->spokenReason() : QString();
    };
    EXPECT_TRUE(refusal().contains(QStringLiteral("the window switcher"))) << refusal().toStdString();

    // Asked again with the module on: the reservation is the same in both states. Were it lifted
    // while previews are off, a shortcut could take Alt+Tab and clash with the switcher once the
    // module came back.
    app.moduleAvailability().setEnabled(hub::HubModule::Previews, true);
    EXPECT_TRUE(refusal().contains(QStringLiteral("the window switcher"))) << refusal().toStdString();
}

TEST_F(AppDelegateTest, ADictationShortcutPressTheArrivalCheckAwaitsOnlyEndsTheCheck)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    withMicrophone = true;
    AppDelegate &app = launched();
    ASSERT_NE(app.assembly<DictationShellAssembly>()->dictation(), nullptr);
    // The shortcut's reach is the key grab's, not any grant of Ondrel's.
    ASSERT_NE(app.hotkeyRouter(), nullptr);
    // Whether the grab runs depends on the desktop under the tests, so both outcomes are accepted,
    // each with its own log line. In neither may the log speak of an Accessibility grant, which
    // the last check makes sure of.
    if (app.hotkeyRouter()->isExclusive())
        EXPECT_TRUE(log->contains(platform::LogLevel::Info,
                                  QStringLiteral("dictation shortcut: reaches every application (the key grab runs)")));
    else
        EXPECT_TRUE(log->contains(platform::LogLevel::Error, QStringLiteral("dictation shortcut: NO key grab")));
    EXPECT_FALSE(log->contains(platform::LogLevel::Error, QStringLiteral("Accessibility grant")));

    ASSERT_NE(app.settingsFeature(), nullptr);
    core::HotkeyArrivalCheck &check = *app.settingsFeature()->dictationArrival;
    // From here the check waits for one press. That press moves it to Arrived and is used up by
    // doing so; the second press finds no check waiting and has its ordinary effect, which without
    // a model is to open the panel.
    check.begin();
    app.assembly<DictationShellAssembly>()->dictation()->feature().shortcutPressed();
    EXPECT_EQ(check.state(), core::HotkeyArrivalState::Arrived);
    EXPECT_FALSE(app.panelIsOpen()) << "the awaited press does not also ask for a model";

    app.assembly<DictationShellAssembly>()->dictation()->feature().shortcutPressed();
    EXPECT_TRUE(app.panelIsOpen()) << "the next press acts again";
}

// The swallowing of an Escape that cancels a recording is shown on the
// desktop (OndrelEscapeWhileRecording); here, that dictation asks about every
// Escape in our windows and lets it through while nothing records.
TEST_F(AppDelegateTest, DictationInterceptsEscapeInOurWindowsAndLetsItThroughWithoutARecording)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    withMicrophone = true;
    AppDelegate &app = launched();
    ASSERT_NE(app.assembly<DictationShellAssembly>()->dictation()->controller(), nullptr);
    // One interceptor after the launch and none after teardown. A count left at one would mean
    // that a stopped dictation is still asked about Escape.
    EXPECT_EQ(localEvents.escapeInterceptorCount(), 1u);
    app.presentHubPanel();
    EXPECT_FALSE(localEvents.pressEscape()) << "without a recording Escape goes on to the window";
    EXPECT_TRUE(app.panelIsOpen());
    app.applicationWillTerminate();
    EXPECT_EQ(localEvents.escapeInterceptorCount(), 0u) << "nothing is intercepted after teardown";
}

// The Dictation tab hosts the dictation page under its own "Dictation"
// header, as the settings page's section does not (it titles it itself).
TEST_F(AppDelegateTest, TheDictationTabsPageIsHeadedDictation)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    app.showTab(hub::HubTab::Dictation);
    // A short step of the manual clock before the panel's content is looked up. The chain below
    // goes from surface to hosting view to the expanded content, which must be a tab panel for the
    // rest of the case to make sense.
    queue.advance(0.1);
    auto *panel = qobject_cast<hub::HubTabPanel *>(app.hubSurfaces().primarySurface()->hostingView()->expandedContent());
    ASSERT_NE(panel, nullptr);
    auto *tab = qobject_cast<settings::DictationTab *>(panel->page());
    ASSERT_NE(tab, nullptr);
    // The page is searched for among the tab's descendants, so the case does not depend on how
    // deep it is nested. A null result would mean that the tab hosts something else.
    auto *page = tab->findChild<settings::DictationSettingsView *>();
    ASSERT_NE(page, nullptr);
    const QList<design::DSSettingsSectionHeader *> headers = page->findChildren<design::DSSettingsSectionHeader *>();
    ASSERT_FALSE(headers.isEmpty()) << "the page lost its header";
    EXPECT_EQ(headers.first()->title(), QStringLiteral("Dictation"));
}

// The keyboard's auto-switch records keys only while Input Monitoring is
// granted: a grant withdrawn in the Permissions tab stops the recording at
// once, without waiting for a key, and a grant given again starts it anew.
TEST_F(AppDelegateTest, AWithdrawnInputMonitoringGrantStopsTheKeyRecordingAtOnce)
{
    QTemporaryDir dir;
    consentStorePath = dir.filePath("privacy-consent.json");
    withKeyTap = true;
    // The auto-switch starts out enabled, which leaves the grant as the one thing still lacking.
    // The recording that begins below can therefore be put down to the grant alone.
    defaults.setValue(autoswitch::AutoSwitchController::enabledKey, true);
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    ASSERT_NE(app.permissions(), nullptr);
    ASSERT_NE(app.assembly<KeyboardAssembly>()->autoSwitch(), nullptr);
    app.permissions()->allow(permissions::PermissionKind::InputMonitoring);
    queue.advance(2);
    ASSERT_TRUE(tapRunning) << "the key recording did not start once granted";

    app.permissions()->deny(permissions::PermissionKind::InputMonitoring);
    // Checked before the queue moves, so the stop must happen within deny() itself. The five
    // seconds that follow show that no timer brings the recording back while the grant is
    // withdrawn.
    EXPECT_FALSE(tapRunning) << "a withdrawn grant left the keys recorded";
    queue.advance(5);
    EXPECT_FALSE(tapRunning);

    // Remembers the count and does not assume it to be 1, so the case says nothing about how often
    // the launch tried. What it requires is exactly one further start after the second grant.
    const int starts = tapStarts;
    app.permissions()->allow(permissions::PermissionKind::InputMonitoring);
    queue.advance(2);
    EXPECT_TRUE(tapRunning);
    EXPECT_EQ(tapStarts, starts + 1);
}

TEST_F(AppDelegateTest, TheDictationReaderFollowsTheCleanupSwitchWithTheRunsOneBreaker)
{
    withMicrophone = true;
    AppDelegate &app = launched();
    // Locked for the length of the case, so the reader stays alive while its provider is called. A
    // null result would show that the launch had made no reader or had already dropped it.
    const std::shared_ptr<stt::WhisperSTTReader> reader = madeReader.lock();
    ASSERT_TRUE(reader);
    app.assembly<DictationShellAssembly>()->dictation()->settings().setCleanupEnabled(false);
    // The provider is asked again after each change and has to give the switch as it stands then.
    // A reader that kept the first answer would go on cleaning up, or not, against the person's
    // setting.
    std::optional<stt::TranscriptCleanup> cleanup = reader->cleanupProvider();
    ASSERT_TRUE(cleanup);
    EXPECT_FALSE(cleanup->isEnabled);
    // The breaker has to be the one shared by the whole run. With a breaker of its own, a reader
    // would know nothing of failures that another user of the clean-up had already met.
    EXPECT_EQ(cleanup->breaker, stt::CleanupBreaker::appSession());
    ASSERT_TRUE(cleanup->model);
    EXPECT_FALSE(cleanup->model->availability().isAvailable()) << "no on-device model on this system";
    app.assembly<DictationShellAssembly>()->dictation()->settings().setCleanupEnabled(true);
    EXPECT_TRUE(reader->cleanupProvider()->isEnabled);
}

TEST_F(AppDelegateTest, TheTranscribeFileItemAsksForAFileWhileDictationIsOnAndTellsWhatBecameOfIt)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    ASSERT_NE(app.statusMenu(), nullptr);
    QAction *item = app.statusMenu()->item(app::StatusMenuBuilder::ID::TranscribeFile);
    ASSERT_NE(item, nullptr);
    // The result depends on the build, and both texts of the item are expected accordingly. The
    // rest of the case does not need the engine, because the handler is reached without going
    // through the enabled state.
    const bool engine = app.assembly<DictationShellAssembly>()->dictation()->isEngineAvailable();
    EXPECT_EQ(item->isEnabled(), engine);
    EXPECT_EQ(item->text(), engine ? QStringLiteral("Transcribe Audio File\u2026")
                                   : QStringLiteral("Transcribe Audio File\u2026\tThe speech engine did not ship with "
                                                    "this build"));

    // The item's own handler, whether or not this build shipped the engine
    // that enables it.
    const auto click = [item] { Q_EMIT item->triggered(false); };
    // The handler is reached by emitting triggered() directly, because QAction::trigger() does
    // nothing on a disabled action. With the module off, even this direct path must not open a
    // chooser, which the count of 0 confirms.
    app.moduleAvailability().setEnabled(hub::HubModule::Dictation, false);
    click();
    EXPECT_EQ(chooserLog.requests, 0);
    app.moduleAvailability().setEnabled(hub::HubModule::Dictation, true);
    click();
    ASSERT_EQ(chooserLog.requests, 1);

    // No model is chosen: the file fails at once, and the person is told why.
    chooserLog.pending(QStringLiteral("/nowhere/interview.wav"));
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Could not transcribe interview.wav | No speech model is downloaded "
                                                   "yet. Download one in Settings, then try again.")});
    // The failure has to end the run completely. A coordinator that stayed busy would turn away
    // the next file, and the item would not return to the enabled state it had before.
    EXPECT_FALSE(app.assembly<DictationShellAssembly>()->dictation()->fileTranscription().isBusy());
    EXPECT_EQ(item->isEnabled(), engine);
}

// A kept recording recognised again runs on the shared recogniser, outside the
// file-transcription coordinator's own runs: it is running work all the same,
// so switching Dictation off asks first and an update's relaunch waits.
TEST_F(AppDelegateTest, AKeptRecordingBeingRecognisedAgainIsRunningWork)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    testChannelsAllowed = true;
    withMicrophone = true;
    // An empty file is enough as a model here, because the recognition is never carried through.
    // Being named in the defaults under the test key, along with testChannelsAllowed, is what
    // makes dictation take it as chosen.
    const QString model = speechData.filePath(QStringLiteral("model.bin"));
    QFile modelFile(model);
    ASSERT_TRUE(modelFile.open(QIODevice::WriteOnly));
    modelFile.close();
    defaults.setValue(stt::STTTestControl::testModelKey, model);
    AppDelegate &app = launched();
    app::DictationRuntime &dictation = *app.assembly<DictationShellAssembly>()->dictation();
    // Without the speech engine there is no recognition that could be running, so the case is
    // skipped and not failed. The reference above is valid until teardown, since the assembly owns
    // the runtime.
    if (!dictation.isEngineAvailable())
        GTEST_SKIP() << "this build did not ship the speech engine";
    const QString dictationOffLine = QStringLiteral("The file transcription in progress will be cancelled.");
    // Taken before anything runs. It makes sure that the line found later was brought in by the
    // recognition and does not stand in the list at all times.
    ASSERT_FALSE(hub::ModuleShutdown::consequences(hub::HubModule::Dictation, app.moduleActivity()).contains(dictationOffLine));

    // What "Recognize again" on a kept recording asks of the recogniser; its
    // answer waits on the main queue, which the case does not run.
    bool answered = false;
    dictation.fileTranscriber().transcribe(speechData.filePath(QStringLiteral("kept.wav")),
                                           stt::FileTranscriptionPace::Dictation, {},
                                           [&](const stt::FileTranscriber::Result &) { answered = true; });
    // Running but not answered is the state the case is about. The two are asserted together,
    // because a recognition that had already finished would make the checks on activity
    // meaningless.
    ASSERT_TRUE(dictation.fileTranscriber().isRunning());
    ASSERT_FALSE(answered);

    // The same work has to be seen from two sides: the activity used when a module is switched off
    // and the one that the update policy reads. Covering one of them alone would let a relaunch
    // cut the recognition short.
    EXPECT_TRUE(app.moduleActivity().fileTranscribing);
    EXPECT_TRUE(hub::ModuleShutdown::consequences(hub::HubModule::Dictation, app.moduleActivity()).contains(dictationOffLine));
    EXPECT_TRUE(update::UpdateInstallPolicy::interruptions(app.activity()).contains(dictationOffLine));
    EXPECT_FALSE(update::UpdateInstallPolicy::isQuiet(app.activity(), 3600.0));
}

TEST_F(AppDelegateTest, SpeechModelsOpenInTheDataFolderOrNotAtAll)
{
    AppDelegate &app = launched();
    ASSERT_NE(app.assembly<DictationShellAssembly>()->speechModels(), nullptr);
    EXPECT_EQ(app.assembly<DictationShellAssembly>()->speechModels()->dataDirectory(), speechData.path());
    app.applicationWillTerminate();
}

TEST_F(AppDelegateTest, ATestBuildsServedModelIsWhatTheWelcomeOffersAndWhatDictationThenUses)
{
    // The model a test build serves itself, at its own size.
    const stt::TranscriptionModelID turbo(stt::WhisperModelID::LargeV3Turbo);
    QTemporaryDir dir;
    consentStorePath = dir.filePath("privacy-consent.json");
    const QString sources = dir.filePath(QStringLiteral("sources.json"));
    {
        // The file has a block of its own so that it is closed, and its content written out,
        // before the launch reads the list. Left open, it could still hold the text in its buffer.
        QFile file(sources);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"models": {"whisper:large-v3-turbo": {"url": "https://127.0.0.1:9/m.bin", "bytes": 4096,
                       "sha256": "0000000000000000000000000000000000000000000000000000000000000000"}}})");
    }
    qputenv("ONDREL_TEST_MODEL_SOURCES", QFile::encodeName(sources));
    // The variable belongs to the whole test process. The guard clears it even when an assertion
    // leaves the case early; otherwise the following cases would launch with this list of models
    // as well.
    const auto unset = qScopeGuard([] { qunsetenv("ONDREL_TEST_MODEL_SOURCES"); });
    testChannelsAllowed = true;
    AppDelegate &app = launched();
    ASSERT_NE(app.assembly<WelcomeAssembly>(), nullptr);
    const auto &setup = app.assembly<WelcomeAssembly>()->modelSetup();
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->model.id, turbo) << "the welcome offers the served model";
    // The model is offered but not there yet. This is the starting point for the later check,
    // which has to turn to ready through the installation alone.
    EXPECT_FALSE(setup->isReady());

    // Installed as a download ends: the file at the listed size, then adopted.
    QFile file(*stt::WhisperModelCatalog::fileURL(speechData.path(), stt::WhisperModelID::LargeV3Turbo));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 is the `bytes` value in the list written above. The content is whatever resize()
    // leaves, since the case calls onInstalled itself and no download takes place.
    ASSERT_TRUE(file.resize(4096));
    file.close();
    // Calling an empty std::function throws, so the case first makes sure that somebody listens.
    // The call itself plays the end of a download, and from it both the welcome's row and
    // dictation have to learn of the model.
    ASSERT_TRUE(app.assembly<DictationShellAssembly>()->speechModels()->downloader().onInstalled);
    app.assembly<DictationShellAssembly>()->speechModels()->downloader().onInstalled(turbo);
    EXPECT_TRUE(setup->isReady()) << "the welcome's row turns on";
    const stt::ModelResolution used = app.assembly<DictationShellAssembly>()->dictation()->feature().hooks().resolveModel();
    EXPECT_EQ(used.model(), stt::ResolvedTranscriptionModel::whisper(file.fileName()))
        << "dictation uses the same model";
    app.applicationWillTerminate();
}

TEST_F(AppDelegateTest, NoSpeechModelsWithoutADataFolder)
{
    speechFolderFails = true;
    EXPECT_EQ(launched().assembly<DictationShellAssembly>()->speechModels(), nullptr);
}

TEST_F(AppDelegateTest, MenuSearchReadsTheLastOtherApplicationUntilTeardown)
{
    AppDelegate &app = launched();
    ASSERT_NE(app.assembly<MenuSearchAssembly>()->feature(), nullptr);
    // Replaces the question about the grant by a fixed yes. This run has no consent record and
    // therefore no permissions, and without an answer the search would not get as far as reading.
    app.assembly<MenuSearchAssembly>()->feature()->setAccessibilityAllowed([] { return true; });
    hub::MenuSearchModel &search = app.assembly<MenuSearchAssembly>()->feature()->model();
    EXPECT_EQ(app.hubPanelModel().findSources().sources().size(), 1u);

    ASSERT_TRUE(app.hubPanelModel().openMenuSearch());
    EXPECT_EQ(search.status(), hub::MenuSearchStatus::NoApp);
    // Application 777 comes to the front and then Ondrel itself, under the process number given to
    // the hub. The search must keep to 777: opening the panel puts Ondrel in front, and following
    // that would leave it searching its own menus.
    frontApp.activate(777);
    frontApp.activate(4242); // Ondrel's own panel
    ASSERT_TRUE(app.hubPanelModel().openMenuSearch());
    EXPECT_EQ(search.status(), hub::MenuSearchStatus::Reading);
    // The menus are read on a thread of their own, so the loop pumps the queue against real time.
    // The status is checked again after the loop, which turns a timeout into an ordinary failure.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (search.status() == hub::MenuSearchStatus::Reading && std::chrono::steady_clock::now() < end) {
        queue.runPending();
        std::this_thread::yield();
    }
    EXPECT_EQ(search.status(), hub::MenuSearchStatus::Ready) << "an application without menus reads as empty";

    // Counted before teardown, because the absolute number depends on which features follow the
    // front application. What matters is that teardown lowers it.
    const std::size_t observers = frontApp.observerCount();
    app.applicationWillTerminate();
    EXPECT_EQ(search.status(), hub::MenuSearchStatus::Idle);
    // The clipboard's front-application tracker stops at teardown too.
    EXPECT_LT(frontApp.observerCount(), observers) << "the tracker stopped following activations";
}

TEST_F(AppDelegateTest, MenuSearchFollowsTheAccessibilityGrantAndStartsWithTheApplicationInFront)
{
    QTemporaryDir dir;
    consentStorePath = dir.filePath("privacy-consent.json");
    // Set before the launch and never announced as an activation. The tracker has to ask who is in
    // front when it starts, since waiting for the next change would leave the first search without
    // an application.
    frontApp.setFrontApplication(777); // in front before Ondrel started
    AppDelegate &app = launched();
    ASSERT_NE(app.assembly<MenuSearchAssembly>()->feature(), nullptr);
    ASSERT_NE(app.permissions(), nullptr);
    hub::MenuSearchModel &search = app.assembly<MenuSearchAssembly>()->feature()->model();
    // The service's first probe runs off the main thread.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!app.assembly<MenuSearchAssembly>()->feature()->isAccessibilityServiceAvailable() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    // Needed before the grant is looked at: while the service still counts as unavailable, the
    // status could differ for that reason, and the check for NeedsAccess would not be about the
    // grant.
    ASSERT_TRUE(app.assembly<MenuSearchAssembly>()->feature()->isAccessibilityServiceAvailable());

    ASSERT_TRUE(app.hubPanelModel().openMenuSearch());
    EXPECT_EQ(search.status(), hub::MenuSearchStatus::NeedsAccess) << "nothing was granted";

    app.permissions()->allow(permissions::PermissionKind::Accessibility);
    ASSERT_TRUE(app.hubPanelModel().openMenuSearch());
    EXPECT_EQ(search.status(), hub::MenuSearchStatus::Reading) << "the application in front at launch is read";

    app.permissions()->deny(permissions::PermissionKind::Accessibility);
    // An open search is closed by the withdrawal itself, without waiting for the next opening.
    // Opening it again then leads back to the request for access.
    EXPECT_FALSE(search.isOpen()) << "a withdrawn grant closes the search";
    ASSERT_TRUE(app.hubPanelModel().openMenuSearch());
    EXPECT_EQ(search.status(), hub::MenuSearchStatus::NeedsAccess);
    app.applicationWillTerminate();
}

// A desktop that keeps the session's accessibility off (GNOME without a screen
// reader): the grant turns it on, and the page then says what programs
// started before must do. A second run with the grant finds it on.
TEST_F(AppDelegateTest, GrantingAccessibilityTurnsTheSessionsSwitchOnAndThePageTellsAboutOlderPrograms)
{
    QTemporaryDir dir;
    consentStorePath = dir.filePath("privacy-consent.json");
    frontApp.setFrontApplication(777);
    // Builds the delegate without launching it, because the fake accessibility exists only after
    // construction. This leaves room to set its answer before the launch takes its first look.
    delegate();
    ASSERT_NE(menuAccessibility, nullptr);
    menuAccessibility->setAnswers(false);
    AppDelegate &app = launched();
    MenuSearchFeature *feature = app.assembly<MenuSearchAssembly>()->feature();
    ASSERT_NE(feature, nullptr);
    hub::MenuSearchModel &search = feature->model();
    // Pumps the queue until a condition holds and returns the condition's final value, so a
    // timeout shows as a failed assertion. It is asked once more after the loop because the state
    // may have changed during the last round.
    const auto settle = [&](const std::function<bool()> &condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition() && std::chrono::steady_clock::now() < end) {
            queue.runPending();
            std::this_thread::yield();
        }
        return condition();
    };
    EXPECT_EQ(menuAccessibility->turnOns(), 0) << "nothing is turned on before the grant";

    app.permissions()->allow(permissions::PermissionKind::Accessibility);
    ASSERT_TRUE(settle([&] { return search.turnedOnAccessibility(); }));
    // Exactly one switching on for one grant. The zero checked before allow() and the one here
    // together tie the change to the grant and not to the launch.
    EXPECT_EQ(menuAccessibility->turnOns(), 1);
    EXPECT_TRUE(feature->isAccessibilityServiceAvailable());
    ASSERT_TRUE(app.hubPanelModel().openMenuSearch());
    ASSERT_TRUE(settle([&] { return search.status() == hub::MenuSearchStatus::Ready; }));
    // The program in front exposed nothing: it was started before the switch.
    EXPECT_EQ(hub::MenuSearchStatusText::restartLine(search.status(), int(search.entries().size()),
                                                     search.turnedOnAccessibility()),
              QStringLiteral("Accessibility is on now: restart programs opened before to search their menus"));
    app.applicationWillTerminate();
}

TEST_F(AppDelegateTest, AGrantFromAnEarlierRunFindsTheSwitchOnAndSaysNothingMore)
{
    QTemporaryDir dir;
    consentStorePath = dir.filePath("privacy-consent.json");
    {
        AppDelegate &first = launched();
        first.permissions()->allow(permissions::PermissionKind::Accessibility);
        first.applicationWillTerminate();
    }
    // Without this, launched() would launch the same delegate a second time. Ending it makes the
    // next call build a new one, with a new accessibility fake whose count starts at zero.
    endDelegate();
    AppDelegate &app = launched();
    MenuSearchFeature *feature = app.assembly<MenuSearchAssembly>()->feature();
    ASSERT_NE(feature, nullptr);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The pointer already refers to the second run's fake, so reaching 1 here can only come from
    // this run. The first run's count went away with its delegate.
    while (menuAccessibility->turnOns() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    EXPECT_EQ(menuAccessibility->turnOns(), 1) << "the grant is followed at start";
    queue.runPending();
    // The request to switch on was made, yet it changed nothing, since the fake was answering
    // already. The model must tell the two apart, or the page would ask people to restart programs
    // for no reason.
    EXPECT_FALSE(feature->model().turnedOnAccessibility()) << "it was on already";
    app.applicationWillTerminate();
}

// One row per kind of build. `written` is the expected outcome and is true only where the other
// two flags are both true: being armed is not enough, and neither is a test build.
struct LaunchSnapshotCase {
    const char *name;
    bool channelsAllowed;
    bool armed;
    bool written;
};

// GoogleTest finds this by the argument's type and uses it in failure messages. Without it the row
// would be printed as raw bytes, pointer included.
void PrintTo(const LaunchSnapshotCase &row, std::ostream *os) { *os << row.name; }

class AppDelegateLaunchSnapshot : public AppDelegateTest, public ::testing::WithParamInterface<LaunchSnapshotCase>
{
protected:
    // The path carries the process number, so test processes running side by side do not read or
    // delete each other's snapshot. It is the same number that the snapshot is later expected to
    // state.
    const QString path = AppDelegate::launchSnapshotPath(QCoreApplication::applicationPid());
    // A file left by an earlier process with the same number would make the first check fail.
    // Removing a file that is not there does no harm, so both hooks can do it without looking.
    void SetUp() override { QFile::remove(path); }
    void TearDown() override { QFile::remove(path); }
};

TEST_P(AppDelegateLaunchSnapshot, IsWrittenOnceTheLastLaunchStepRanOnlyInAnArmedTestBuild)
{
    const LaunchSnapshotCase &row = GetParam();
    testChannelsAllowed = row.channelsAllowed;
    if (row.armed)
        defaults.setValue(AppDelegate::launchSnapshotArmingKey(), true);
    delegate();
    // Checked between construction and launch, which is why the case calls delegate() first.
    // Together with the next check it places the writing inside the launch.
    EXPECT_FALSE(QFile::exists(path)) << "written before launching";
    AppDelegate &app = launched();
    ASSERT_EQ(QFile::exists(path), row.written);
    if (row.written) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject snapshot = QJsonDocument::fromJson(file.readAll()).object();
        EXPECT_TRUE(snapshot.value(QStringLiteral("launched")).toBool());
        EXPECT_EQ(snapshot.value(QStringLiteral("pid")).toInteger(), QCoreApplication::applicationPid());
        // The snapshot's step count must equal the full list of launch steps. A snapshot written
        // part of the way through would give a smaller number and fail here.
        EXPECT_EQ(snapshot.value(QStringLiteral("steps")).toInteger(), qint64(app.launchSteps().size()));
    }
    app.applicationWillTerminate();
}

// The combination with both flags false is left out, as either flag alone already prevents the
// file. The row names become part of the test names, for which GoogleTest accepts letters and
// digits, so they are written without spaces.
INSTANTIATE_TEST_SUITE_P(Builds, AppDelegateLaunchSnapshot,
                         ::testing::Values(LaunchSnapshotCase{"ArmedTestBuild", true, true, true},
                                           LaunchSnapshotCase{"UnarmedTestBuild", true, false, false},
                                           LaunchSnapshotCase{"ArmedReleaseBuild", false, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppDelegateTest, TeardownBeforeLaunchingSkipsEveryAbsentFeature)
{
    delegate().applicationWillTerminate();
    // The teardown steps are all logged although nothing was ever started. Each therefore has to
    // cope with a feature that is null; the log holds no launch entries, since no launch took
    // place.
    EXPECT_EQ(delegate().stepLog(), prefixed("teardown:", names(delegate().teardownSteps())));
    EXPECT_EQ(delegate().hubSurfaces().primarySurface(), nullptr);
}

TEST_F(AppDelegateTest, AFailingClipboardDatabaseStillInstallsTheStatusItem)
{
    clipboardFails = true;
    AppDelegate &app = launched();

    // Three traces are expected of the failed opening: no history, the error text in the log and a
    // line on the hub. The tray checks after them show that later launch steps still ran.
    EXPECT_FALSE(app.assembly<ClipboardAssembly>()->hasHistory());
    EXPECT_TRUE(log.sink().contains(platform::LogLevel::Error,
                                    QStringLiteral("clipboard subsystem init failed: disk I/O error")));
    ASSERT_NE(app.hubSurfaces().primarySurface(), nullptr);
    ASSERT_EQ(app.hubSurfaces().primarySurface()->contents().size(), 1);
    EXPECT_EQ(app.hubSurfaces().primarySurface()->contents().first().previewText, QStringLiteral("Clipboard init failed"));

    ASSERT_NE(app.statusItemAssembly().statusItem(), nullptr);
    ASSERT_NE(app.statusMenu(), nullptr);
    // Goes through the menu item and ends in the services' quit counter. This matters most in a
    // damaged run, where the menu may be the person's only way out.
    app.statusMenu()->item(app::StatusMenuBuilder::ID::Quit)->trigger();
    EXPECT_EQ(quits, 1);
}

TEST_F(AppDelegateTest, SwitchingTheOutputSetsTheDefaultSinkAndShowsTheAudioGlance)
{
    // Filled before the launch, so the list that the audio feature reads first already holds both
    // sinks. The order of adding is the order in which devices() is indexed below.
    soundServer = std::make_shared<platform::FakeSoundServer>();
    soundServer->addSink(QStringLiteral("a"), QStringLiteral("Speakers"));
    soundServer->addSink(QStringLiteral("b"), QStringLiteral("Desk Phones"));
    AppDelegate &app = launched();
    queue.advance(5.1); // past the version banner
    audio::AudioController *audio = app.audioController();
    ASSERT_TRUE(audio);
    ASSERT_EQ(audio->devices().size(), 2);
    audio->select(audio->devices()[1]);
    queue.runPending(); // the switch's answer
    EXPECT_EQ(soundServer->defaultSink, QStringLiteral("b"));
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), QStringLiteral("\u2192 Desk Phones"));
    // The line leaves by itself once its 1.5 s are up.
    queue.advance(1.4);
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), QStringLiteral("\u2192 Desk Phones"));
    // 1.4 + 0.2 = 1.6 s, just past the 1.5 s that the line may stay. Checking on both sides of the
    // limit catches a line that leaves too early as well as one that stays.
    queue.advance(0.2);
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), std::nullopt);
    app.applicationWillTerminate();
}

TEST_F(AppDelegateTest, TheVersionBannerFlashesForFiveSeconds)
{
    AppDelegate &app = launched();
    EXPECT_TRUE(app.assembly<ClipboardAssembly>()->hasHistory());
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), QStringLiteral("Ondrel v0.23.0"));
    queue.advance(4.9);
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), QStringLiteral("Ondrel v0.23.0"));
    // 4.9 + 0.2 = 5.1 s. The banner still stood at 4.9 and must be gone now, which places its end
    // between the two readings.
    queue.advance(0.2);
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), std::nullopt);
}

TEST_F(AppDelegateTest, NoBannerWithTheGateArgument)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    EXPECT_EQ(glanceOf(launched().hubSurfaces().primarySurface()), std::nullopt);
}

TEST_F(AppDelegateTest, AFlashCoversTheGlanceAndGivesItBack)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    // A lasting line put straight into the glance state, where a feature would report it. It lies
    // beneath the flashes and is what has to show again once they are over.
    app.glanceState().recordingLine = QStringLiteral("⏺ Recording…");
    app.applyGlance();

    app.flashWithText(QStringLiteral("first"), 4);
    queue.advance(2);
    app.applyGlance(); // a feature reporting a line meanwhile does not end the flash
    // The second flash starts at 2 s and runs until 6 s, while the first would have ended at 4 s.
    // At 5 s the second must still show, so the first one's timer may not clear it; at 6.1 s the
    // recording line is back.
    app.flashWithText(QStringLiteral("second"), 4);
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), QStringLiteral("second"));
    queue.advance(3);
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), QStringLiteral("second")); // the first one's end changes nothing
    queue.advance(1.1);
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), QStringLiteral("⏺ Recording…"));
}

TEST_F(AppDelegateTest, AToggleOpensOnTheShelfAfterItChangedAndThenOnTheLastChosenTab)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    const hub::HubTab before = app.hubPanelModel().selectedTab();
    ASSERT_NE(before, hub::HubTab::Shelf);
    // The addition is what makes the next opening lead to the shelf. It counts once: the second
    // toggle closes the panel, and the third one opens on the tab that was selected before.
    ASSERT_TRUE(app.assembly<ShelfAssembly>()->controller().add(shelf::ShelfText{QStringLiteral("a note")}));
    app.toggleHubPanel();
    queue.advance(1);
    ASSERT_TRUE(app.panelIsOpen());
    EXPECT_EQ(app.hubPanelModel().selectedTab(), hub::HubTab::Shelf);
    app.toggleHubPanel();
    queue.advance(1);
    ASSERT_FALSE(app.panelIsOpen());
    app.toggleHubPanel();
    queue.advance(1);
    EXPECT_EQ(app.hubPanelModel().selectedTab(), before);
}

TEST_F(AppDelegateTest, ARecordingThatStartsTakesOverFromAFlash)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    // Asked to stay for six seconds from the start. The recording line arrives at 1 s and ends at
    // 2 s, well inside that time, so what follows shows that the recording ended the notice and
    // did not merely cover it.
    app.flashWithText(QStringLiteral("Unconfirmed \u2014 see tray menu"), 6);
    queue.advance(1);
    app.glanceState().recordingLine = QStringLiteral("⏺ Recording…");
    app.applyGlance();
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), QStringLiteral("⏺ Recording…"));
    // The recording ends before the notice would have: the notice does not come back.
    queue.advance(1);
    app.glanceState().recordingLine.reset();
    app.applyGlance();
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), std::nullopt);
    // Moves to 7 s, past the point at which the notice would have run out. A timer left over from
    // it must not change a glance that is already empty.
    queue.advance(5);
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), std::nullopt);
}

TEST_F(AppDelegateTest, DictationDeliveryOffersTheLastTranscriptFromTheStatusMenu)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    app::StatusMenuBuilder *menu = app.statusMenu();
    ASSERT_NE(menu, nullptr);
    QAction *copyLast = menu->item(app::StatusMenuBuilder::ID::CopyLastDictation);
    ASSERT_NE(copyLast, nullptr);
    // The dictation step installs the delivery at launch, once.
    ASSERT_NE(app.assembly<DictationShellAssembly>()->delivery(), nullptr);
    app::DictationDeliveryFeature &delivery = *app.assembly<DictationShellAssembly>()->delivery();
    // Installing a second time returns the delivery that exists, compared here by address. A new
    // object would cut the menu item off from the transcripts that the first one remembers.
    EXPECT_EQ(&app.assembly<DictationShellAssembly>()->installDelivery(app.assembly<DictationShellAssembly>()->dictation()->settings()), &delivery);
    EXPECT_TRUE(menu->menu()->actions().contains(copyLast));

    copyLast->trigger();
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), QStringLiteral("No dictation to copy yet"));

    // No accessibility layer and no keystrokes in this run: the text is left
    // on the clipboard, and stays recoverable.
    std::optional<stt::DictationDeliveryOutcome> outcome;
    delivery.deliverer().deliverTranscript(QStringLiteral("spoken words"),
                                           [&](const stt::DictationDeliveryOutcome &o) { outcome = o; });
    // Part of the delivery runs outside the queue, so the loop has a real limit. The callback
    // writes into a local variable, which has to outlive it; that is why the case waits here until
    // the outcome is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!outcome && std::chrono::steady_clock::now() < deadline)
        queue.runPending();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->isPastedAtCursor());
    // Puts something else on the clipboard, as another program would after the delivery. The item
    // then has to fetch the transcript from what the delivery remembers and cannot rely on the
    // clipboard still holding it.
    pasteboard.copy({{QStringLiteral("UTF8_STRING"), QByteArrayLiteral("other")}});
    copyLast->trigger();
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), QStringLiteral("Last dictation copied"));
    app.applicationWillTerminate();
    // Teardown destroys the delivery, so the reference `delivery` must not be used from here on.
    // The assembly remains and answers with null.
    EXPECT_EQ(app.assembly<DictationShellAssembly>()->delivery(), nullptr);
}

TEST_F(AppDelegateTest, ATappedGlanceRunsItsActionOnceInsteadOfOpeningThePanel)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    hub::NotchSurface *surface = app.hubSurfaces().primarySurface();
    ASSERT_NE(surface, nullptr);
    int firstRuns = 0;
    int secondRuns = 0;
    // Two offers in a row, the second replacing the first. Each has its own counter, so a click
    // that ran the wrong action, or both, would show.
    app.flashWithTapAction(QStringLiteral("Headset mic in use"), [&] { ++firstRuns; });
    app.flashWithTapAction(QStringLiteral("Switch back?"), [&] { ++secondRuns; });
    ASSERT_EQ(glanceOf(surface), QStringLiteral("Switch back?"));

    // onClick is the function that the surface calls for a real click. The queue is advanced
    // afterwards to allow for an opening that comes with a delay; a check straight after the click
    // could miss it.
    surface->onClick();
    queue.advance(1);
    EXPECT_EQ(firstRuns, 0) << "a replaced offer never runs";
    EXPECT_EQ(secondRuns, 1);
    EXPECT_FALSE(app.panelIsOpen()) << "a handled tap does not open the hub";

    // The same text tapped again has no action left: the click opens the hub.
    surface->onClick();
    queue.advance(1);
    EXPECT_EQ(secondRuns, 1);
    EXPECT_TRUE(app.panelIsOpen());
}

TEST_F(AppDelegateTest, ATapActionWhoseGlanceIsNoLongerShownDoesNotRun)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    int runs = 0;
    app.flashWithTapAction(QStringLiteral("Switch back?"), [&] { ++runs; });
    // The offer's line has left the glance by now, and another text takes its place. The click is
    // aimed at what is shown, so the old action must not run and the click opens the hub as usual.
    queue.advance(5.1); // the flash is over
    app.flashWithText(QStringLiteral("something else"), 4);
    app.hubSurfaces().primarySurface()->onClick();
    queue.advance(1);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(app.panelIsOpen());
}

// One row per way through the restart question. `relaunches` and `quits` are the totals expected
// at the end; where `asks` is false, `answer` is not used.
struct PanelStyleChoice {
    const char *name;
    QString chosen;
    bool asks;
    int answer; // the chosen button; -1: the question was closed
    int relaunches;
    int quits;
};

void PrintTo(const PanelStyleChoice &row, std::ostream *os) { *os << row.name; }

class AppDelegatePanelStyleMenu : public AppDelegateTest, public ::testing::WithParamInterface<PanelStyleChoice>
{
};

TEST_P(AppDelegatePanelStyleMenu, AsksBeforeRestartingIntoTheOtherStyle)
{
    // The displays have a notch, so this process runs the notch surface.
    const PanelStyleChoice &row = GetParam();
    AppDelegate &app = launched();
    app::StatusMenuBuilder &menu = *app.statusMenu();
    ASSERT_TRUE(menu.showsPanelStyle());
    QAction *choice = nullptr;
    for (QAction *item : menu.panelStyleItems()) {
        // Before anything is chosen, exactly the running style is ticked. This gives the second
        // loop its meaning: there the tick must follow `chosen`, even when the person put the
        // restart off.
        EXPECT_EQ(item->isChecked(), item->data().toString() == QLatin1String("notch"));
        if (item->data().toString() == row.chosen)
            choice = item;
    }
    ASSERT_NE(choice, nullptr);
    choice->trigger();
    // Choosing the style that already runs must not raise a question. In that branch pendingAnswer
    // has never been set, so there would be nothing to call.
    if (!row.asks) {
        EXPECT_TRUE(questions.isEmpty());
    } else {
        ASSERT_EQ(questions, QStringList{QStringLiteral("Switch to Bubble? [Restart now|Later]")});
        pendingAnswer(row.answer);
    }
    EXPECT_EQ(relaunches, row.relaunches);
    EXPECT_EQ(quits, row.quits);
    // The check mark follows the stored choice, restarted or not.
    for (QAction *item : menu.panelStyleItems())
        EXPECT_EQ(item->isChecked(), item->data().toString() == row.chosen) << item->text().toStdString();
}

// Button 0 is the one choice that restarts, so it alone expects one relaunch and one quit. Button
// 1 and the closed question leave the process running but keep the stored choice.
INSTANTIATE_TEST_SUITE_P(Choices, AppDelegatePanelStyleMenu,
                         ::testing::Values(PanelStyleChoice{"RestartNow", QStringLiteral("bubble"), true, 0, 1, 1},
                                           PanelStyleChoice{"Later", QStringLiteral("bubble"), true, 1, 0, 0},
                                           PanelStyleChoice{"ClosedWithoutAnswer", QStringLiteral("bubble"), true, -1, 0, 0},
                                           PanelStyleChoice{"TheRunningStyle", QStringLiteral("notch"), false, 0, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppDelegateTest, TheStatusMenuTicksTheStyleChosenElsewhereWhenItOpens)
{
    AppDelegate &app = launched();
    app::StatusMenuBuilder &menu = *app.statusMenu();
    // Chosen on the settings page, through the same panel-style settings.
    ASSERT_NE(app.statusItemAssembly().panelStyleSettings(), nullptr);
    app.statusItemAssembly().panelStyleSettings()->select(hub::PanelStyle::Bubble);
    // The signal that a menu sends just before it opens. The ticks are brought up to date at that
    // point, so the case sends it in place of a person opening the tray menu.
    Q_EMIT menu.menu()->aboutToShow();
    for (QAction *item : menu.panelStyleItems())
        EXPECT_EQ(item->isChecked(), item->data().toString() == QLatin1String("bubble")) << item->text().toStdString();
}

TEST_F(AppDelegateTest, ARelaunchThatCannotStartSaysSo)
{
    AppDelegate &app = launched();
    relaunchFails = true;
    for (QAction *item : app.statusMenu()->panelStyleItems()) {
        if (item->data().toString() == QLatin1String("bubble"))
            item->trigger();
    }
    ASSERT_TRUE(pendingAnswer);
    // Presses the first button, on which the relaunch fails. The failure is told as a second
    // question with OK as its only button, so the list grows to two and the application does not
    // quit.
    pendingAnswer(0);
    EXPECT_EQ(quits, 0);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions.last(), QStringLiteral("Couldn't restart. Quit Ondrel and open it again. [OK]"));
}

TEST_F(AppDelegateTest, AFlashOnAHiddenSurfaceShowsNothing)
{
    AppDelegate &app = launched();
    // The surface object still exists after teardown, which is why the case can ask it for its
    // glance. It is hidden, though, and a flash from a late callback must neither appear nor do
    // harm.
    app.applicationWillTerminate(); // dismisses the anchor: the surface hides
    app.flashWithText(QStringLiteral("lost"), 4);
    EXPECT_NE(glanceOf(app.hubSurfaces().primarySurface()), QStringLiteral("lost"));
}

TEST_F(AppDelegateTest, OneSurfaceUnlessEveryDisplayIsAsked)
{
    AppDelegate &app = launched();
    EXPECT_EQ(app.hubSurfaces().primaryScreenID(), id(1));
    // Two displays are connected, yet there is one surface, on the main display, and no peer. The
    // setting changed next is what brings the second.
    EXPECT_TRUE(app.hubSurfaces().peerScreenIDs().isEmpty());

    app.screenSelectionSettings().setAllScreens(true);
    EXPECT_EQ(app.hubSurfaces().peerScreenIDs(), QList<int>{id(2)});
    ASSERT_NE(app.hubSurfaces().peerSurface(id(2)), nullptr);
    EXPECT_EQ(app.hubSurfaces().peerSurface(id(2))->presentationState(), HubPresentationState::Compact); // it shows the anchor
    EXPECT_DOUBLE_EQ(app.hubSurfaces().peerSurface(id(2))->compactBounds().midX(), 1512 + 756); // on its own display

    // Switching back removes the peers and with them their surfaces, so a pointer taken from
    // peerSurface() before this line must not be used after it.
    app.screenSelectionSettings().setAllScreens(false);
    EXPECT_TRUE(app.hubSurfaces().peerScreenIDs().isEmpty());
}

TEST_F(AppDelegateTest, APromotedPeerTakesTheGlanceAndTheDemotedOneShowsNone)
{
    AppDelegate &app = launched();
    hub::NotchSurface *first = app.hubSurfaces().primarySurface();
    app.screenSelectionSettings().setAllScreens(true);
    app.glanceState().recordingLine = QStringLiteral("⏺ Recording…");
    app.applyGlance();
    hub::NotchSurface *peer = app.hubSurfaces().peerSurface(id(2));
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(glanceOf(peer), std::nullopt);

    // The promotion depends on where the pointer is, so the fake pointer is moved before the
    // click. Without this line the click would come from display 2 while the pointer still rested
    // on display 1.
    screens.setScreenUnderPointer(screen(2)); // where the person clicks
    peer->onClick();
    EXPECT_EQ(app.hubSurfaces().primaryScreenID(), id(2));
    EXPECT_EQ(app.hubSurfaces().primarySurface(), peer);
    // The two surfaces change places and are not rebuilt: the pointers taken earlier are still
    // good and turn up under the other role. The glance has to move along, since it is shown on
    // the primary surface alone.
    EXPECT_EQ(app.hubSurfaces().peerSurface(id(1)), first);
    EXPECT_EQ(glanceOf(first), std::nullopt);
    EXPECT_EQ(glanceOf(peer), QStringLiteral("⏺ Recording…"));
}

TEST_F(AppDelegateTest, APrimaryWhoseDisplayLeavesHandsOverToAPeer)
{
    AppDelegate &app = launched();
    app.screenSelectionSettings().setAllScreens(true);
    hub::NotchSurface *peer = app.hubSurfaces().peerSurface(id(2));

    // Display 1 is unplugged. Its surface goes, and the peer on display 2 becomes the primary one,
    // the same object as before, so what it shows is not lost.
    screens.setScreens({screen(2)}, screen(2));
    EXPECT_EQ(app.hubSurfaces().primaryScreenID(), id(2));
    EXPECT_EQ(app.hubSurfaces().primarySurface(), peer);
    EXPECT_TRUE(app.hubSurfaces().peerScreenIDs().isEmpty());

    // With no display left there is neither a surface nor a display identifier. Both getters have
    // to say so with null and no value, and callers such as the flash below must accept that.
    screens.setScreens({});
    EXPECT_EQ(app.hubSurfaces().primarySurface(), nullptr);
    EXPECT_EQ(app.hubSurfaces().primaryScreenID(), std::nullopt);
    app.flashWithText(QStringLiteral("nowhere"), 4); // nothing to show it on, nothing fails
}

TEST_F(AppDelegateTest, AnotherDisplayChosenLeavesOneSurfaceOnScreenAndTheClipboardRowsMoveToIt)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    hub::NotchSurface *first = app.hubSurfaces().primarySurface();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->window(), nullptr);
    // The flag is shared with the fake window and outlives it. The window itself is destroyed in
    // the course of the case, so asking it through `first` later would read freed memory.
    const std::shared_ptr<bool> firstWindowGone = static_cast<platform::FakePanelWindow *>(first->window())->destroyedFlag();
    ASSERT_NE(clipboardDatabase, nullptr);
    // A second store over the delegate's database. The deleter does nothing because the delegate
    // owns the database; an ordinary shared_ptr would free it a second time. The store has to go
    // before the delegate does.
    clipboard::ClipboardHistoryStore store(std::shared_ptr<clipboard::ClipboardDatabase>(clipboardDatabase, [](auto *) {}));
    store.insert(clipboard::ClipboardItem::text(QStringLiteral("copied before")), std::nullopt);

    // Settings ▸ General: the hub on Display 2.
    const hub::ScreenPickerPlan plan = hub::ScreenPickerPlan::make(
        app.screenSelectionSettings().rememberedScreen(), hub::ScreenIdentification::connectedScreens(screens));
    // The picker's entry is found by a part of its title, since the title may hold more than the
    // display's name. Its target is then stored just as the settings page would store it.
    const auto second = std::find_if(plan.items.begin(), plan.items.end(), [](const hub::ScreenPickerPlan::Item &item) {
        return item.title.contains(QStringLiteral("Display 2"));
    });
    ASSERT_NE(second, plan.items.end());
    app.screenSelectionSettings().setRememberedScreen(second->target);

    EXPECT_EQ(app.hubSurfaces().primaryScreenID(), id(2));
    queue.runPending(); // the page that made the choice has returned
    EXPECT_TRUE(*firstWindowGone) << "the surface of the display left is off the screen";
    hub::NotchSurface *now = app.hubSurfaces().primarySurface();
    ASSERT_NE(now, nullptr);
    const auto shows = [](const hub::MountableHubSurface &surface, const QString &text) {
        const QList<core::HubContent> contents = surface.contents();
        return std::any_of(contents.begin(), contents.end(),
                           [&text](const core::HubContent &content) { return content.previewText == text; });
    };
    // The rows are read on the clipboard's store worker; their answer comes through the main queue.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!shows(*now, QStringLiteral("copied before")) && std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
        queue.runPending();
    }
    EXPECT_TRUE(shows(*now, QStringLiteral("copied before"))) << "the clipboard rows reach the new primary surface";

    // Every display: one surface on each.
    app.screenSelectionSettings().setAllScreens(true);
    // A set of centres folds two surfaces on one display into a single value. The two values prove
    // one surface per display, and the count below rules out a further one standing on top of
    // another.
    std::set<double> centres;
    for (hub::MountableHubSurface *surface : app.hubSurfaces().surfaces())
        centres.insert(surface->compactBounds().midX());
    EXPECT_EQ(centres, (std::set<double>{756, 1512 + 756}));
    EXPECT_EQ(app.hubSurfaces().surfaces().size(), 2u);
}

TEST_F(AppDelegateTest, AClickInsideTheHoverDelayLeavesThePanelOpen)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    hub::NotchSurface *surface = app.hubSurfaces().primarySurface();
    ASSERT_NE(surface, nullptr);
    surface->openSettings().setOpenMode(hub::HubOpenMode::Hover);

    surface->hoverChanged(true);
    // Still within the hover delay, so the opening by hover is pending when the button goes down.
    // The click opens the panel at once, and the pending opening must not then act as a toggle.
    queue.advance(0.1);
    localEvents.sendMouseDown(surface->window()->windowId());
    EXPECT_TRUE(app.panelIsOpen());
    queue.advance(1);
    EXPECT_TRUE(app.panelIsOpen()) << "the hover delay running out does not close it";

    // Closed while the pointer rests on the notch: it stays closed.
    app.dismissHubPanel();
    // The hover never ended, since no hoverChanged(false) was sent. A panel that watched only the
    // pointer's position would open again here.
    queue.advance(1);
    EXPECT_FALSE(app.panelIsOpen());
}

TEST_F(AppDelegateTest, TheStatusMenuOpensFromTheNotchToo)
{
    AppDelegate &app = launched();
    ASSERT_TRUE(app.hubSurfaces().primarySurface()->onContextMenu);
    QWidget notch;
    app.hubSurfaces().primarySurface()->onContextMenu(700, 10, &notch);
    ASSERT_EQ(poppedUp.size(), 1);
    // The same menu object as the tray's and not a copy. Whatever is changed in the one menu, such
    // as ticks and hidden items, therefore shows in both places.
    EXPECT_EQ(poppedUp.first(), app.statusMenu()->menu());
    EXPECT_EQ(poppedUpFor.first(), &notch) << "the menu takes the look of the window it was asked for";
}

TEST_F(AppDelegateTest, TheMediaModuleSwitchStopsAndStartsTheNowPlayingReaders)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    withMedia = true;
    AppDelegate &app = launched();
    const auto starts = [this] { return mediaStream.calls.count(QStringLiteral("start")); };
    const auto stops = [this] { return mediaStream.calls.count(QStringLiteral("stop")); };
    EXPECT_EQ(starts(), 1);
    // Remembers the stops that the launch may have caused by itself. Later checks add to this
    // number, so the case does not depend on whether starting a reader involves a stop first.
    const qsizetype stopsAtLaunch = stops();

    app.moduleAvailability().setEnabled(hub::HubModule::Media, false);
    EXPECT_EQ(stops(), stopsAtLaunch + 1);
    // Another module's switch and a panel build leave it stopped.
    app.moduleAvailability().setEnabled(hub::HubModule::Shelf, false);
    // Builds the panel while media is off. Opening the hub is a moment at which features might be
    // refreshed, and the reader must not be started by it.
    app.presentHubPanel();
    queue.advance(1);
    EXPECT_EQ(starts(), 1);
    EXPECT_EQ(stops(), stopsAtLaunch + 1);

    app.moduleAvailability().setEnabled(hub::HubModule::Media, true);
    EXPECT_EQ(starts(), 2);
    app.moduleAvailability().setEnabled(hub::HubModule::Shelf, true);
    EXPECT_EQ(starts(), 2) << "a module that stays on is not started again";
}

TEST_F(AppDelegateTest, ANewTrackIsTheGlanceForThreeSeconds)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    withMedia = true;
    AppDelegate &app = launched();
    // The feature installs this callback when it starts the reader. The case then calls it with
    // one JSON line, as the reader would for a new track.
    ASSERT_TRUE(mediaStream.onLine);
    mediaStream.onLine(QStringLiteral(R"({"title":"Blue in Green","playing":true,"duration":300,"elapsedTime":1})"));
    queue.runPending();
    const std::optional<QString> shown = glanceOf(app.hubSurfaces().primarySurface());
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(shown->contains(QStringLiteral("Blue in Green"))) << shown->toStdString();
    // 2.9 s in, the line must be unchanged; 0.2 s later, at 3.1 s, it must be gone. The text is
    // compared with what was first shown, so a line that changed in between would also fail.
    queue.advance(2.9);
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), shown);
    queue.advance(0.2);
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), std::nullopt);
}

TEST_F(AppDelegateTest, AMediaModuleSwitchedOffAtLaunchStartsNoReader)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    withMedia = true;
    defaults.setValue(hub::ModuleAvailabilityStore::key, QStringList{QStringLiteral("media")});
    AppDelegate &app = launched();
    EXPECT_EQ(mediaStream.calls.count(QStringLiteral("start")), 0);
    // Switching on in the middle of the run has to do what the launch left out. The count goes
    // from 0 to 1, so the reader was not prepared and merely paused at launch.
    app.moduleAvailability().setEnabled(hub::HubModule::Media, true);
    EXPECT_EQ(mediaStream.calls.count(QStringLiteral("start")), 1);
}

TEST_F(AppDelegateTest, FilesDroppedOnTheNotchGoOnTheShelfAndOpenItsTab)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    hub::NotchSurface *surface = app.hubSurfaces().primarySurface();
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(surface->onSpringLoadDrop);
    // One inner list per dropped item, each made of pairs of MIME type and data. Two files
    // therefore arrive as two items, though a drop could also put several addresses into one.
    surface->onSpringLoadDrop({{{QStringLiteral("text/uri-list"), QByteArray("file:///tmp/one.txt")}},
                               {{QStringLiteral("text/uri-list"), QByteArray("file:///tmp/two.txt")}}});
    queue.advance(1);
    EXPECT_TRUE(app.panelIsOpen());
    EXPECT_EQ(app.hubPanelModel().selectedTab(), hub::HubTab::Shelf);

    // Closed, then opened by a click with nothing new on the shelf: the last tab chosen.
    app.hubPanelModel().selectTab(hub::HubTab::Clipboard);
    app.dismissHubPanel();
    // The visit to the shelf above used up its claim on the next opening. With nothing added
    // since, a click leads to the tab chosen last, which is the clipboard.
    surface->onClick();
    queue.advance(1);
    EXPECT_EQ(app.hubPanelModel().selectedTab(), hub::HubTab::Clipboard);

    // With the Shelf module off a drop still lands but the tab is not forced.
    app.dismissHubPanel();
    app.moduleAvailability().setEnabled(hub::HubModule::Shelf, false);
    // Plain text this time, so the drop is not a file. The panel still opens, which shows that the
    // drop was taken in, while the tab must not be one whose module is off.
    surface->onSpringLoadDrop({{{QStringLiteral("text/plain"), QByteArray("note")}}});
    queue.advance(1);
    EXPECT_TRUE(app.panelIsOpen());
    EXPECT_NE(app.hubPanelModel().selectedTab(), hub::HubTab::Shelf);
}

TEST_F(AppDelegateTest, AClickOnTheNotchExpandsTheHubPanel)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    hub::NotchSurface *surface = app.hubSurfaces().primarySurface();
    ASSERT_NE(surface, nullptr);
    // The feature sets this function when it gives the surface its content. It is checked first
    // because calling an unset one would throw and hide the real reason.
    ASSERT_TRUE(surface->onClick);
    surface->onClick();
    queue.advance(1);
    EXPECT_TRUE(app.panelIsOpen());
    EXPECT_EQ(surface->presentationState(), HubPresentationState::Expanded);
    ASSERT_NE(surface->hostingView(), nullptr);
    auto *panel = qobject_cast<hub::HubTabPanel *>(surface->hostingView()->expandedContent());
    ASSERT_NE(panel, nullptr);
    // Only the overview, focus, notes, dictation, the clipboard, media, audio,
    // the shelf, the keyboard, the previews and the permissions exist in this
    // build: no tab of a feature that is not there; the gear leads to the
    // settings page.
    EXPECT_EQ(panel->strip()->tabs(),
              (std::vector<hub::HubTab>{hub::HubTab::Overview, hub::HubTab::Focus, hub::HubTab::Notes, hub::HubTab::Dictation,
                                        hub::HubTab::Clipboard, hub::HubTab::Media, hub::HubTab::Audio,
                                        hub::HubTab::Shelf, hub::HubTab::Keyboard, hub::HubTab::Previews,
                                        hub::HubTab::Permissions}));
    ASSERT_NE(panel->strip()->gearButton(), nullptr);
    EXPECT_NE(qobject_cast<hub::OverviewTab *>(panel->page()), nullptr);
    // The gear replaces the page inside the same panel. `panel` stays valid, so its page can be
    // read again right after the click without opening anything anew.
    panel->strip()->gearButton()->click();
    EXPECT_NE(qobject_cast<settings::SettingsPanelView *>(panel->page()), nullptr);

    panel->strip()->closeButton()->click();
    queue.advance(1);
    EXPECT_FALSE(app.panelIsOpen());

    // A surface made later, on a further display, gets the same panel.
    app.screenSelectionSettings().setAllScreens(true);
    ASSERT_NE(app.hubSurfaces().peerSurface(id(2)), nullptr);
    // The second display's surface came into being long after the launch. It must already have the
    // provider, because it builds its panel from that when it is opened for the first time.
    EXPECT_TRUE(app.hubSurfaces().peerSurface(id(2))->expandedContentProvider());
}

TEST_F(AppDelegateTest, WithoutANotchTheBubbleIsTheHubAndItsPanelIsTheHubPanel)
{
    // No housing height is given, unlike in screen(), so the display has no notch and the
    // application chooses the bubble. The identifier is that of display 1, so id(1) still refers
    // to it.
    platform::ScreenInfo flat = platform::FakeScreenService::makeScreen(0x80000000u | 1,
                                                                        {{0, 0}, {1512, 982}});
    flat.isPrimary = true;
    screens.setScreens({flat}, flat);
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    EXPECT_EQ(app.activeSurfaceKind(), core::HubSurfaceID::FloatingIsland);
    hub::BubbleSurface *bubble = app.hubSurfaces().primaryBubble();
    ASSERT_NE(bubble, nullptr);
    // This getter answers for notch surfaces only, so it is null although the hub has a surface.
    // Code that has to work with both kinds cannot rely on it alone.
    EXPECT_EQ(app.hubSurfaces().primarySurface(), nullptr);
    EXPECT_EQ(bubble->presentationState(), HubPresentationState::Compact);
    EXPECT_EQ(bubble->form(), hub::BubbleForm::EdgeNotch) << "the stored default form";
    // The swipe opens only the notch: no switch for it, and nothing else is experimental yet.
    EXPECT_EQ(app.settingsPage().currentView().experimental.swipeGestureSettings, nullptr);

    ASSERT_TRUE(bubble->onClick);
    bubble->onClick();
    queue.advance(1);
    EXPECT_TRUE(app.panelIsOpen());
    ASSERT_NE(bubble->sideNotchView(), nullptr);
    EXPECT_NE(qobject_cast<hub::HubTabPanel *>(bubble->sideNotchView()->panelContent()), nullptr);
    app.dismissHubPanel();
    EXPECT_FALSE(app.panelIsOpen());

    // A drop stores the anchor for every bubble.
    ASSERT_TRUE(bubble->onAnchorDrop);
    // Left edge, a fifth of the way along it. The drop is expected in two places: in the stored
    // settings, from which further bubbles read it, and on the bubble that is already there.
    bubble->onAnchorDrop(hub::BubbleAnchor{hub::BubbleEdge::Left, 0.2});
    EXPECT_EQ(defaults.stringValue(hub::BubbleAnchorSettings::edgeKey), QStringLiteral("left"));
    EXPECT_EQ(bubble->anchor(), (hub::BubbleAnchor{hub::BubbleEdge::Left, 0.2}));

    // Choosing the notch in the settings takes a relaunch.
    ASSERT_NE(app.statusItemAssembly().panelStyleSettings(), nullptr);
    app.statusItemAssembly().panelStyleSettings()->select(hub::PanelStyle::Notch);
    // The kind of surface is settled at launch, so the choice alone changes nothing visible. What
    // tells the page to offer a restart is this flag, and restartNow() then goes through the same
    // relaunch and quit as the tray's question.
    EXPECT_TRUE(app.statusItemAssembly().panelStyleSettings()->needsRestart());
    app.statusItemAssembly().panelStyleSettings()->restartNow();
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(AppDelegateTest, TheBubbleStripReadsEveryCellFromOneSnapshotOfDictationTheTimerAndTheTrack)
{
    platform::ScreenInfo flat = platform::FakeScreenService::makeScreen(0x80000000u | 1, {{0, 0}, {1512, 982}});
    flat.isPrimary = true;
    screens.setScreens({flat}, flat);
    arguments.append(QStringLiteral("--gate-no-banner"));
    withMicrophone = true;
    AppDelegate &app = launched();
    hub::BubbleSurface *bubble = app.hubSurfaces().primaryBubble();
    ASSERT_NE(bubble, nullptr);
    // A reference into the bubble, so it is good as long as the bubble is. It holds functions and
    // not values: every call takes a new reading, which the rest of the case relies on.
    const hub::StripSource &source = bubble->stripSource;
    ASSERT_TRUE(source.readings && source.running);
    // Reduces the readings to the visible caption and the spoken text. They come in the order of
    // the modules, so the comparison also fixes the order of the cells.
    const auto captionsAndSpoken = [&source] {
        std::vector<std::pair<QString, QString>> result;
        for (const auto &[module, reading] : source.readings())
            result.emplace_back(reading.caption, reading.spoken);
        return result;
    };
    using Texts = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(captionsAndSpoken(), (Texts{{"Voice", "Dictation"},
                                          {"25:00", "Focus, a session of 25 minutes"},
                                          {"Media", "Media, nothing is playing"},
                                          {"Clips", "Clipboard"},
                                          {"System", "System"}}));
    EXPECT_TRUE(source.running().empty());

    // A recording shows on the dictation cell, which "Active now" then shows alone.
    stt::SpeechController *speech = app.assembly<DictationShellAssembly>()->dictation()->controller();
    ASSERT_NE(speech, nullptr);
    // The status is set by hand and no sound is recorded. That is enough to show that the cells
    // follow the controller's status and not some event of the recording.
    speech->status.set(stt::STTStatus::Recording);
    EXPECT_EQ(source.readings().at(hub::StripModule::Dictation),
              (hub::StripReading{1, "REC", hub::StripTint::Danger, "Dictation, recording"}));
    EXPECT_EQ(source.running(), std::set<hub::StripModule>{hub::StripModule::Dictation});
    // The set of running modules feeds the composer. In the mode that shows active modules it must
    // yield a single cell, although five modules have readings.
    EXPECT_EQ(hub::StripComposer::cells(hub::StripMode::ActiveNow, {}, source.running(), source.isAvailable),
              (std::vector<hub::StripCell>{{hub::StripModule::Dictation, true}}));

    // The running timer joins it in the same snapshot.
    calendar::PomodoroController *timer = app.assembly<FocusTimerAssembly>()->controller();
    ASSERT_NE(timer, nullptr);
    timer->start();
    EXPECT_EQ(source.running(), (std::set<hub::StripModule>{hub::StripModule::Dictation, hub::StripModule::Focus}));
    EXPECT_EQ(source.readings().at(hub::StripModule::Focus).tint, hub::StripTint::Accent);
    // Puts the status back before the delegate ends. Teardown would otherwise meet a controller
    // that claims to record without any recording behind it.
    speech->status.set(stt::STTStatus::Idle);
}

TEST_F(AppDelegateTest, ForcingTheBubbleGivesItEvenOnANotchedDisplay)
{
    // Written before the delegate is built, because the choice between notch and bubble is made
    // during the launch. Both displays have a notch here, so a bubble can only come from this
    // preference.
    hub::HubSurfacePreferenceSettings(defaults).setPreference(hub::HubSurfacePreference::ForceBubble);
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    EXPECT_NE(app.hubSurfaces().primaryBubble(), nullptr);
    // A further display gets a bubble too.
    app.screenSelectionSettings().setAllScreens(true);
    // The general getter returns a common surface type, so the cast tells which kind it is. It
    // gives null for a notch as well as for an absent surface, and either would fail the case.
    EXPECT_NE(dynamic_cast<hub::BubbleSurface *>(app.hubSurfaces().peerHubSurface(id(2))), nullptr);
}

TEST_F(AppDelegateTest, TheClipboardShortcutOpensThePanelOnTheClipboardTab)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    ASSERT_NE(app.assembly<ClipboardAssembly>()->panel(), nullptr);
    const auto entries = app.shortcutCatalog().entries();
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [](const core::ShortcutEntry &e) { return e.id == QStringLiteral("clipboard.open"); });
    ASSERT_NE(entry, entries.end());
    EXPECT_EQ(entry->keys, QStringLiteral("Shift+Super+V"));

    // While a shortcut recorder listens, the chord is being recorded, not used.
    ASSERT_NE(app.settingsFeature(), nullptr);
    // began() and ended() form a pair. While the recorder listens, the pressed chord is input for
    // it, and the shortcut must not act; leaving out ended() would silence the shortcut for the
    // rest of the case.
    app.settingsFeature()->recording.began();
    app.assembly<ClipboardAssembly>()->shortcutTriggered();
    queue.advance(1);
    EXPECT_FALSE(app.panelIsOpen());
    app.settingsFeature()->recording.ended();

    // Open on the overview first: the shortcut switches the tab without closing.
    app.hubSurfaces().primarySurface()->onClick();
    queue.advance(1);
    ASSERT_TRUE(app.panelIsOpen());
    // The panel is open, on another tab. A plain toggle would close it, so this separates opening
    // on a given tab from toggling.
    app.assembly<ClipboardAssembly>()->shortcutTriggered();
    queue.advance(1);
    EXPECT_TRUE(app.panelIsOpen());
    EXPECT_EQ(app.hubPanelModel().selectedTab(), hub::HubTab::Clipboard);
    auto *panel = qobject_cast<hub::HubTabPanel *>(app.hubSurfaces().primarySurface()->hostingView()->expandedContent());
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(qobject_cast<clipboard::ClipboardPanelView *>(panel->page()), nullptr);
}

TEST_F(AppDelegateTest, WithoutAClipboardDatabaseTheClipboardTabSaysItDidNotStart)
{
    clipboardFails = true;
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    EXPECT_EQ(app.assembly<ClipboardAssembly>()->panel(), nullptr);
    // The shortcut's handler has to work without a clipboard panel. It still opens the tab, whose
    // page then explains the failure, so the key press does not go unanswered.
    app.assembly<ClipboardAssembly>()->shortcutTriggered();
    queue.advance(1);
    auto *panel = qobject_cast<hub::HubTabPanel *>(app.hubSurfaces().primarySurface()->hostingView()->expandedContent());
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(qobject_cast<hub::HubUnavailableView *>(panel->page()), nullptr);
}

TEST_F(AppDelegateTest, TheNotesShortcutOpensTheNotesTabAndQuittingWritesTheDraft)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    ASSERT_NE(app.assembly<NotesAssembly>(), nullptr);
    ASSERT_NE(app.assembly<NotesAssembly>()->store(), nullptr);
    const auto entries = app.shortcutCatalog().entries();
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [](const core::ShortcutEntry &e) { return e.id == QStringLiteral("notes.open"); });
    ASSERT_NE(entry, entries.end());
    EXPECT_EQ(entry->keys, QStringLiteral("Alt+Super+N"));

    app.assembly<NotesAssembly>()->shortcutTriggered();
    queue.advance(1);
    EXPECT_TRUE(app.panelIsOpen());
    auto *panel = qobject_cast<hub::HubTabPanel *>(app.hubSurfaces().primarySurface()->hostingView()->expandedContent());
    ASSERT_NE(panel, nullptr);
    auto *tab = qobject_cast<notes::NotesEntryView *>(panel->page());
    ASSERT_NE(tab, nullptr);
    // The keys go to the real editor widget. The queue is not advanced afterwards, so no delayed
    // saving gets its turn and the text can reach the store only through the teardown.
    QTest::keyClicks(tab->editor(), QStringLiteral("typed before quitting"));
    app.applicationWillTerminate();
    // The store can still be asked after teardown, as the assembly keeps it until the delegate
    // itself ends. One row, not two: the draft is written once, although both the step and the
    // closing view could do it.
    ASSERT_EQ(app.assembly<NotesAssembly>()->store()->queryAll().size(), 1u);
    EXPECT_EQ(app.assembly<NotesAssembly>()->store()->queryAll().front().text, QStringLiteral("typed before quitting"));
}

// On a display without a notch the bubble lets go of a closed panel's window
// on the queue's next turn, which never comes once the event loop has
// stopped: the quit lets go of it at once, so the note view's last write
// reaches a store that still exists.
TEST_F(AppDelegateTest, QuittingWithTheNotesTabOpenInTheBubbleEndsItsViewBeforeAnyFeatureStops)
{
    platform::ScreenInfo flat = platform::FakeScreenService::makeScreen(0x80000000u | 1, {{0, 0}, {1512, 982}});
    flat.isPrimary = true;
    screens.setScreens({flat}, flat);
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    hub::BubbleSurface *bubble = app.hubSurfaces().primaryBubble();
    ASSERT_NE(bubble, nullptr);
    app.assembly<NotesAssembly>()->shortcutTriggered();
    queue.advance(1);
    ASSERT_NE(bubble->sideNotchView(), nullptr);
    auto *panel = qobject_cast<hub::HubTabPanel *>(bubble->sideNotchView()->panelContent());
    ASSERT_NE(panel, nullptr);
    // A QPointer turns null when its widget is destroyed, and that is what the case has to
    // observe. A plain pointer would keep its old value and could not be asked.
    QPointer<notes::NotesEntryView> tab = qobject_cast<notes::NotesEntryView *>(panel->page());
    ASSERT_NE(tab, nullptr);
    QTest::keyClicks(tab->editor(), QStringLiteral("typed in the bubble"));

    app.applicationWillTerminate();
    EXPECT_TRUE(tab.isNull()) << "the note view outlived the teardown";
    EXPECT_EQ(bubble->window(), nullptr);
    ASSERT_EQ(app.assembly<NotesAssembly>()->store()->queryAll().size(), 1u);
    EXPECT_EQ(app.assembly<NotesAssembly>()->store()->queryAll().front().text, QStringLiteral("typed in the bubble"));
    // A click after the close opens nothing.
    bubble->onClick();
    queue.runPending();
    EXPECT_EQ(bubble->presentationState(), HubPresentationState::Hidden);
    EXPECT_EQ(bubble->window(), nullptr) << "a closed surface builds no window";
}

// notes.db damaged in its schema page: no store and no shortcut, and the
// Notes tab names the damage and what to do (a restart cannot mend it);
// once a sound file is in its place the tab becomes the Notes tab by itself.
TEST_F(AppDelegateTest, ADamagedNotesDbIsNamedOnTheTabAndASoundOneOpensWithoutARestart)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(notes::NotesDatabase::fileName());
    // Creates the file with its schema and closes it again at once. The handle has to be gone
    // before the file is read and changed behind the database's back.
    notes::NotesDatabase::open(folder.path()).reset();
    // The sound bytes are kept for the repair later on. A file that cannot be opened gives an
    // empty array, which the size check right after it turns into a failure.
    const QByteArray sound = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_GT(sound.size(), 4096);
    {
        // The schema lives on the first page, after the 100-byte file header.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Bytes 100 to 1123 are overwritten and the header before them stays as it is. SQLite thus
        // still recognises its own file and meets the damage when it reads the schema, which is
        // what leads to the message about damage.
        ASSERT_TRUE(file.seek(100));
        file.write(QByteArray(1024, '\x5A'));
    }
    notesFolder = folder.path();
    // Opens the real file at every try, in place of the in-memory database. The lambda refers to
    // the local folder, so it must not be called after the case has ended.
    openNotes = [&folder] { return notes::NotesDatabase::open(folder.path()); };
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    EXPECT_TRUE(log.sink().contains(platform::LogLevel::Error, QStringLiteral("notes subsystem init failed: ")));
    EXPECT_EQ(app.assembly<NotesAssembly>()->store(), nullptr);
    for (const core::ShortcutEntry &entry : app.shortcutCatalog().entries())
        EXPECT_NE(entry.id, QStringLiteral("notes.open"));
    app.showTab(hub::HubTab::Notes);
    queue.advance(0.1);
    auto *panel = qobject_cast<hub::HubTabPanel *>(app.hubSurfaces().primarySurface()->hostingView()->expandedContent());
    ASSERT_NE(panel, nullptr);
    // The tab shows the page for a failed opening in place of the notes. The case keeps this
    // pointer and later finds the notes inside the same page, so an open panel need not be built
    // anew.
    auto *page = qobject_cast<NotesOpeningPage *>(panel->page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->titleShown(), QStringLiteral("Notes cannot be opened: the notes database is damaged."));
    EXPECT_TRUE(page->detailShown().contains(QStringLiteral("A restart does not mend it"))) << page->detailShown().toStdString();
    EXPECT_TRUE(page->detailShown().contains(path)) << page->detailShown().toStdString();
    EXPECT_FALSE(page->detailShown().contains(QStringLiteral("Quitting and reopening")));

    // The person puts a sound copy back: the next try opens it.
    {
        QFile file(path);
        // Truncating matters: the database must be exactly the saved bytes, with nothing of the
        // damaged file left after them.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(sound);
    }
    // The longest pause between two tries, so at least one try falls into this step whatever the
    // pause has grown to. A shorter step could end just before it.
    queue.advance(NotesAssembly::maxRetrySeconds);
    ASSERT_NE(app.assembly<NotesAssembly>()->store(), nullptr);
    EXPECT_NE(qobject_cast<notes::NotesEntryView *>(page->tab()), nullptr);
    const auto entries = app.shortcutCatalog().entries();
    EXPECT_NE(std::find_if(entries.begin(), entries.end(),
                           [](const core::ShortcutEntry &e) { return e.id == QStringLiteral("notes.open"); }),
              entries.end());
}

// notes.db held by another program at launch: the tab says so, the opening is
// tried again every second, and Notes open once it is let go.
TEST_F(AppDelegateTest, ANotesDbHeldAtLaunchIsTriedAgainUntilItOpens)
{
    int tries = 0;
    openNotes = [&tries]() -> std::unique_ptr<notes::NotesDatabase> {
        // The first two tries fail and the third opens. The launch makes the first one and each of
        // the two steps below makes one more, which gives the total of 3 that the case ends with.
        if (++tries < 3)
            throw platform::DatabaseError(SQLITE_BUSY, SQLITE_BUSY, QStringLiteral("database is locked"));
        return notes::NotesDatabase::inMemoryForTesting();
    };
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    EXPECT_EQ(app.assembly<NotesAssembly>()->store(), nullptr);
    ASSERT_TRUE(app.assembly<NotesAssembly>()->opening().has_value());
    EXPECT_EQ(app.assembly<NotesAssembly>()->opening()->detail,
              QStringLiteral("Another program is using the notes database. Notes open as soon as it lets go."));
    // One pause brings one try, which is the second and still fails. Checking the store in between
    // shows that the opening comes with the third try and not earlier.
    queue.advance(NotesAssembly::busyRetrySeconds);
    EXPECT_EQ(app.assembly<NotesAssembly>()->store(), nullptr);
    queue.advance(NotesAssembly::busyRetrySeconds);
    EXPECT_NE(app.assembly<NotesAssembly>()->store(), nullptr);
    // The note about the opening has to go once the store is there. If it stayed, the tab would
    // have both notes and a message saying that they cannot be opened.
    EXPECT_FALSE(app.assembly<NotesAssembly>()->opening().has_value());
    EXPECT_EQ(tries, 3);
}

TEST_F(AppDelegateTest, TheSettingsItemOpensTheSettingsPageOnGeneral)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    AppDelegate &app = launched();
    ASSERT_NE(app.settingsFeature(), nullptr);
    // Pages of what this build has; nothing of a feature that is absent.
    EXPECT_EQ(app.settingsPage().currentView().offeredSections(),
              (std::vector<hub::SettingsSection>{hub::SettingsSection::General, hub::SettingsSection::Modules,
                                                 hub::SettingsSection::Shortcuts, hub::SettingsSection::Clipboard,
                                                 hub::SettingsSection::Dictation, hub::SettingsSection::Appearance,
                                                 hub::SettingsSection::Experimental}));
    EXPECT_NE(app.settingsPage().currentView().experimental.swipeGestureSettings, nullptr) << "the notch's swipe switch";
    // The Shortcuts page records the clipboard, notes and dictation shortcuts.
    const settings::SettingsView view = app.settingsPage().currentView();
    ASSERT_EQ(view.shortcutRecorders.size(), 3u);
    EXPECT_EQ(view.shortcutRecorders[0].id, QStringLiteral("clipboard.open"));
    EXPECT_EQ(view.shortcutRecorders[1].id, QStringLiteral("notes.open"));
    EXPECT_EQ(view.shortcutRecorders[2].id, QStringLiteral("dictation.toggle"));
    // After a pick the page asks again: the stored chord is the clipboard's, and taken for the others.
    const core::HotkeyCombination picked(QStringLiteral("K"), core::ModifierFlags::control | core::ModifierFlags::option);
    // Picks Ctrl+Alt+K for the clipboard through the recorder's own callback. `view` was taken
    // before the pick and stays as it was, so the change is looked for in a fresh list.
    view.shortcutRecorders[0].onPick(picked);
    ASSERT_TRUE(view.currentShortcutRecorders);
    const std::vector<settings::ShortcutRecorderSetup> now = view.currentShortcutRecorders();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0].current, picked);
    // The chord that the clipboard has just taken must count as taken for the notes recorder,
    // without the page being opened again. Otherwise two shortcuts could be given the same keys.
    EXPECT_TRUE(now[1].takenByOthers.contains(picked));
    QAction *item = app.statusMenu()->item(app::StatusMenuBuilder::ID::OpenSettings);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    // Another section is selected first. The General found after the click is then the item's
    // doing and not what a new model happens to start with.
    app.hubPanelModel().setSettingsSection(hub::SettingsSection::Appearance);
    item->trigger();
    queue.advance(1);
    EXPECT_TRUE(app.panelIsOpen());
    EXPECT_TRUE(app.hubPanelModel().showsShortcutsAndSettings());
    EXPECT_EQ(app.hubPanelModel().settingsSection(), hub::SettingsSection::General);
    auto *panel = qobject_cast<hub::HubTabPanel *>(app.hubSurfaces().primarySurface()->hostingView()->expandedContent());
    ASSERT_NE(panel, nullptr);
    auto *page = qobject_cast<settings::SettingsPanelView *>(panel->page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shownSection(), hub::SettingsSection::General);
}

TEST(ShellGlanceTest, ComposesFlashAndGlances)
{
    core::GlancePolicy policy{3.0, 1.5, 1.5};
    core::GlanceState state;
    state.meetingLine = QStringLiteral("Standup in 5 min");
    const app::GlanceFlash flash{QStringLiteral("Ondrel v0.23.0"), 105};

    // The flash ends at 105 and covers the meeting line at 104.9. At exactly 105 it is already
    // over, as the next check shows: its end does not belong to it. With no flash and an empty
    // state there is no text at all.
    EXPECT_EQ(app::ShellGlance::compose(flash, state, policy, 104.9), (app::ShownGlance{flash.text, false}));
    EXPECT_EQ(app::ShellGlance::compose(flash, state, policy, 105),
              (app::ShownGlance{QStringLiteral("Standup in 5 min"), true}));
    EXPECT_EQ(app::ShellGlance::compose(std::nullopt, {}, policy, 100), (app::ShownGlance{std::nullopt, false}));
}

TEST_F(AppDelegateTest, AnotherApplicationsCopyBecomesARowUntilTeardownStopsTheWatch)
{
    applications.addProcess(777, {QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")});
    AppDelegate &app = launched();
    ASSERT_NE(app.clipboardCapture(), nullptr);
    ASSERT_NE(clipboardDatabase, nullptr);
    clipboard::ClipboardHistoryStore store(std::shared_ptr<clipboard::ClipboardDatabase>(clipboardDatabase, [](auto *) {}));

    // The front application is set before the copy, and the copy names 777 as its owner. The
    // directory entry added at the start turns that number into the identifier found in the row.
    frontApp.activate(777);
    pasteboard.copy({{QStringLiteral("UTF8_STRING"), "copied elsewhere"}}, 777);
    queue.advance(1.0); // the observer's poll sees the change and starts the read
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (store.count() == 0 && std::chrono::steady_clock::now() < deadline) {
        queue.runPending(); // the read's result comes back from the read queue
        std::this_thread::yield();
    }
    const auto rows = store.queryLast(10);
    // Exactly one row, checked before rows[0] is read. The assertion stops the case when the loop
    // has run out of time, so an empty result is not indexed.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].preview, QStringLiteral("copied elsewhere"));
    EXPECT_EQ(rows[0].sourceBundleID, QStringLiteral("org.gnome.TextEditor"));

    app.applicationWillTerminate();
    EXPECT_FALSE(app.clipboardCapture()->observer().isRunning());
    pasteboard.copy({{QStringLiteral("UTF8_STRING"), "after quitting"}});
    // Far longer than the one second that was enough to notice the first copy. If any polling were
    // left after teardown, it would have seen the new content by now.
    queue.advance(5.0);
    EXPECT_EQ(store.count(), 1);
}

TEST_F(AppDelegateTest, ACopyRightAfterStartCarriesTheApplicationInFrontAndItsIgnoreEntry)
{
    applications.addProcess(777, {QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")});
    frontApp.setFrontApplication(777); // reported before the clipboard listened
    AppDelegate &app = launched();
    ASSERT_NE(app.clipboardCapture(), nullptr);
    ASSERT_NE(clipboardDatabase, nullptr);
    clipboard::ClipboardHistoryStore store(std::shared_ptr<clipboard::ClipboardDatabase>(clipboardDatabase, [](auto *) {}));
    // Waits for the capture to end: with a row stored, or judged and dropped.
    const auto copy = [&](const QByteArray &text, bool stored) {
        // The count before the copy is what a stored row is measured against. For a copy that must
        // be dropped there is no row to wait for, so the loop then waits only until the read is no
        // longer in flight.
        const qsizetype before = store.count();
        pasteboard.copy({{QStringLiteral("UTF8_STRING"), text}}, 777);
        // Lets the observer's poll run, which starts the read. Entering the loop before this would
        // find no read in flight and, for a dropped copy, end at once without having tested
        // anything.
        queue.advance(1.0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((app.clipboardCapture()->captureService().isReadInFlight() || (stored && store.count() == before))
               && std::chrono::steady_clock::now() < deadline) {
            queue.runPending();
            std::this_thread::yield();
        }
    };
    EXPECT_EQ(app.clipboardCapture()->frontmost().bundleID, QStringLiteral("org.gnome.TextEditor"))
        << "what Ignore frontmost app offers";

    copy("copied at once", true);
    const auto rows = store.queryLast(10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sourceBundleID, QStringLiteral("org.gnome.TextEditor"));

    // The entry is added during the run, and the next copy already has to respect it. The text
    // comes from the same application as the first copy, so the list is the sole difference
    // between the two.
    app.clipboardCapture()->ignoreList().add(QStringLiteral("org.gnome.TextEditor"));
    copy("copied from an ignored application", false);
    EXPECT_EQ(store.count(), 1);
}

TEST_F(AppDelegateTest, TheClipboardModuleSwitchedOffStoresNoCopyAndOnAgainTheNextOne)
{
    AppDelegate &app = launched();
    ASSERT_NE(app.clipboardCapture(), nullptr);
    ASSERT_NE(clipboardDatabase, nullptr);
    clipboard::ClipboardHistoryStore store(std::shared_ptr<clipboard::ClipboardDatabase>(clipboardDatabase, [](auto *) {}));
    // Waits for at least the given number of rows. It returns without complaint when the time runs
    // out, so the caller has to check the rows itself, as it does below.
    const auto waitForRows = [&](qsizetype rows) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (store.count() < rows && std::chrono::steady_clock::now() < deadline) {
            queue.runPending();
            std::this_thread::yield();
        }
    };

    app.moduleAvailability().setEnabled(hub::HubModule::Clipboard, false);
    EXPECT_FALSE(app.clipboardCapture()->observer().isRunning());
    pasteboard.copy({{QStringLiteral("UTF8_STRING"), "copied while off"}});
    // Time enough for several polls. The store must stay empty because the observer does not run,
    // and the stopped observer is checked directly above.
    queue.advance(5.0);
    EXPECT_EQ(store.count(), 0);

    app.moduleAvailability().setEnabled(hub::HubModule::Clipboard, true);
    EXPECT_TRUE(app.clipboardCapture()->observer().isRunning());
    // The text copied while the module was off is still on the clipboard. The observer therefore
    // has to take the present content as already known when it starts again, or this old copy
    // would become a row now.
    queue.advance(5.0);
    EXPECT_EQ(store.count(), 0) << "what was copied while off is not taken when the module comes back";
    pasteboard.copy({{QStringLiteral("UTF8_STRING"), "copied once on"}});
    queue.advance(1.0);
    waitForRows(1);
    const auto rows = store.queryLast(10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].preview, QStringLiteral("copied once on"));
}

TEST_F(AppDelegateTest, TheFeedbackReportListsEveryPermissionAndTheFeaturesThatAreOn)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    QTemporaryDir dir;
    consentStorePath = dir.filePath("privacy-consent.json");
    AppDelegate &app = launched();
    ASSERT_NE(app.permissions(), nullptr);
    const auto &snapshot = app.permissions()->coordinator().snapshot();
    ASSERT_FALSE(snapshot.empty());

    core::FeedbackReport report = app.statusItemAssembly().currentFeedbackReport();
    ASSERT_EQ(report.permissions.size(), qsizetype(snapshot.size()));
    // Every kind in the snapshot is looked up in the report by its label and compared in its wire
    // name. Equal sizes alone would not reveal a field given twice with another left out.
    for (const auto &[kind, state] : snapshot) {
        const QString label = AppFeedback::permissionLabel(permissions::rawValue(kind));
        const auto field = std::find_if(report.permissions.begin(), report.permissions.end(),
                                        [&](const core::FeedbackReport::Field &f) { return f.label == label; });
        ASSERT_NE(field, report.permissions.end()) << label.toStdString();
        EXPECT_EQ(field->value, permissions::wireName(state));
    }
    EXPECT_FALSE(report.body().contains(QStringLiteral("none granted")));

    autoswitch::AutoSwitchController *autoSwitch = app.assembly<KeyboardAssembly>()->autoSwitch();
    if (autoSwitch) {
        // The report is composed again at each call, so it is asked for after each change. One
        // held from before would still list the earlier set of features.
        autoSwitch->setEnabled(true);
        EXPECT_TRUE(app.statusItemAssembly().currentFeedbackReport().features.contains(
            QStringLiteral("Keyboard auto-switch")));
        autoSwitch->setEnabled(false);
        EXPECT_FALSE(app.statusItemAssembly().currentFeedbackReport().features.contains(
            QStringLiteral("Keyboard auto-switch")));
    }
}

TEST_F(AppDelegateTest, TheSettingsPageShowsHowTheLastRunEnded)
{
    // The last exit is static state, shared by all cases of this process. The guard clears it at
    // the end, also after a failed assertion, so no later case shows a crash on its settings page.
    const auto restore = qScopeGuard([] { LaunchGuardState::lastExit.reset(); });
    AppDelegate &app = launched();
    EXPECT_EQ(app.settingsPage().currentView().lastExit, std::nullopt);
    core::LastExit crash;
    crash.at = 1765000000;
    crash.signal = QStringLiteral("SIGSEGV");
    LaunchGuardState::lastExit = crash;
    // The page's view is made anew for each request and has to pick up the value set after the
    // launch. The null reading above shows that the page invents nothing when no exit is known.
    EXPECT_EQ(app.settingsPage().currentView().lastExit, crash);
}

// The usage figure in the tray: only with the bubble, from the status-bar
// watcher, and read again when the status menu opens.
class AppDelegateLimitsTest : public AppDelegateTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        const QString pid = QString::number(::getpid());
        // Every limits file lies in the test's folder.
        for (const auto &[key, path] : {std::pair{QStringLiteral("ONDRELLimitsCodexRoot"), QStringLiteral("/codex")},
                                       std::pair{QStringLiteral("ONDRELLimitsClaudeRoot"), QStringLiteral("/claude")},
                                       std::pair{QStringLiteral("ONDRELDataDirectory"), QStringLiteral("/data")}}) {
            QDir().mkpath(folder.path() + path);
            // Each folder is stored under its key together with this process's number under the
            // key with "OwnerPID" added: ONDRELLimitsCodexRoot goes with
            // ONDRELLimitsCodexRootOwnerPID. A new folder in the list above gets both entries by
            // itself.
            defaults.setValue(key, folder.path() + path);
            defaults.setValue(key + QStringLiteral("OwnerPID"), qint64(::getpid()));
        }
        withUsageLimits = true;
        arguments.append(QStringLiteral("--gate-no-banner"));
    }

    // Replaces the whole file with one line, so the newest figure is the only one. Called again
    // within a case, it plays a program that has used more since.
    void writeRollout(int percent)
    {
        QFile file(folder.path() + QStringLiteral("/codex/rollout-a.jsonl"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Taken from the real time and not from the manual clock. The limit resets in four hours,
        // inside its window of 300 minutes, that is five hours, so the figure is current when it
        // is read.
        const qint64 resets = QDateTime::currentSecsSinceEpoch() + 4 * 3600;
        file.write(QStringLiteral(R"({"rate_limits":{"primary":{"used_percent":%1,"window_minutes":300,"resets_at":%2}}})")
                       .arg(percent)
                       .arg(resets)
                       .toUtf8()
                   + "\n");
    }

    // Gives an empty text when there is no tray item, so a case can print it in a failure message
    // without checking for null first.
    QString toolTip(AppDelegate &app) { return app.statusItemAssembly().statusItem() ? app.statusItemAssembly().statusItem()->button().trayToolTip() : QString(); }

    QTemporaryDir folder;
};

TEST_F(AppDelegateLimitsTest, TheBubbleTrayCarriesTheFigureAndFollowsTheMenu)
{
    platform::ScreenInfo flat = platform::FakeScreenService::makeScreen(0x80000000u | 1, {{0, 0}, {1512, 982}});
    flat.isPrimary = true;
    screens.setScreens({flat}, flat);
    writeRollout(85);
    AppDelegate &app = launched();
    queue.runPending(); // the files' answer comes back
    ASSERT_EQ(app.activeSurfaceKind(), core::HubSurfaceID::FloatingIsland);
    // The first line carries the short figure and the second the sentence with the program's name.
    // At least two are required before they are indexed, since a tooltip without a figure may have
    // fewer.
    const QStringList lines = toolTip(app).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2) << toolTip(app).toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("85%!"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Codex, 85% used"))) << lines[1].toStdString();

    writeRollout(90);
    ASSERT_NE(app.statusItemAssembly().statusItem()->menuBuilder().menu(), nullptr);
    // The file has changed, but nothing has read it yet. Opening the menu starts the reading, and
    // its answer comes through the queue, which is why the queue runs before the tooltip is looked
    // at again.
    Q_EMIT app.statusItemAssembly().statusItem()->menuBuilder().menu()->aboutToShow();
    queue.runPending();
    EXPECT_TRUE(toolTip(app).split(QLatin1Char('\n'))[0].endsWith(QStringLiteral("90%!"))) << toolTip(app).toStdString();
}

TEST_F(AppDelegateLimitsTest, TheNotchTrayShowsNoFigure)
{
    writeRollout(85);
    AppDelegate &app = launched();
    queue.runPending();
    ASSERT_EQ(app.activeSurfaceKind(), core::HubSurfaceID::Notch);
    // The same file and the same figure as in the bubble case. The kind of surface is the only
    // difference, so its absence here is owed to the notch.
    EXPECT_FALSE(toolTip(app).contains(QStringLiteral("85%")));
}

} // namespace

namespace {

/// Every facility present; the calendar service's probe (a listing of the
/// bus service folders) records its thread and, while held, waits until the
/// case lets it go, at most 5 s so a wait on the main thread fails the case
/// rather than hanging it.
class HeldCalendarProbe final : public permissions::CapabilityProbing
{
public:
    // Shared by the case and the probe, since the delegate owns the probe and may destroy it while
    // the case still reads the counts. All fields except the two synchronisation objects are read
    // and written under `mutex`.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        int asks = 0, asksOnMain = 0, timeouts = 0;
    };
    HeldCalendarProbe(std::shared_ptr<State> state, std::thread::id mainThread)
        : m_state(std::move(state))
        , m_main(mainThread)
    {
    }
    // Kinds other than the calendar are answered without taking the lock, so the launch's other
    // questions are neither counted nor held up. The calendar's answer is yes in the end too; what
    // the case measures is who asked and for how long.
    bool isAvailable(permissions::PermissionKind kind) const override
    {
        if (kind != permissions::PermissionKind::Calendar)
            return true;
        std::unique_lock lock(m_state->mutex);
        ++m_state->asks;
        if (std::this_thread::get_id() == m_main)
            ++m_state->asksOnMain;
        // Announces the ask before going to sleep, so the case waiting for a new one wakes up. It
        // can go on because the wait below gives up the mutex while it sleeps.
        m_state->changed.notify_all();
        if (!m_state->changed.wait_for(lock, std::chrono::seconds(5), [&] { return !m_state->held; }))
            ++m_state->timeouts;
        return true;
    }

private:
    std::shared_ptr<State> m_state;
    std::thread::id m_main;
};

/// Runs the main queue until `done` holds; false after 10 s.
template<typename F>
bool settle(platform::ManualMainQueue &queue, F done)
{
    // The condition is tried before the deadline, so one that already holds succeeds without the
    // queue being run. The limit is real time, because the answer comes from a worker thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        queue.runPending();
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST_F(AppDelegateTest, TheCalendarsMinuteReloadReadsTheGrantOffTheMainThread)
{
    QTemporaryDir dir;
    consentStorePath = dir.filePath("privacy-consent.json");
    auto probe = std::make_shared<HeldCalendarProbe::State>();
    // The thread number is taken here, on the test's own thread, and copied into the lambda.
    // Reading it inside the lambda would give whichever thread happens to build the probes.
    makeProbes = [probe, main = std::this_thread::get_id()]() -> std::unique_ptr<permissions::CapabilityProbing> {
        return std::make_unique<HeldCalendarProbe>(probe, main);
    };
    withCalendarStore = true;
    realFileReads = true;
    AppDelegate &app = launched();
    calendar::CalendarController *calendar = app.assembly<app::CalendarAssembly>()->controller();
    ASSERT_NE(calendar, nullptr);
    queue.runPending();
    EXPECT_FALSE(calendar->hasAccess()) << "nothing answered yet";

    // The person allows the calendar with the privacy tool, another program:
    // only the file changes. The minute's reload reads it, on its worker.
    ASSERT_TRUE(permissions::ConsentStore(consentStorePath)
                    .setAnswer(permissions::PermissionKind::Calendar, permissions::ConsentAnswer::Granted, clock.now()));
    int asked = 0;
    {
        // The lock is confined to this block. Holding it while the queue advances would stop the
        // worker at the mutex before it could be counted. `asked` keeps the number of asks so far,
        // so the launch's own do not pass for the new one.
        std::lock_guard lock(probe->mutex);
        probe->held = true;
        asked = probe->asks;
        probe->asksOnMain = 0;
    }
    queue.advance(60);
    {
        std::unique_lock lock(probe->mutex);
        // The wait is for an ask beyond the earlier ones, which proves that the reload reached the
        // probe. The worker is asleep in it at this point, and with no time-out counted the answer
        // is still being held back.
        ASSERT_TRUE(probe->changed.wait_for(lock, std::chrono::seconds(10), [&] { return probe->asks > asked; }));
        EXPECT_EQ(probe->asksOnMain, 0) << "the service folders were listed on the main thread";
        EXPECT_EQ(probe->timeouts, 0);
    }
    bool ran = false;
    // A piece of work posted while the listing is stuck. If the reload had blocked the main queue,
    // this would not run, and the check after it would show so.
    queue.post([&] { ran = true; });
    queue.runPending();
    EXPECT_TRUE(ran) << "the main queue runs while the listing is held";
    EXPECT_FALSE(calendar->hasAccess()) << "not before the grant is read";

    {
        std::lock_guard lock(probe->mutex);
        // Lets the probe answer. The grant then travels from the worker through the queue to the
        // controller, so the case pumps the queue until access shows and does not check straight
        // away.
        probe->held = false;
        probe->changed.notify_all();
    }
    EXPECT_TRUE(settle(queue, [&] { return calendar->hasAccess(); }));
    // Takes the lock once more for the final counts, since the worker writes them. No ask on the
    // main thread over the whole reload, and none that had to give up waiting.
    std::lock_guard lock(probe->mutex);
    EXPECT_EQ(probe->asksOnMain, 0);
    EXPECT_EQ(probe->timeouts, 0);
}

namespace {

/// Sets an environment variable for one test.
} // namespace

TEST_F(AppDelegateTest, TheLayoutShortcutIsCataloguedAndEverySwitchShowsTheLayoutAsTheGlance)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    testChannelsAllowed = true;
    // Puts the environment back when the case ends, whichever way it ends. The variable must be
    // set before the launch, where the step for the layout cycle reads it.
    ferrick::testsupport::EnvironmentGuard environment;
    environment.set("FERRICK_GATE_LAYOUT_CYCLE", "1");
    AppDelegate &app = launched();
    const auto entries = app.shortcutCatalog().entries();
    const auto entry = std::find_if(entries.begin(), entries.end(), [](const core::ShortcutEntry &e) {
        return e.id == QStringLiteral("keyboard.cycleLayout");
    });
    ASSERT_NE(entry, entries.end());
    EXPECT_EQ(entry->keys, QStringLiteral("Ctrl+Alt+Super+Space"));
    EXPECT_EQ(entry->configuredIn, QStringLiteral("Keyboard tab"));

    // The soak gate cycles the layouts; each switch is the glance for a moment.
    ASSERT_NE(layoutSwitcher, nullptr);
    // The readings fall at 2.5 s, 4.1 s and 5.0 s after the launch. At the first the layout is
    // "ru" and RU is shown, at the second that line has left, and at the third the next switch has
    // brought EN.
    queue.advance(2.5);
    EXPECT_EQ(layoutSwitcher->currentID, QStringLiteral("ru"));
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), QStringLiteral("RU"));
    queue.advance(1.6);
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), std::nullopt);
    queue.advance(0.9);
    EXPECT_EQ(glanceOf(app.hubSurfaces().primarySurface()), QStringLiteral("EN"));
}

TEST_F(AppDelegateTest, TheLayoutCycleGateIsIgnoredInABuildWithoutTestChannels)
{
    arguments.append(QStringLiteral("--gate-no-banner"));
    ferrick::testsupport::EnvironmentGuard environment;
    environment.set("FERRICK_GATE_LAYOUT_CYCLE", "1");
    launched();
    ASSERT_NE(layoutSwitcher, nullptr);
    // Four times as long as the other case needs to see its first switch. The list of selections
    // has to be empty, which is stronger than finding "us" current, where an even number of
    // switches would also end.
    queue.advance(10);
    EXPECT_TRUE(layoutSwitcher->selectCalls.isEmpty());
}

// What the Notes tab says when notes.db cannot be opened: a file a newer
// version wrote asks for an update, damage (its record of upgrades included)
// and a file that cannot be brought up to date say a restart does not mend
// them; only a cause a later try may clear says Ondrel tries again by itself.
TEST(NotesOpeningTexts, SayWhatStopsNotesAndWhatToDo)
{
    // One kind of failure with the words expected for it. The failure is kept as an exception_ptr,
    // so exceptions of different types fit into one table and reach the code in the form a catch
    // block would pass on.
    struct Row {
        const char *name;
        std::exception_ptr failure;
        const char *title;
        const char *detailStart;
    };
    const Row rows[] = {
        {"newer", std::make_exception_ptr(platform::DatabaseMigrationError::newerVersion(QStringLiteral("newer"))),
         "Notes cannot be opened: the notes database was written by a newer version of Ondrel.", "Update Ondrel"},
        {"damaged record of upgrades",
         std::make_exception_ptr(platform::DatabaseMigrationError(
             QStringLiteral("damaged"), platform::DatabaseError(SQLITE_CORRUPT, SQLITE_CORRUPT, QStringLiteral("x")))),
         "Notes cannot be opened: the notes database is damaged.", "A restart does not mend it"},
        {"upgrade failed", std::make_exception_ptr(platform::DatabaseMigrationError(QStringLiteral("failed"))),
         "Notes cannot be opened: the notes database cannot be brought up to date.", "A restart does not mend it"},
        {"out of memory",
         std::make_exception_ptr(platform::DatabaseError(SQLITE_NOMEM, SQLITE_NOMEM, QStringLiteral("no memory"))),
         "Notes cannot be opened: the notes database is unavailable.", "Ondrel tries again by itself"},
    };
    // The row's name is added to every check, because the failure message would otherwise not tell
    // which of the four it was. The title is compared in full, the detail by its beginning, since
    // what follows can depend on the folder.
    for (const Row &row : rows) {
        const app::NotesOpening said = app::NotesOpening::failed(row.failure, QStringLiteral("/data"));
        EXPECT_EQ(said.stage, app::NotesOpening::Stage::Failed) << row.name;
        EXPECT_EQ(said.title, QString::fromUtf8(row.title)) << row.name;
        EXPECT_TRUE(said.detail.startsWith(QString::fromUtf8(row.detailStart))) << row.name << ": " << said.detail.toStdString();
    }
}
