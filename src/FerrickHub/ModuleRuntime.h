#pragma once

#include "FerrickHub/HubModule.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace ferrick::hub {

/// Starts and stops the running parts of each module as it is switched on
/// and off: its global shortcut (and its entry in the shortcut catalogue),
/// its background watchers and its feature allowances. Built once by the
/// composition root from the feature objects that exist; apply() runs after
/// every change of the availability store. The first apply() acts on every
/// binding; each later one only on the bindings of modules switched on or off
/// since the one before (a key grab, a watcher's start, is work the modules
/// that stayed as they were need not redo). Main thread only.
///
/// A switched-off module keeps its saved settings: a feature is told through
/// `setAllowed` that its module is off and stops acting on its own switch,
/// which stays as the user left it, so it resumes by itself when allowed again.
class ModuleRuntime final
{
public:
    struct HotkeyBinding {
        HubModule module;
        /// The shortcut's identifier in the shortcut catalogue.
        QString id;
        std::function<void()> install;
        std::function<void()> uninstall;
        /// Puts the shortcut's entry back into the catalogue after install (may be empty).
        std::function<void()> recordInCatalog;
    };
    struct ObserverBinding {
        HubModule module;
        std::function<void()> start;
        std::function<void()> stop;
    };
    struct AllowanceBinding {
        HubModule module;
        /// true while the module is on; never writes the feature's saved setting.
        std::function<void(bool)> setAllowed;
    };

    ModuleRuntime(std::vector<HotkeyBinding> hotkeys, std::vector<ObserverBinding> observers,
                  std::vector<AllowanceBinding> allowances, std::function<void(const QString &)> removeFromCatalog,
                  std::function<void()> cancelDictationIfRecording,
                  std::function<void()> cancelFileTranscriptionIfRunning);

    /// Three passes in list order over the bindings of the modules that
    /// changed (all of them the first time): shortcuts (a switched-off
    /// dictation first cancels its recording and file transcription; off:
    /// uninstall, then leave the catalogue; on: install, then return to the
    /// catalogue), observers (stop or start), allowances.
    void apply(const HubModuleSet &off);

    std::size_t bindingCount() const { return m_hotkeys.size() + m_observers.size() + m_allowances.size(); }

private:
    std::vector<HotkeyBinding> m_hotkeys;
    std::vector<ObserverBinding> m_observers;
    std::vector<AllowanceBinding> m_allowances;
    std::function<void(const QString &)> m_removeFromCatalog;
    std::function<void()> m_cancelDictationIfRecording;
    std::function<void()> m_cancelFileTranscriptionIfRunning;
    /// The switched-off set of the last apply(); none before the first.
    std::optional<HubModuleSet> m_applied;
};

} // namespace ferrick::hub
