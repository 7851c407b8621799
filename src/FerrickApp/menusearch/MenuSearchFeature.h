#pragma once

#include "Platform/ProcessStartTime.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace ferrick::platform {
class FrontApplicationObserver;
class MainQueue;
class MenuAccessibility;
} // namespace ferrick::platform
namespace ferrick::hub {
class FrontmostAppTracker;
class LiveMenuSearchContext;
class MenuSearchModel;
} // namespace ferrick::hub

namespace ferrick::app {

/// Menu search in the running application: the accessibility service, the
/// reader and its sources, the tracker of the application last in front and
/// the search model the hub panel shows. Built with the delegate (starting
/// nothing); `start` follows activations and asks whether accessibility
/// answers, `stop` cancels any read and stops following. Main thread only.
class MenuSearchFeature final
{
public:
    struct Services {
        platform::FrontApplicationObserver &frontApplication;
        platform::MainQueue &mainQueue;
        /// This process: its own windows never become the searched application.
        qint64 ownProcessId = 0;
        /// Taken over.
        std::unique_ptr<platform::MenuAccessibility> accessibility;
        platform::ProcessStartTimeReader startTimeOf = platform::processStartTime;
    };

    explicit MenuSearchFeature(Services services);
    ~MenuSearchFeature();
    MenuSearchFeature(const MenuSearchFeature &) = delete;
    MenuSearchFeature &operator=(const MenuSearchFeature &) = delete;

    hub::MenuSearchModel &model() { return *m_model; }
    hub::FrontmostAppTracker &tracker() { return *m_tracker; }

    /// Whether menu search may read other applications, asked at every
    /// opening. Without one it is allowed whenever the desktop's
    /// accessibility service answered the last probe; the application makes
    /// it the person's Accessibility grant as well.
    void setAccessibilityAllowed(std::function<bool()> allowed);
    /// Whether the desktop's accessibility service answered the last probe.
    bool isAccessibilityServiceAvailable() const;
    /// The Accessibility grant changed: a withdrawn grant closes the search
    /// and forgets every read (nothing read under it stays pressable); a new
    /// one (or one held at start) turns the session's accessibility on where
    /// it is off and asks the service again, for the next opening. When it
    /// was off, the reads made before are forgotten and the page tells about
    /// programs started before.
    void accessibilityGrantChanged(bool granted);

    void start();
    void stop();

private:
    bool isAccessibilityAllowed() const;

    // Declared first: the sources the context keeps refer to it.
    std::unique_ptr<platform::MenuAccessibility> m_accessibility;
    std::unique_ptr<hub::LiveMenuSearchContext> m_context;
    std::unique_ptr<hub::FrontmostAppTracker> m_tracker;
    std::function<bool()> m_allowed;
    std::unique_ptr<hub::MenuSearchModel> m_model;
    /// Lives as long as this feature: answers from the worker check it.
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};

} // namespace ferrick::app
