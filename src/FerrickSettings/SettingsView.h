#pragma once

#include "FerrickSettings/BubbleNotchSettingsRows.h"
#include "FerrickSettings/ClipboardSettingsSection.h"
#include "FerrickSettings/ExperimentalSettingsSection.h"
#include "FerrickSettings/ShortcutRecorderSetup.h"

#include "FerrickCore/LastExit.h"
#include "FerrickHub/HubPanelFeatures.h"
#include "FerrickHub/SettingsSection.h"
#include "FerrickHub/ScreenSelection.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>
#include "FerrickCore/LoginItemControlling.h"
#include "FerrickCore/MenuBarIconSettings.h"

class QWidget;

namespace ferrick::core {
class ShortcutCatalog;
class VersionBannerSettings;
} // namespace ferrick::core
namespace ferrick::design {
class AccentStore;
}
namespace ferrick::hub {
class FullScreenVisibilitySettings;
class HubOpenSettings;
class ModuleAvailabilityStore;
class ModuleShutdownConfirmation;
class ScreenSelectionSettings;
} // namespace ferrick::hub
namespace ferrick::update {
class GentleUpdateReminder;
}

namespace ferrick::settings {

/// Builds one page (or a block of rows) of a feature that owns it.
using PageBuilder = std::function<QWidget *()>;

/// Everything the settings pages bind, built by the composition root each
/// time the settings page is drawn. Every pointer refers to an object its
/// feature owns and stores; a page changes a setting only through it. A
/// pointer or builder that is null stands for a feature that does not exist
/// in this program (or did not start): its rows, and a section with nothing
/// left, are absent rather than shown as controls that do nothing.
struct SettingsView {
    // General.
    /// The update waiting for the person (null in a build without an updater).
    update::GentleUpdateReminder *updateReminder = nullptr;
    hub::HubOpenSettings *hubOpenSettings = nullptr;
    hub::FullScreenVisibilitySettings *fullScreenVisibility = nullptr;
    hub::ScreenSelectionSettings *screenSelectionSettings = nullptr;
    /// The screens connected now (read when the General page is built and
    /// after every screen change while it is shown).
    std::function<QList<hub::ConnectedScreen>()> connectedScreens;
    /// Tells the page when the connected screens change; returns the observation.
    std::function<core::Subscription(std::function<void()>)> observeScreens;
    core::VersionBannerSettings *versionBanner = nullptr;
    core::LoginItemControlling *loginItem = nullptr;
    core::MenuBarIconSettings *menuBarIconSettings = nullptr;
    /// On a desktop that shows no tray icons, how a short line sends the
    /// person to the status menu instead ("right-click the notch", …); none
    /// (or empty) where a tray shows them.
    std::function<std::optional<QString>()> statusMenuWithoutTray;
    std::optional<core::LastExit> lastExit;
    /// The notch-or-bubble row (only when both surfaces exist).
    PageBuilder panelStyleRow;
    /// The bubble's form and strip rows (shown only while the bubble is in use).
    std::optional<BubbleNotchControls> bubbleNotchControls;
    /// The "Meeting indicator" and "Call mode" rows (no calendar: none).
    PageBuilder calendarRows;
    /// The keep-awake rows (no keep-awake: none).
    PageBuilder keepAwakeRows;
    /// Shows the welcome again (no welcome: no row).
    std::function<void()> onShowWelcome;
    /// Ends the program in an orderly way.
    std::function<void()> onQuit;
    /// Where the typeface licences lie (none: they could not be found).
    std::optional<QString> fontsDirectory;

    // Modules.
    hub::ModuleAvailabilityStore *moduleAvailability = nullptr;
    hub::ModuleShutdownConfirmation *moduleShutdown = nullptr;
    hub::HubPanelFeatures features;

    // Shortcuts.
    core::ShortcutCatalog *shortcutCatalog = nullptr;
    /// The recordable shortcuts of the features that exist, in display order.
    std::vector<ShortcutRecorderSetup> shortcutRecorders;
    /// The recorders' specs as their owners have them now; the Shortcuts page
    /// asks after a pick so its rows show what was stored. Empty: the page
    /// keeps the specs it was built with.
    std::function<std::vector<ShortcutRecorderSetup>()> currentShortcutRecorders;
    HotkeyRecorderServices recorderServices;

    // Clipboard: offered when the ignore list and the retention exist.
    ClipboardSettingsSection::Inputs clipboard;

    // Appearance.
    design::AccentStore *accentStore = nullptr;
    /// Whether the desktop asks for reduced motion (empty: it does not).
    std::function<bool()> reducesMotion;

    // Experimental: offered when any feature gave it a row.
    ExperimentalSettingsSection::Inputs experimental;

    /// The pages features own (Dictation, AI limits):
    /// a section is offered only when its feature put a builder here; a
    /// builder that returns null shows the section's did-not-start notice.
    std::map<hub::SettingsSection, PageBuilder> featurePages;

    /// Whether this program has anything to show under `section`.
    bool offers(hub::SettingsSection section) const;
    /// The sections offered, in the sidebar's order.
    std::vector<hub::SettingsSection> offeredSections() const;
    /// The content of one section (null for a section not offered, or a
    /// feature page whose builder gave none).
    QWidget *content(hub::SettingsSection section) const;
    /// The whole-list form: every offered section in the sidebar's order, each
    /// under its title (a section whose page gives nothing is left out).
    QWidget *wholeList() const;
};

/// Builds a recorder spec over a shortcut stored as a key code and modifiers.
/// The pick turns the chosen key name back into a key code; a name without a
/// key code is dropped and nothing is stored.
ShortcutRecorderSetup makeRecorderSetup(QString id, QString title, QString action, QString hint, quint16 keyCode,
                                      core::ModifierFlags modifiers,
                                      std::function<void(quint16 keyCode, core::ModifierFlags modifiers)> store,
                                      QHash<core::HotkeyCombination, QString> takenByOthers,
                                      core::HotkeyArrivalCheck *arrivalCheck = nullptr,
                                      std::optional<core::HotkeyCombination> defaultCombination = std::nullopt);

} // namespace ferrick::settings
