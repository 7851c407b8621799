#pragma once

#include <QtGlobal>

#include <optional>

namespace ferrick::platform {

/// The system's paste chord as synthetic key events. On X11 the chord is
/// Shift+Insert: editors paste the clipboard on it and terminals the primary
/// selection, which Ondrel owns together with the clipboard when it writes.
class PasteKeystrokeTransport
{
public:
    virtual ~PasteKeystrokeTransport() = default;
    PasteKeystrokeTransport(const PasteKeystrokeTransport &) = delete;
    PasteKeystrokeTransport &operator=(const PasteKeystrokeTransport &) = delete;

    /// Whether synthetic key events can be posted at all (the display is
    /// reachable and offers XTEST).
    virtual bool canPost() = 0;

    /// The key code of the paste key on the current keyboard map; none when
    /// the map has no such key.
    virtual std::optional<quint32> resolvePasteKey() = 0;

    /// Releases modifiers the person still holds, then posts exactly the paste
    /// chord on `key` (press and release). False, with nothing posted, when the
    /// events cannot be made.
    virtual bool postPaste(quint32 key) = 0;

    /// Releases held modifiers, then posts one Return press and release.
    /// False, with nothing posted, when the events cannot be made.
    virtual bool postReturn() = 0;

protected:
    PasteKeystrokeTransport() = default;
};

} // namespace ferrick::platform
