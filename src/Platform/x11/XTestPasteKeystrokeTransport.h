#pragma once

#include "Platform/PasteKeystrokeTransport.h"

#include <QByteArray>

typedef struct _XDisplay Display;

namespace ferrick::platform {

/// Shift+Insert through XTest on a connection of its own, opened at
/// construction and used on the main thread only.
class XTestPasteKeystrokeTransport final : public PasteKeystrokeTransport
{
public:
    /// `displayName` empty: $DISPLAY.
    explicit XTestPasteKeystrokeTransport(const QByteArray &displayName = {});
    ~XTestPasteKeystrokeTransport() override;

    bool canPost() override;
    std::optional<quint32> resolvePasteKey() override;
    bool postPaste(quint32 key) override;
    bool postReturn() override;

private:
    void releaseHeldModifiers();

    Display *m_display = nullptr;
    bool m_hasXTest = false;
};

} // namespace ferrick::platform
