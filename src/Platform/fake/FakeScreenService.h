#pragma once

#include "Platform/ScreenService.h"

#include <map>

namespace ferrick::platform {

/// Displays a test sets; setScreens() notifies like a real reconfiguration.
class FakeScreenService final : public ScreenService
{
public:
    FakeScreenService() = default;

    QList<ScreenInfo> screens() const override { return m_screens; }
    std::optional<ScreenInfo> mainScreen() const override
    {
        if (m_main)
            return m_main;
        return m_screens.isEmpty() ? std::nullopt : std::optional(m_screens.first());
    }
    std::optional<ScreenInfo> screenUnderPointer() const override { return m_underPointer; }
    [[nodiscard]] core::Subscription observeScreenParametersChanged(std::function<void()> handler) override
    {
        return m_changed.connect(std::move(handler));
    }
    core::Rect roomForWindows(const ScreenInfo &screen) const override
    {
        const auto room = m_rooms.find(screen.displayNumber);
        return room == m_rooms.end() ? screen.visibleFrame() : room->second;
    }
    core::Rect primaryQtGeometry() const override
    {
        return m_primaryQtGeometry ? *m_primaryQtGeometry : ScreenService::primaryQtGeometry();
    }
    /// Where the primary lies on the desktop (Qt's global coordinates); by
    /// default at the origin.
    void setPrimaryQtGeometry(const core::Rect &geometry) { m_primaryQtGeometry = geometry; }

    /// Replaces the displays and notifies observers.
    void setScreens(QList<ScreenInfo> screens, std::optional<ScreenInfo> main = std::nullopt)
    {
        m_screens = std::move(screens);
        m_main = std::move(main);
        m_changed.emit();
    }
    void setScreenUnderPointer(std::optional<ScreenInfo> screen) { m_underPointer = std::move(screen); }
    /// The room windows may use on display `number` (as docks would leave it).
    void setRoomForWindows(quint32 number, const core::Rect &room) { m_rooms[number] = room; }
    std::size_t observerCount() const { return m_changed.connectionCount(); }

    /// A display with a frame and, when `inset` > 0, a housing of `notchWidth`.
    static ScreenInfo makeScreen(quint32 number, const core::Rect &frame, double inset = 0, double notchWidth = 200)
    {
        ScreenInfo screen;
        screen.displayNumber = number;
        screen.name = QStringLiteral("FAKE-%1").arg(number);
        screen.frame = frame;
        if (inset > 0)
            SimulatedNotchConfig::apply(screen, {inset, notchWidth});
        return screen;
    }

private:
    QList<ScreenInfo> m_screens;
    std::optional<ScreenInfo> m_main;
    std::optional<ScreenInfo> m_underPointer;
    std::map<quint32, core::Rect> m_rooms;
    std::optional<core::Rect> m_primaryQtGeometry;
    core::Signal<> m_changed;
};

} // namespace ferrick::platform
