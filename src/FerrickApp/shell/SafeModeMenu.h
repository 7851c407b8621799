#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <variant>

class QMenu;

namespace ferrick::app {

/// The safe-mode status item's menu: what happened, how to leave safe mode, and
/// at most three actions.
namespace SafeModeMenu {

enum class Door { CheckForUpdates, SendFeedback, Quit };

struct Note {
    QString text;
    friend bool operator==(const Note &, const Note &) = default;
};
struct DoorEntry {
    Door door;
    friend bool operator==(const DoorEntry &, const DoorEntry &) = default;
};
struct Separator {
    friend bool operator==(const Separator &, const Separator &) = default;
};
using Entry = std::variant<Note, DoorEntry, Separator>;

struct Actions {
    std::function<void()> checkForUpdates;
    std::function<void()> sendFeedback;
    std::function<void()> quit;
};

/// "Safe mode — modules are off".
QString title();
/// "Ondrel closed 3 times in a row within 30 s of starting" (the policy's numbers).
QString reason();

/// The three notes, a separator, the update and feedback doors when offered
/// (with a second separator after them), then Quit.
QList<Entry> entries(bool updates, bool feedback);

/// The menu of `entries`: notes disabled, "Check for Updates…", "Send
/// Feedback…", and "Quit Ondrel" with Ctrl+Q, each calling its action.
std::unique_ptr<QMenu> makeMenu(const Actions &actions, bool updates, bool feedback);

} // namespace SafeModeMenu

} // namespace ferrick::app
