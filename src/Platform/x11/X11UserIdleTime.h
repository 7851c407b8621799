#pragma once

#include "Platform/UserIdleTime.h"

#include <QByteArray>

typedef struct _XDisplay Display;

namespace ferrick::platform {

/// The desktop's idle time from the X screen saver extension (its idle counter
/// runs whatever the screen saver's own settings are), on a connection of its
/// own opened on the first question. One short round trip per question; main
/// thread.
class X11UserIdleTime final : public UserIdleTime
{
public:
    /// `displayName` empty: $DISPLAY.
    explicit X11UserIdleTime(const QByteArray &displayName = {});
    ~X11UserIdleTime() override;

    /// Whether the display is open and has the screen saver extension.
    bool isAvailable();

    std::optional<double> secondsSinceLastInput() override;

private:
    QByteArray m_displayName;
    bool m_opened = false;
    Display *m_display = nullptr;
    bool m_hasExtension = false;
};

} // namespace ferrick::platform
