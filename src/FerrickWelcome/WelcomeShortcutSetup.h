#pragma once

#include "FerrickCore/HotkeyCombination.h"
#include "FerrickCoreTypes/Signal.h"

#include <QHash>
#include <QString>

#include <functional>

namespace ferrick::core {
class HotkeyArrivalCheck;
}
namespace ferrick::stt {
class STTHotkeySettings;
}

namespace ferrick::welcome {

/// The dictation shortcut as the dictation try-it page checks and changes it.
/// The settings and the arrival check must outlive the value.
struct WelcomeShortcutSetup {
    stt::STTHotkeySettings *settings = nullptr;
    core::HotkeyArrivalCheck *arrivalCheck = nullptr;
    /// The combinations other global shortcuts use, each with its owner's
    /// name; the dictation shortcut itself is left out.
    std::function<QHash<core::HotkeyCombination, QString>()> takenBy;

    /// The shortcut now set, as the recorder shows it.
    core::HotkeyCombination current() const;
    /// Its printed label ("Ctrl+Alt+D").
    QString label() const;
    /// Stores a recorded combination. A key name outside the key table changes
    /// nothing and gives false.
    bool apply(const core::HotkeyCombination &combination) const;
    QHash<core::HotkeyCombination, QString> taken() const;
    /// Calls `handler` after each change of the shortcut; nothing without settings.
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) const;
};

} // namespace ferrick::welcome
