/*
 * Builds the services behind the settings page in a launch step, then assembles a fresh
 * description of the page on each request. prepare() asks the optional factories for their
 * services and stores the result; currentView() combines that with the settings objects from the
 * context and lets each feature assembly add its own part. The view mostly holds pointers and
 * callbacks into objects owned elsewhere, and some callbacks check a shared life token before they
 * touch anything.
 */
#include "FerrickApp/settings/SettingsPageAssembly.h"

#include "FerrickApp/settings/SettingsFeature.h"
#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/shell/HubSurfaces.h"
#include "FerrickApp/shell/LaunchGuardOutcome.h"
#include "FerrickCore/AccessibilityDisplayReading.h"
#include "FerrickCore/HotkeyRouter.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/PanelStyleSettingsRow.h"
#include "FerrickHub/ScreenIdentification.h"
#include "Platform/ChordOwnershipProbe.h"
#include "Platform/ScreenService.h"
#include "Platform/ShortcutKeyCapture.h"

namespace ferrick::app {

// The token is a shared pointer holding this object's address. Callbacks keep only weak
// references, so their lock() fails once the assembly and its token are gone.
SettingsPageAssembly::SettingsPageAssembly(Context context)
    : m_context(std::move(context))
    , m_alive(std::make_shared<SettingsPageAssembly *>(this))
{
}

SettingsPageAssembly::~SettingsPageAssembly() = default;

std::vector<FeatureStep> SettingsPageAssembly::launchSteps()
{
    // The step captures this, so the assembly must still exist when the step runs.
    return {{QStringLiteral("settings page"), [this] { prepare(); }}};
}

void SettingsPageAssembly::prepare()
{
    AppServices &services = m_context.services;
    auto feature = std::make_unique<SettingsFeature>();
    // An empty factory leaves its member null, which the page sees as a service that is not
    // offered.
    if (services.makeShortcutKeyCapture)
        feature->keyCapture = services.makeShortcutKeyCapture();
    if (services.makeChordOwnershipProbe)
        feature->ownership = services.makeChordOwnershipProbe();
    if (services.makeLoginItem)
        feature->loginItem = services.makeLoginItem();
    // A shortcut reaches Ondrel from whichever program is in front while the key grab runs.
    const auto grabbing = [arrive = m_context.shortcutsArrive] { return arrive && arrive(); };
    feature->clipboardArrival = std::make_unique<core::HotkeyArrivalCheck>(grabbing);
    feature->notesArrival = std::make_unique<core::HotkeyArrivalCheck>(grabbing);
    feature->dictationArrival = std::make_unique<core::HotkeyArrivalCheck>(grabbing);
    // Stored last, so currentView() sees either no feature or a fully built one. Running the step
    // again would destroy the earlier feature and the services that views already point to.
    m_feature = std::move(feature);
}

settings::SettingsView SettingsPageAssembly::currentView()
{
    AppServices &services = m_context.services;
    settings::SettingsView view;
    view.hubOpenSettings = &m_context.hubOpen;
    view.fullScreenVisibility = &m_context.fullScreenVisibility;
    view.screenSelectionSettings = &m_context.screenSelection;
    // The page's rows may outlive this holder by a moment at quit: they then see no screens.
    const std::weak_ptr<SettingsPageAssembly *> alive(m_alive);
    // The pointer to the screens is captured up front but dereferenced only while the token is
    // alive. Afterwards the list is empty, and observing gives an empty subscription.
    view.connectedScreens = [alive, screens = &services.hub.screens] {
        return alive.lock() ? hub::ScreenIdentification::connectedScreens(*screens) : QList<hub::ConnectedScreen>();
    };
    view.observeScreens = [alive, screens = &services.hub.screens](std::function<void()> handler) {
        return alive.lock() ? screens->observeScreenParametersChanged(std::move(handler)) : core::Subscription();
    };
    view.versionBanner = &m_context.versionBanner;
    // How the previous run ended, as the launch guard read it at this start.
    view.lastExit = LaunchGuardState::lastExit;
    view.menuBarIconSettings = &m_context.menuBarIcon;
    view.statusMenuWithoutTray = m_context.statusMenuWithoutTray;
    view.onQuit = m_context.quit;
    if (services.fontsDirectory)
        view.fontsDirectory = services.fontsDirectory();
    view.moduleAvailability = &m_context.moduleAvailability;
    view.moduleShutdown = &m_context.moduleShutdown;
    view.features = m_context.panel.features();
    view.shortcutCatalog = &m_context.shortcutCatalog;
    view.accentStore = &m_context.accentStore;
    // Asks the reader on every call, so a change of the system setting is seen without building a
    // new view.
    view.reducesMotion = [reader = &services.accessibilityReader] { return reader->reduceMotionEnabled(); };
    // The style object is looked up once, now, while its row is created only when the page calls
    // the factory. The new row has no parent, so the caller has to take ownership. With no style
    // object the factory stays unset.
    if (hub::PanelStyleSettings *panelStyle = m_context.panelStyle ? m_context.panelStyle() : nullptr)
        view.panelStyleRow = [panelStyle]() -> QWidget * { return new hub::PanelStyleSettingsRow(*panelStyle); };
    // The swipe opens only the notch: a process launched with the bubble has no switch for it.
    if (m_context.surfaces.activeSurfaceKind() == core::HubSurfaceID::Notch)
        view.experimental.swipeGestureSettings = &m_context.swipeGesture;
    // Runs after the shared fields are filled, so an assembly can rely on those set above, but not
    // on the recorder services or login item set below.
    for (const std::unique_ptr<FeatureAssembly> &feature : m_context.features)
        feature->addSettings(view);
    // Builds a whole new view on each call just to read its recorders, so the answer reflects the
    // features as they are then. This does not recurse, because building a view only creates this
    // callback and does not run it.
    view.currentShortcutRecorders = [alive] {
        const auto self = alive.lock();
        return self ? (*self)->currentView().shortcutRecorders : std::vector<settings::ShortcutRecorderSetup>();
    };
    // Before prepare() has run there is no feature. The login item is then left unset, and
    // recorderServices() accepts the null pointer.
    if (m_feature)
        view.loginItem = m_feature->loginItem.get();
    view.recorderServices = recorderServices(m_feature.get(), services.hub.mainQueue, m_context.hotkeyRouter);
    return view;
}

} // namespace ferrick::app
