/*
 * Holds what the notch surface tests share: fakes for the screen, panel, event monitors and accent
 * colour, bundled into the services from which a surface is built. A test acts through a fake,
 * lets time pass by advancing the queue, and reads the result from the surface, the panel or the
 * log. The surface is built at its first use, so a test can prepare the fakes before that.
 */
#pragma once

#include "FerrickHub/HubHoverOpenScheduling.h"
#include "FerrickHub/NotchSurface.h"

#include "FerrickCore/LiveAccessibilityDisplayReader.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/FakeAccessibilityDisplayOptions.h"
#include "Platform/fake/FakeEventMonitors.h"
#include "Platform/fake/FakePanelWindow.h"
#include "Platform/fake/FakeScreenService.h"
#include "Platform/fake/FakeSystemAccentColor.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace ferrick::hub::testsupport {

inline constexpr qint64 ownPid = 4242;

/// A notch surface over fake screens, a fake panel and fake monitors, with a
/// manual clock and main queue. The main display is 1512 × 982 with a 32-point
/// housing (notch frame 654, 950, 204, 32).
class NotchSurfaceFixture : public ::testing::Test
{
protected:
    NotchSurfaceFixture()
    {
        screens.setScreens({mainScreen()});
    }

    static platform::ScreenInfo mainScreen()
    {
        return platform::FakeScreenService::makeScreen(1, {{0, 0}, {1512, 982}}, 32);
    }

    HubPlatformServices services()
    {
        HubPlatformServices services{screens,  panels,        globalEvents, frontApp,     localEvents,
                                     queue,    defaults,      &accessibility, ownPid,     &systemAccent};
        // Read at each call, so a test can set serverNow after the surface exists and before an
        // opening.
        services.serverTime = [this] { return serverNow; };
        return services;
    }

    // Builds the surface on the first call and returns the same one afterwards. After
    // destroySurface a further call would build a new one.
    NotchSurface &surface()
    {
        if (!m_surface)
            m_surface = std::make_shared<NotchSurface>(services(), std::nullopt, scheduler, reader);
        return *m_surface;
    }
    std::shared_ptr<NotchSurface> sharedSurface()
    {
        surface();
        return m_surface;
    }
    void destroySurface() { m_surface.reset(); }

    // Null while the surface is hidden, because the window is released then.
    platform::FakePanelWindow *panel() const { return panels.current(); }
    /// The display server's time the surface reads (none: unknown).
    std::optional<std::uint32_t> serverNow;

    // Each call makes a new id, so a test that updates or dismisses the content later has to keep
    // the returned value.
    static core::HubContent content(const QString &text)
    {
        return {core::HubContentID::make(), core::ModuleID::Hub, text, core::HubContentLifetime::liveActivity};
    }

    /// Gives the surface a provider and expands it with active content.
    void expandWithContent()
    {
        // The provider has to be set before the transition, since an expansion without one is
        // refused.
        surface().setExpandedContentProvider([this] {
            ++providerCalls;
            return new QLabel(QStringLiteral("panel"));
        });
        surface().transition(core::HubPresentationState::Expanded);
        surface().setExpandedContentActive(true);
    }

    platform::CaptureLogSink::Installed log;
    platform::MemoryDefaultsStore defaults;
    platform::FakeScreenService screens;
    platform::FakePanelWindowFactory panels;
    platform::FakeGlobalEventMonitor globalEvents;
    platform::FakeFrontApplicationObserver frontApp;
    platform::FakeLocalEventMonitor localEvents;
    platform::ManualClock clock{1000};
    // Works on the clock above it; members that refer to others are declared after them.
    platform::ManualMainQueue queue{clock};
    platform::FakeAccessibilityDisplayOptions accessibility;
    platform::FakeSystemAccentColor systemAccent;
    core::LiveAccessibilityDisplayReader reader{accessibility};
    TimerHubHoverOpenScheduler scheduler{queue};
    int providerCalls = 0;

private:
    // Declared last so that it is destroyed first, while the fakes it refers to still exist.
    std::shared_ptr<NotchSurface> m_surface;
};

} // namespace ferrick::hub::testsupport
