/*
 * Sends one paste chord through the transport, in the order trust, key, chord. Each step runs only
 * if the one before it succeeded, so a refusal leaves nothing posted.
 */
#include "FerrickClipboard/PasteKeystroke.h"

#include "Platform/PasteKeystrokeTransport.h"

namespace ferrick::clipboard {

std::optional<quint32> PasteKeyResolver::resolveLive(platform::PasteKeystrokeTransport &transport)
{
    return transport.resolvePasteKey();
}

bool PasteKeystroke::post(platform::PasteKeystrokeTransport &transport, quint32 key)
{
    return transport.postPaste(key);
}

bool PasteKeyAvailability::found(std::optional<quint32> resolvedKey, bool ownEditorHoldsKeyboard)
{
    return resolvedKey.has_value() || ownEditorHoldsKeyboard;
}

LivePasteKeystrokeSender::LivePasteKeystrokeSender(platform::PasteKeystrokeTransport &transport,
                                                   std::function<bool()> trusted)
    : m_transport(transport)
    , m_trusted(std::move(trusted))
{
}

PasteKeystrokeResult LivePasteKeystrokeSender::sendPasteKeystroke()
{
    // An empty m_trusted counts as not trusted; calling it would throw std::bad_function_call. The
    // transport is asked last, once permission is given.
    if (!m_trusted || !m_trusted() || !m_transport.canPost())
        return PasteKeystrokeResult::NotTrusted;
    const auto key = PasteKeyResolver::resolveLive(m_transport);
    // Tests whether a key was found, not its value, so a key of 0 would still be posted.
    if (!key)
        return PasteKeystrokeResult::NoPasteKey;
    return PasteKeystroke::post(m_transport, *key) ? PasteKeystrokeResult::Posted : PasteKeystrokeResult::PostFailed;
}

} // namespace ferrick::clipboard
