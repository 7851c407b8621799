#include "FerrickApp/shell/LiveAppServices.h"
#include "FerrickApp/shell/ShownWindowsPresenter.h"

#include "Platform/pulse/PulseSoundServer.h"

#include "FerrickApp/shell/AppRelaunching.h"
#include "FerrickApp/shell/ApplicationEntry.h"
#include "FerrickCalendar/EdsCalendarStore.h"
#include "FerrickApp/shell/QuestionWindow.h"
#include "FerrickApp/updates/LiveUpdateServices.h"
#include "FerrickApp/shell/OrderlyQuit.h"
#include "FerrickApp/shell/QuitHooks.h"
#include "FerrickApp/shell/QtFileChooser.h"
#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickNotes/NotesDatabase.h"
#include "FerrickCore/AppDataDirectory.h"
#include "FerrickCore/TestChannelPolicy.h"
#include "FerrickPermissions/ConsentStore.h"
#include "FerrickPermissions/LiveCapabilityProbes.h"
#include "FerrickCore/LiveAccessibilityDisplayReader.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/StatusItemSeal.h"
#include "FerrickHub/SystemAppearanceObserver.h"
#include "Platform/JsonDefaultsStore.h"
#include "Platform/XdgPaths.h"
#include "Platform/Logger.h"
#include "Platform/QtMainQueue.h"
#include "Platform/dbus/DBusDistributedNotificationCenter.h"
#include "Platform/dbus/DBusNotificationServer.h"
#include "Platform/dbus/LogindSleepWakeMonitor.h"
#include "Platform/dbus/PowerProfilesPowerSaverMode.h"
#include "Platform/NotificationServerCenter.h"
#include "Platform/dbus/AtspiMenuAccessibility.h"
#include "Platform/dbus/PortalAccentColor.h"
#include "Platform/gnome/GSettingsAccessibilityDisplayOptions.h"
#include "Platform/gnome/GSettingsKeyWatch.h"
#include "Platform/gnome/GSettingsApplicationNotificationSwitch.h"
#include "Platform/x11/EwmhFrontApplicationObserver.h"
#include "Platform/x11/EwmhFullScreenWindowObserver.h"
#include "Platform/x11/X11Pasteboard.h"
#include "Platform/x11/OwnWindowActivation.h"
#include "Platform/x11/X11WindowActivation.h"
#include "Platform/x11/X11WindowHints.h"
#include "Platform/x11/XTestPasteKeystrokeTransport.h"
#include "Platform/dbus/DBusDistributedNotificationCenter.h"
#include "Platform/x11/EwmhRunningWindowList.h"
#include "Platform/xdg/XdgApplicationDirectory.h"
#include "Platform/spelling/EnchantSpellChecker.h"
#include "Platform/modules/LoadableModule.h"
#include "Platform/x11/X11KeystrokeTap.h"
#include "Platform/x11/XkbLayoutSwitcher.h"
#include "Platform/x11/QtLocalEventMonitor.h"
#include "Platform/x11/QtPanelWindow.h"
#include "Platform/x11/QtScreenService.h"
#include "Platform/x11/QtWindowAppearance.h"
#include "Platform/x11/X11FallbackHotkeyTransport.h"
#include "Platform/x11/X11HotkeyTransport.h"
#include "Platform/x11/ForeignKeyboardGrabProbe.h"
#include "Platform/x11/QtPopupKeyboardHold.h"
#include "Platform/x11/QtShortcutKeyCapture.h"
#include "Platform/x11/X11ChordOwnershipProbe.h"
#include "Platform/x11/X11SwitchTrigger.h"
#include "Platform/x11/X11CompositeWindowCapture.h"
#include "Platform/x11/X11DockIconTracker.h"
#include "FerrickApp/shell/XdgAutostartLoginItem.h"
#include "FerrickApp/utilities/UtilitiesPlatform.h"
#include "FerrickSTT/WhisperSTTReader.h"
#include "Platform/x11/XInput2GlobalEventMonitor.h"
#include "Platform/x11/XInputNaturalScrolling.h"
#include "Platform/xdg/XdgUrlOpener.h"

#include <QBuffer>
#include <QCursor>
#include "Platform/dbus/AtspiFocusedText.h"
#include "Platform/dbus/MprisMediaPlayers.h"
#include "FerrickCore/PackagedResources.h"
#include "FerrickMedia/MediaReaderAssembly.h"
#include "Platform/ChildProcessLauncher.h"
#include "Platform/Clock.h"
#include "Platform/sound/CanberraSoundPlayer.h"

#include <QApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QWidget>
#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <future>
#include <thread>

#include <unistd.h>

namespace ferrick::app {

struct LiveAppServices::Live {
    // The bundled typefaces register on a thread of their own while the rest
    // starts (the font database is thread-safe); the "typefaces" launch step
    // waits for them.
    std::future<void> typefaces =
        std::async(std::launch::async, [] { design::DSFontRegistry::registerBundled(); });
    // The session bus is reached on a thread of its own while the display's
    // services start; the first of the bus's users waits for it there.
    std::future<void> sessionBus = std::async(std::launch::async, [] { QDBusConnection::sessionBus(); });
    platform::JsonDefaultsStore defaults{platform::JsonDefaultsStore::defaultPath()};
    platform::QtMainQueue mainQueue;
    platform::QtScreenService screens{&defaults};
    // The desktop's mouse setting, for devices whose driver has none of its own:
    // under GNOME every touchpad's driver (libinput) carries its own, so a
    // device without one is a mouse-like one (an older driver, a synthetic
    // pointer), to which the touchpad's setting does not apply.
    platform::GSettingsKeyWatch mouseNaturalScroll{QStringLiteral("org.gnome.desktop.peripherals.mouse"),
                                                   QStringLiteral("natural-scroll")};
    platform::QtPanelWindowFactory panels{
        [this] { return screens.primaryQtGeometry(); },
        std::make_shared<platform::XInputNaturalScrolling>([this]() -> std::optional<bool> {
            const std::optional<QByteArray> &value = mouseNaturalScroll.value();
            return value ? platform::GSettingsKeyWatch::parseBoolean(*value) : std::nullopt;
        })};
    platform::XInput2GlobalEventMonitor globalEvents{mainQueue, [this](double x, double y) {
                                                         return platform::ScreenCoordinates::pointFromQt(
                                                             x, y, screens.primaryQtGeometry());
                                                     }};
    platform::EwmhFrontApplicationObserver frontApplication{mainQueue};
    // Ondrel's own open menus hold the keyboard too; that is no other program's grab.
    platform::QtPopupKeyboardHold menuKeyboardHold;
    platform::ForeignKeyboardGrabProbe secureEventInput{mainQueue};
    platform::EwmhFullScreenWindowObserver fullScreenWindows{mainQueue, screens,
                                                             [this] { return screens.primaryQtGeometry(); }};
    platform::QtLocalEventMonitor localEvents;
    platform::GSettingsAccessibilityDisplayOptions accessibilityOptions;
    core::LiveAccessibilityDisplayReader accessibilityReader{accessibilityOptions};
    platform::PortalAccentColor systemAccent;
    platform::XdgUrlOpener urlOpener;
    platform::X11Pasteboard pasteboard;
    platform::XdgApplicationDirectory applications;
    platform::DBusDistributedNotificationCenter notifications;
    LiveUpdateServices updates{&notifications};
    std::unique_ptr<platform::NotificationServerCenter> userNotifications; // made with the bundle's identifier
    // Ondrel's own windows on a connection of their own (X11 only): the
    // display server's clock, and their focus requests where needed.
    std::shared_ptr<platform::X11WindowActivation> ownWindows;
};

LiveAppServices::LiveAppServices(QStringList arguments)
    : m_live(std::make_unique<Live>())
    , m_arguments(std::move(arguments))
    , m_startedAt(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0)
{
    // Tests damage modules in a copy of the module folder, never in the bundle.
    if (const QString modules = qEnvironmentVariable("ONDREL_TEST_MODULES_DIR");
        !modules.isEmpty() && core::TestChannelPolicy::allowedInThisBuild(platform::ApplicationBundle::main()))
        platform::LoadableModule::setFolderForTesting(modules);
    // Where the window manager refuses the toolkit's own focus requests, every
    // window of Ondrel's that takes the keyboard asks for it through one
    // connection of its own (see OwnWindowActivation).
    // The same connection tells the display server's time, to which the hub
    // compares the clicks and activations that reach it late.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto own = std::make_shared<platform::X11WindowActivation>(qint64(::getpid()));
        if (own->isAvailable()) {
            m_live->ownWindows = own;
            if (platform::x11::X11WindowHints::refusesStaleFocusRequests())
                platform::OwnWindowActivation::setService(std::move(own));
        }
    }
}

LiveAppServices::~LiveAppServices()
{
    platform::OwnWindowActivation::setService(nullptr);
}

AppServices LiveAppServices::services()
{
    Live &live = *m_live;
    hub::HubPlatformServices hub{live.screens,    live.panels,   live.globalEvents,          live.frontApplication,
                                 live.localEvents, live.mainQueue, live.defaults, &live.accessibilityOptions,
                                 qint64(::getpid())};
    hub.systemAccent = &live.systemAccent;
    hub.fullScreenWindows = &live.fullScreenWindows;
    hub.pointerLocation = [&live] {
        const QPoint at = QCursor::pos();
        return platform::ScreenCoordinates::pointFromQt(at.x(), at.y(), live.screens.primaryQtGeometry());
    };
    hub.hasCompositor = [&live] { return live.screens.hasCompositor(); };
    if (live.ownWindows)
        hub.serverTime = [own = live.ownWindows] { return own->currentTime(); };
    hub.isLeftButtonDown = [] { return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton); };
    AppServices services{hub, live.accessibilityReader};
    services.now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    services.bundle = platform::ApplicationBundle::main();
    services.arguments = m_arguments;
    services.registerTypefaces = [&live] { live.typefaces.wait(); };
    services.installApplicationEntry = [bundle = services.bundle] {
        const QString id =
            ApplicationEntry::desktopId(bundle.infoValue(QStringLiteral("CFBundleIdentifier")).toString());
        QByteArray icon;
        QBuffer buffer(&icon);
        buffer.open(QIODevice::WriteOnly);
        design::StatusItemSeal::image(256.0 / design::StatusItemSeal::side).save(&buffer, "PNG");
        // The comparison read and the write wait for the disk: on a thread of
        // their own that nothing waits for, not even a quit.
        std::thread([dataHome = platform::xdg::dataHome(), id, program = QCoreApplication::applicationFilePath(),
                     icon = std::move(icon)] {
            if (const std::optional<QString> failure = ApplicationEntry::install(dataHome, id, program, icon))
                platform::Logger(QStringLiteral("app.ferrick.shell"), QStringLiteral("app.entry")).error(*failure);
        }).detach();
    };
    // The glance grows in for 0.44 s; the other features start once it has arrived,
    // or at the latest after this bound.
    services.presentShownWindows = [] {
        presentShownWindows(std::chrono::milliseconds(600), [] { return !platform::QtPanelWindow::anyArriving(); });
    };
    services.observeAppearance = [](std::function<void(bool)> onChange) -> std::shared_ptr<void> {
        return std::make_shared<hub::SystemAppearanceObserver>(std::move(onChange));
    };
    services.makeActiveHotkeyTransport = [&live] {
        auto transport = std::make_unique<platform::X11HotkeyTransport>();
        transport->setKeyboardHoldHandler([&live](bool heldElsewhere) {
            live.secureEventInput.noteHeldElsewhere(heldElsewhere);
        });
        return transport;
    };
    services.secureEventInput = &live.secureEventInput;
    services.makeFallbackHotkeyTransport = [&live] {
        return std::make_unique<platform::X11FallbackHotkeyTransport>(live.mainQueue);
    };
    services.openClipboardDatabase = [&live] { return clipboard::ClipboardDatabase::production(live.defaults); };
    services.openNotesDatabase = [&live] {
        const QString folder = core::AppDataDirectory::base(live.defaults);
        return AppServices::NotesDatabaseOpening{folder, [folder] { return notes::NotesDatabase::open(folder); }};
    };
    services.runInBackground = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    // On the X display Qt itself has reached, the pasteboard's own connections
    // (opening on their threads) are taken to succeed rather than waited for
    // here, before the glance; were they refused, every call answers at once
    // as unavailable. Elsewhere its answer decides.
    const bool onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
    services.pasteboard = onX11 || live.pasteboard.isAvailable() ? &live.pasteboard : nullptr;
    services.applications = &live.applications;
    // Main-thread calls wait at most half a second for the sound server.
    services.makeSoundServer = [] { return std::make_shared<platform::PulseSoundServer>(QString(), 0.5); };
    // After the press that asked for it has been handled (a popup open while
    // that press is still delivered counts it as a click outside and closes),
    // and a little below the pointer, so the release does not choose an item.
    services.popUpMenu = [](QMenu &menu, int x, int y, QWidget *window) {
        QTimer::singleShot(0, &menu, [&menu, x, y, window = QPointer<QWidget>(window)] {
            platform::QtWindowAppearance::belongsTo(menu, window);
            menu.popup(QPoint(x, y + 4));
        });
    };
    services.urlOpener = &live.urlOpener;
    services.quit = [] { OrderlyQuit::now(); };
    services.atUnplannedEnd = [](std::function<void()> work) { return QuitHooks::atUnplannedEnd(std::move(work)); };
    services.relaunch = [bundle = services.bundle] {
        try {
            LiveAppRelauncher().relaunch(::getpid(), bundle.bundlePath());
            return true;
        } catch (const std::exception &error) {
            platform::Logger(QStringLiteral("app.ferrick.shell"), QStringLiteral("app.relaunch"))
                .error(QStringLiteral("relaunch failed: %1").arg(QString::fromUtf8(error.what())));
            return false;
        }
    };
    services.askQuestion = [](design::AccentStore &accent, const QString &message, const QString &informativeText,
                              const QStringList &buttons, std::function<void(int)> answered) {
        QuestionWindow::ask(accent, QuestionWindow::shellQuestion(message, informativeText, buttons),
                            std::move(answered));
    };
    services.showWarning = [](design::AccentStore &accent, const QString &title, const QString &message) {
        QuestionWindow::ask(accent, QuestionWindow::shellQuestion(title, message, {QStringLiteral("OK")}),
                            [](int) {});
    };
    services.makeFileChooser = []() -> std::unique_ptr<FileChooser> { return std::make_unique<QtFileChooser>(); };
    services.usageLimits = true;
    services.makePowerSaverMode = []() -> std::shared_ptr<const platform::PowerSaverMode> {
        return std::make_shared<platform::PowerProfilesPowerSaverMode>();
    };
    services.makeSleepWakeMonitor = []() -> std::unique_ptr<platform::SleepWakeMonitor> {
        return std::make_unique<platform::LogindSleepWakeMonitor>();
    };
    services.makeCalendarStore = [&live, now = services.now](std::function<bool()> isAuthorized) {
        return std::make_shared<calendar::EdsCalendarStore>(
            calendar::EdsCalendarStore::Options{live.mainQueue, std::move(isAuthorized), {}, now});
    };
    services.makePasteKeystrokeTransport = []() -> std::unique_ptr<platform::PasteKeystrokeTransport> {
        return std::make_unique<platform::XTestPasteKeystrokeTransport>();
    };
    services.makeWindowActivation = []() -> std::unique_ptr<platform::WindowActivation> {
        auto windows = std::make_unique<platform::X11WindowActivation>(qint64(::getpid()));
        if (!windows->isAvailable())
            return nullptr;
        return windows;
    };
    services.notifications = &live.notifications;
    if (!live.userNotifications) {
        // The entry that the launch step "application entry" writes.
        const QString desktopId =
            ApplicationEntry::desktopId(services.bundle.infoValue(QStringLiteral("CFBundleIdentifier")).toString());
        auto center = std::make_unique<platform::NotificationServerCenter>(
            std::make_unique<platform::DBusNotificationServer>(), live.mainQueue,
            platform::NotificationServerCenter::Identity{QStringLiteral("Ondrel"), desktopId});
        // GNOME's per-application notification switch: off there reads as
        // notifications denied.
        center->setApplicationSwitch(
            std::make_shared<platform::GSettingsApplicationNotificationSwitch>(desktopId, live.mainQueue));
        live.userNotifications = std::move(center);
    }
    services.userNotifications = live.userNotifications.get();
    services.speechDataDirectory = [&live] { return core::AppDataDirectory::base(live.defaults); };
    services.updates = &live.updates.services();
    services.makeShortcutKeyCapture = [] {
        return std::make_unique<platform::QtShortcutKeyCapture>(platform::X11HotkeyTransport::modifierMasks());
    };
    services.makeChordOwnershipProbe = [&live] {
        return std::make_unique<platform::X11ChordOwnershipProbe>(live.mainQueue);
    };
    services.makeLoginItem = [&live, bundle = services.bundle] {
        const QString identifier = bundle.infoValue(QStringLiteral("CFBundleIdentifier")).toString();
        return std::make_unique<XdgAutostartLoginItem>(bundle.bundlePath(), identifier, &live.urlOpener);
    };
    services.fontsDirectory = [] { return design::DSFontRegistry::fontsDirectory(); };
    services.consentStorePath
        = core::AppDataDirectory::resolve(core::AppDataDirectory::processEnvironment(), live.defaults)
        + QLatin1Char('/') + permissions::ConsentStore::fileName;
    services.makeCapabilityProbes = [] { return std::make_unique<permissions::LiveCapabilityProbes>(); };
    services.processStartedAt = m_startedAt;
    services.testChannelsAllowed = core::TestChannelPolicy::allowedInThisBuild(services.bundle);
    services.offersServicesEntry = true;
    services.makeMenuAccessibility = [] { return std::make_unique<platform::AtspiMenuAccessibility>(); };
    services.makeUtilitiesPlatform = &makeLiveUtilitiesPlatform;
    // The reader borrows what its holder owns: the pointer handed out keeps
    // the holder alive.
    services.makeDictationReader = [](stt::LiveDictationReader::Inputs inputs) -> std::shared_ptr<stt::WhisperSTTReader> {
        auto holder = std::make_shared<stt::LiveDictationReader>(std::move(inputs));
        if (!holder->reader())
            return nullptr;
        return std::shared_ptr<stt::WhisperSTTReader>(holder, holder->reader().get());
    };
    services.makeFocusedTextAccessibility = []() -> std::unique_ptr<platform::FocusedTextAccessibility> {
        return std::make_unique<platform::AtspiFocusedText>();
    };
    services.makeMediaPlayers = []() -> std::unique_ptr<platform::MediaPlayers> {
        return std::make_unique<platform::MprisMediaPlayers>();
    };
    services.makeMediaReaders = [&live, bundle = services.bundle]() -> std::unique_ptr<media::MediaReaderAssembly> {
        static const platform::SystemClock clock;
        return media::MediaReaderAssembly::live(
            {live.defaults, live.mainQueue, clock, platform::ChildProcessLauncher::shared(),
             [bundle]() -> std::optional<QString> {
                 // The helper sits in the media resource folder beside the program.
                 const QString folder = core::PackagedResources::bundle(
                     QStringLiteral("Ferrick_FerrickMedia"), bundle.bundlePath(),
                     [&bundle] { return bundle.executableDir() + QStringLiteral("/Ferrick_FerrickMedia.bundle"); });
                 const QFileInfo helper(folder + QStringLiteral("/mpris-adapter"));
                 if (!helper.isFile() || !helper.isExecutable())
                     return std::nullopt;
                 return helper.absoluteFilePath();
             }});
    };
    services.makeSoundPlayer = []() -> std::unique_ptr<platform::SoundPlayer> {
        return std::make_unique<platform::CanberraSoundPlayer>();
    };
    services.makeRunningWindowList = []() -> std::unique_ptr<platform::RunningWindowList> {
        return std::make_unique<platform::EwmhRunningWindowList>();
    };
    services.makeSwitchKeyTap = []() -> std::unique_ptr<platform::SwitchKeyTap> {
        return std::make_unique<platform::X11SwitchTrigger>();
    };
    services.makeWindowImageCapture = []() -> std::unique_ptr<platform::WindowImageCapture> {
        return std::make_unique<platform::X11CompositeWindowCapture>();
    };
    services.makeDockIconTracker = [queue = &services.hub.mainQueue]() -> std::unique_ptr<platform::DockIconTracker> {
        return std::make_unique<platform::X11DockIconTracker>(*queue);
    };
    services.heldModifiers = [state = std::make_shared<platform::X11ModifierState>()] { return state->currentFlags(); };
    services.makeLayoutSwitcher = []() -> std::unique_ptr<platform::LayoutSwitching> {
        // GNOME's own list of sources, where the desktop has one.
        return std::make_unique<platform::XkbLayoutSwitcher>(
            QByteArray(), std::make_shared<platform::GSettingsKeyWatch>(QStringLiteral("org.gnome.desktop.input-sources"),
                                                                        QStringLiteral("sources")));
    };
    // The tap and the typer share one ledger: the tap leaves out what the typer pressed.
    auto ledger = std::make_shared<platform::SyntheticKeyLedger>();
    services.makeKeystrokeTap = [&live, ledger]() -> std::unique_ptr<platform::KeystrokeTap> {
        return std::make_unique<platform::X11KeystrokeTap>(live.mainQueue, ledger);
    };
    services.makeKeyTyper = [ledger]() -> std::unique_ptr<platform::KeyTyper> {
        return std::make_unique<platform::XTestKeyTyper>(ledger);
    };
    services.spellChecker = &platform::EnchantSpellChecker::shared();
    return services;
}

} // namespace ferrick::app
