#pragma once

#include "Platform/NaturalScrolling.h"

#include <QByteArray>

typedef struct _XDisplay Display;

namespace ferrick::platform {

/// Natural scrolling as the X server's input driver has it: the XInput2
/// device property "libinput Natural Scrolling Enabled" of the device that
/// sent the event, read at each question (a change the desktop makes while
/// Ondrel runs counts at once). Where a device lacks the property (another
/// driver), the desktop's setting from `desktop` (none: unknown). Its own X
/// connection, opened at construction; requests run under an error trap.
class XInputNaturalScrolling final : public NaturalScrollingReading
{
public:
    /// `displayName` empty: $DISPLAY.
    explicit XInputNaturalScrolling(std::function<std::optional<bool>()> desktop = {},
                                    const QByteArray &displayName = {});
    ~XInputNaturalScrolling() override;

    std::optional<bool> deviceSetting(qint64 deviceId) override;
    std::optional<bool> desktopSetting() override { return m_desktop ? m_desktop() : std::nullopt; }

    /// The device property read.
    static constexpr const char *propertyName = "libinput Natural Scrolling Enabled";

private:
    std::function<std::optional<bool>()> m_desktop;
    Display *m_display = nullptr;
    unsigned long m_property = 0;
};

} // namespace ferrick::platform
