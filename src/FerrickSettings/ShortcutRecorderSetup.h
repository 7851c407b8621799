#pragma once

#include "FerrickCore/HotkeyCombination.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace ferrick::core {
class HotkeyArrivalCheck;
class HotkeyRecordingState;
} // namespace ferrick::core
namespace ferrick::platform {
class ChordOwnershipProbe;
class MainQueue;
class ShortcutKeyCapture;
} // namespace ferrick::platform

namespace ferrick::settings {

/// One recordable global shortcut as the settings pages describe it. The
/// recorder never stores it: an accepted combination goes to `onPick`, whose
/// owner stores it and re-registers the shortcut.
struct ShortcutRecorderSetup {
    QString id;     ///< "clipboard.open", "notes.open", "dictation.toggle" …
    QString title;  ///< "Clipboard shortcut"; used in the spoken texts
    QString action; ///< "Open clipboard history"; the row label
    QString hint;   ///< the caption when there is nothing else to say
    /// The combinations of the program's other shortcuts, each with its name.
    QHash<core::HotkeyCombination, QString> takenByOthers;
    core::HotkeyCombination current;
    std::function<void(const core::HotkeyCombination &)> onPick;
    /// The shortcut's arrival probe (null: no check is offered); owned by the feature.
    core::HotkeyArrivalCheck *arrivalCheck = nullptr;
    /// The factory combination (none: no reset is offered).
    std::optional<core::HotkeyCombination> defaultCombination;
};

/// What every recorder of the process shares; owned by the composition root.
struct HotkeyRecorderServices {
    /// Counts listening recorders; required for listening.
    core::HotkeyRecordingState *recording = nullptr;
    /// Called with true when a recorder starts listening and with false when
    /// it stops: the hotkey router lets claimed chords through meanwhile, so
    /// a chord in use as a global shortcut can be recorded. May be empty.
    std::function<void(bool suspended)> suspendSwallowing;
    /// Called with the display server's time of every key press the recorder
    /// takes, before it acts on the press: the hotkey router then routes that
    /// press to no shortcut, even when its transport sees it only after the
    /// recorded chord has become a shortcut. May be empty.
    std::function<void(std::uint32_t serverTime)> pressTaken;
    /// Takes the keys pressed in Ondrel's windows; required for listening.
    platform::ShortcutKeyCapture *keyCapture = nullptr;
    /// Tells chords another program holds; may be null (not asked).
    platform::ChordOwnershipProbe *ownership = nullptr;
    /// Times the arrival check; required for a check.
    platform::MainQueue *mainQueue = nullptr;

    bool canListen() const { return recording && keyCapture; }
};

} // namespace ferrick::settings
