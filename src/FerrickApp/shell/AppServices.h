#pragma once

#include "FerrickHub/HubPlatformServices.h"
#include "FerrickSTT/LiveDictationReader.h"

#include "Platform/ApplicationBundle.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include "FerrickCore/LoginItemControlling.h"
#include "FerrickCoreTypes/ModifierFlags.h"

class QMenu;

namespace ferrick::core {
class AccessibilityDisplayReading;
}
namespace ferrick::design {
class AccentStore;
}
namespace ferrick::clipboard {
class ClipboardDatabase;
}
namespace ferrick::notes {
class NotesDatabase;
}
namespace ferrick::audio {
class LaneExecutor;
}
namespace ferrick::permissions {
class CapabilityProbing;
}
namespace ferrick::platform {
class ApplicationDirectory;
class ReadRunning;
class DockIconTracker;
class RunningWindowList;
class SoundServer;
class SwitchKeyTap;
class WindowImageCapture;
class DistributedNotificationCenter;
class ChordOwnershipProbe;
class FocusedTextAccessibility;
class MediaPlayers;
class SoundPlayer;
class ShortcutKeyCapture;
class HotkeyEventTransport;
class MenuAccessibility;
class Pasteboard;
class PowerSaverMode;
class SleepWakeMonitor;
class PasteKeystrokeTransport;
class UrlOpener;
class UserNotificationCenter;
class WindowActivation;
class LayoutSwitching;
class KeystrokeTap;
class KeyTyper;
class SpellChecker;
class SecureEventInputProbe;
} // namespace ferrick::platform

namespace ferrick::media {
class MediaReaderAssembly;
}
namespace ferrick::calendar {
class EdsCalendarStore;
}
namespace ferrick::stt {
class WhisperSTTReader;
}

namespace ferrick::app {

class FileChooser;
struct UpdateServices;
struct UtilitiesPlatform;
/// What the application delegate takes from the system: the platform services
/// and the factories of the objects that touch it. `LiveAppServices` builds
/// the live set for a normal run; tests pass fakes and recording factories.
/// Every reference must outlive the delegate.
struct AppServices {
    /// The platform services every hub surface uses (screens, panels, event
    /// monitors, front application, main queue, standard defaults, the one
    /// reader of the desktop's accent colour that every surface follows).
    hub::HubPlatformServices hub;
    const core::AccessibilityDisplayReading &accessibilityReader;
    /// The current time, seconds since 1970.
    std::function<double()> now;
    platform::ApplicationBundle bundle;
    /// The command line (the program name first).
    QStringList arguments;

    /// Registers the bundled typefaces; may be empty.
    std::function<void()> registerTypefaces;
    /// Writes Ondrel's own desktop entry and icon where they are missing or
    /// out of date (ApplicationEntry.h); may be empty.
    std::function<void()> installApplicationEntry;
    /// Lets the windows shown so far (the first glance) map and paint before
    /// the launch goes on, waiting a bounded time; input waits until the launch
    /// is over. May be empty (the launch goes straight on).
    std::function<void()> presentShownWindows;
    /// Starts observing whether the desktop is dark; calls the handler at once
    /// and after every change, until the returned object is released. May be
    /// empty (no appearance observation).
    std::function<std::shared_ptr<void>(std::function<void(bool isDark)>)> observeAppearance;
    /// The global-shortcut transports; either factory may be empty.
    std::function<std::unique_ptr<platform::HotkeyEventTransport>()> makeActiveHotkeyTransport;
    std::function<std::unique_ptr<platform::HotkeyEventTransport>()> makeFallbackHotkeyTransport;
    /// Whether another program keeps keystrokes from everyone else (its
    /// keyboard grab stops every global shortcut); null: never.
    platform::SecureEventInputProbe *secureEventInput = nullptr;
    /// Opens the clipboard database; throws a std::exception when it cannot.
    std::function<std::unique_ptr<clipboard::ClipboardDatabase>()> openClipboardDatabase;
    /// notes.db's folder and its opening, which may wait seconds for another
    /// program's lock and so runs off the main thread.
    struct NotesDatabaseOpening {
        QString folder;
        /// Throws a std::exception when notes.db cannot be opened.
        std::function<std::unique_ptr<notes::NotesDatabase>()> open;
    };
    /// Names notes.db's folder (on the main thread, where the defaults are
    /// read; throws a std::exception when it cannot be made). Empty: no notes.
    std::function<NotesDatabaseOpening()> openNotesDatabase;
    /// Runs work on a thread of its own that nothing waits for; empty: in place (tests).
    std::function<void(std::function<void()> work)> runInBackground;
    /// The system clipboard; null: no capture and no dictation restore.
    platform::Pasteboard *pasteboard = nullptr;
    /// Names the front application and a copy's writer; null: copies carry no source.
    platform::ApplicationDirectory *applications = nullptr;
    /// Shows a menu at a point of the screen (Qt's global coordinates), in the
    /// look of the window holding `window` (the menu belongs to it, whoever
    /// has the focus); null: the toolkit's own look.
    std::function<void(QMenu &menu, int x, int y, QWidget *window)> popUpMenu;
    /// Opens links (the feedback mail); null: nothing opens.
    platform::UrlOpener *urlOpener = nullptr;
    /// Ends the program in an orderly way.
    std::function<void()> quit;
    /// Gives work to run once on the main thread should Ondrel end without
    /// an orderly quit (the display went away); releasing the answer takes it
    /// back. Empty: no such end is watched for.
    std::function<std::shared_ptr<void>(std::function<void()> work)> atUnplannedEnd;
    /// Starts a new instance of Ondrel that waits for this one to end; false
    /// when it could not start. Empty: no relaunch.
    std::function<bool()> relaunch;
    /// The paste keystroke (clipboard panel); empty or null: copies only.
    std::function<std::unique_ptr<platform::PasteKeystrokeTransport>()> makePasteKeystrokeTransport;
    /// The desktop's active window (the clipboard panel hands the focus
    /// back); empty or null: the focus is left to the window manager.
    std::function<std::unique_ptr<platform::WindowActivation>()> makeWindowActivation;
    /// Distributed notifications (test-control channels); null: no channels.
    platform::DistributedNotificationCenter *notifications = nullptr;
    /// The one notification centre every feature that notifies shares; null: none.
    platform::UserNotificationCenter *userNotifications = nullptr;
    /// The data directory whose "models" folder holds the speech models; may
    /// throw. Empty: no speech models this run.
    std::function<QString()> speechDataDirectory;
    /// The updater's notification bus, relauncher and idle time; null: no updater.
    UpdateServices *updates = nullptr;
    /// Settings page: the shortcut recorders' key capture inside Ondrel's
    /// windows and the question whether another program holds a chord (either
    /// factory may be empty: no recorder listens, or no chord is asked about),
    /// and launch at login (empty: no such row).
    std::function<std::unique_ptr<platform::ShortcutKeyCapture>()> makeShortcutKeyCapture;
    std::function<std::unique_ptr<platform::ChordOwnershipProbe>()> makeChordOwnershipProbe;
    std::function<std::unique_ptr<core::LoginItemControlling>()> makeLoginItem;
    /// Where the bundled typefaces and their licences lie (none: not found).
    std::function<std::optional<QString>()> fontsDirectory;

    /// Ondrel's record of privacy answers; empty: no permissions feature.
    QString consentStorePath;
    /// What this desktop offers for each grant; empty: every facility present.
    std::function<std::unique_ptr<permissions::CapabilityProbing>()> makeCapabilityProbes;
    /// When this process started, seconds since 1970.
    double processStartedAt = 0;
    /// Whether this build's test-control channels may be armed.
    bool testChannelsAllowed = false;
    /// Whether Ondrel offers its services entry (the session-bus name and the
    /// desktop's "Open With" entry); off in tests over fakes.
    bool offersServicesEntry = false;
    /// The desktop's accessibility service for menu search; empty: no menu search.
    std::function<std::unique_ptr<platform::MenuAccessibility>()> makeMenuAccessibility;
    /// The system utilities' services (power, sleep inhibitors, lid); empty: no keep-awake or machine readout.
    std::function<std::unique_ptr<UtilitiesPlatform>()> makeUtilitiesPlatform;
    /// Builds the dictation reader over the microphone, the data folder and
    /// the speech programs; empty, or null from it: nothing records this run.
    std::function<std::shared_ptr<stt::WhisperSTTReader>(stt::LiveDictationReader::Inputs)> makeDictationReader;
    /// Dictation delivery: the focused text field (empty: never known), the
    /// media players (empty: no media pause) and theme sounds (empty: silent).
    std::function<std::unique_ptr<platform::FocusedTextAccessibility>()> makeFocusedTextAccessibility;
    std::function<std::unique_ptr<platform::MediaPlayers>()> makeMediaPlayers;
    /// Now playing: the readers and the controller, over the standard defaults;
    /// empty, or null from it: no now playing this run.
    std::function<std::unique_ptr<media::MediaReaderAssembly>()> makeMediaReaders;
    std::function<std::unique_ptr<platform::SoundPlayer>()> makeSoundPlayer;
    /// The running applications' windows (the clipboard ignore list offers
    /// them); empty: no running applications are offered.
    std::function<std::unique_ptr<platform::RunningWindowList>()> makeRunningWindowList;
    /// The window switcher's own keyboard tap, a fresh one per call, and the
    /// modifiers held now; without the tap there is no switcher this run.
    std::function<std::unique_ptr<platform::SwitchKeyTap>()> makeSwitchKeyTap;
    std::function<core::ModifierFlags()> heldModifiers;
    /// Window pictures, made on (and used by) one worker thread; empty: no thumbnails.
    std::function<std::unique_ptr<platform::WindowImageCapture>()> makeWindowImageCapture;
    /// The dock's button under the pointer (dock previews); empty: no previews from hovering.
    std::function<std::unique_ptr<platform::DockIconTracker>()> makeDockIconTracker;
    /// Asks a question in a window of its own, in the look `accent` gives,
    /// without waiting for the answer; `answered` gets the index of the chosen
    /// button. The first button is the default one (Return); Escape and
    /// closing the window choose the last. Empty: nothing can be asked.
    std::function<void(design::AccentStore &accent, const QString &message, const QString &informativeText,
                       const QStringList &buttons, std::function<void(int chosen)> answered)>
        askQuestion;
    /// Shows a warning in a window of its own (the title, then the message)
    /// without waiting for it to close. Empty: nothing is shown.
    std::function<void(design::AccentStore &accent, const QString &title, const QString &message)> showWarning;
    /// The chooser that asks for a file to transcribe; empty or null: no file
    /// can be chosen.
    std::function<std::unique_ptr<FileChooser>()> makeFileChooser;
    /// The sound server the output devices and the mixer work on; empty or
    /// null: no audio this run.
    std::function<std::shared_ptr<platform::SoundServer>()> makeSoundServer;
    /// Where the output and application lists are read, off the main thread,
    /// with results on the given main queue; empty: a serial queue of their own.
    std::function<std::unique_ptr<audio::LaneExecutor>(platform::MainQueue &)> makeAudioReads;
    /// Where the usage limits' files and the calendar grant are read, off the
    /// main thread (`name` names the worker); empty: a read worker of their own.
    std::function<std::unique_ptr<platform::ReadRunning>(const QString &name)> makeFileReads;
    /// Keyboard layouts (empty, or null from it: no Keyboard feature this run);
    /// the desktop's key presses and Ondrel's own typing (either empty: no
    /// auto-switch); the process's spell checker (null: no word is known).
    std::function<std::unique_ptr<platform::LayoutSwitching>()> makeLayoutSwitcher;
    std::function<std::unique_ptr<platform::KeystrokeTap>()> makeKeystrokeTap;
    std::function<std::unique_ptr<platform::KeyTyper>()> makeKeyTyper;
    platform::SpellChecker *spellChecker = nullptr;
    /// AI usage limits: whether this run reads the coding assistants' usage
    /// files (false: no limits in the hub, the tray or the settings), whether
    /// the machine saves power (empty: never) and when it wakes (empty: never told).
    bool usageLimits = false;
    std::function<std::shared_ptr<const platform::PowerSaverMode>()> makePowerSaverMode;
    std::function<std::unique_ptr<platform::SleepWakeMonitor>()> makeSleepWakeMonitor;
    /// The desktop's calendar service, asking `isAuthorized` on every use;
    /// empty: no calendar this run (no Focus tab events, meeting glance or call mode).
    std::function<std::shared_ptr<calendar::EdsCalendarStore>(std::function<bool()> isAuthorized)> makeCalendarStore;
};

} // namespace ferrick::app
