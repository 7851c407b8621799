#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace ferrick::platform {
class PasteKeystrokeTransport;
}

namespace ferrick::clipboard {

enum class PasteKeystrokeResult {
    Posted,     ///< the paste chord went out
    NotTrusted, ///< synthetic input is not allowed; nothing was tried
    NoPasteKey, ///< the keyboard map has no paste key; nothing was posted
    PostFailed, ///< the key was found but the events could not be made
};

/// Sends the paste keystroke to the front application.
class PasteKeystrokeSending
{
public:
    virtual ~PasteKeystrokeSending() = default;
    virtual PasteKeystrokeResult sendPasteKeystroke() = 0;
};

/// The paste key on the current keyboard map, looked up at every paste (no
/// cache, so a map change between two pastes is honoured).
namespace PasteKeyResolver {
std::optional<quint32> resolveLive(platform::PasteKeystrokeTransport &transport);
}

namespace PasteKeystroke {
/// Posts the chord on `key`; false, with nothing posted, when it cannot.
/// Does not check trust.
bool post(platform::PasteKeystrokeTransport &transport, quint32 key);
} // namespace PasteKeystroke

namespace PasteKeyAvailability {
/// A paste is possible when a key was resolved, or when one of Ondrel's own
/// text fields has the keyboard (it then pastes through its own action).
bool found(std::optional<quint32> resolvedKey, bool ownEditorHoldsKeyboard);
} // namespace PasteKeyAvailability

/// The production sender: trust first, then the key, then the chord. Cheap;
/// made for each paste.
class LivePasteKeystrokeSender final : public PasteKeystrokeSending
{
public:
    /// `trusted`: whether Ondrel may post synthetic input (the accessibility
    /// permission, and XTEST on the display).
    LivePasteKeystrokeSender(platform::PasteKeystrokeTransport &transport, std::function<bool()> trusted);

    bool isTrusted() const { return m_trusted(); }
    PasteKeystrokeResult sendPasteKeystroke() override;

private:
    platform::PasteKeystrokeTransport &m_transport;
    std::function<bool()> m_trusted;
};

} // namespace ferrick::clipboard
