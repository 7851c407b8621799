#pragma once

#include "FerrickCalendar/PomodoroPhaseNotificationCenter.h"
#include "FerrickCalendar/PomodoroPhaseNotificationPreference.h"
#include "FerrickCalendar/PomodoroState.h"

#include <QSet>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace ferrick::calendar {

class PomodoroController;

/// The texts of one phase-end notification, and whether it offers "Skip break".
struct PomodoroPhaseNotificationContent {
    QString title;
    QString body;
    bool hasSkipAction = false;
    static PomodoroPhaseNotificationContent make(const PomodoroSegmentEnd &end);
    friend bool operator==(const PomodoroPhaseNotificationContent &, const PomodoroPhaseNotificationContent &) = default;
};

/// Posts a notification and plays the phase-end sound when a segment ends
/// (each segment end once, only while the preference is on and the centre
/// authorises), registers the timer's two categories once (keeping those of
/// other features), and turns a "Skip break" press into a skip, only for the
/// break of the most recent notification. A server that shows no action
/// buttons gets the notification without Skip (the focus tab's Skip stays).
/// Main thread only.
class PomodoroPhaseNotifier
{
public:
    using Skip = std::function<void(const PomodoroPhaseToken &token)>;

    PomodoroPhaseNotifier(std::unique_ptr<PomodoroPhaseNotificationCenter> center,
                          std::unique_ptr<PomodoroPhaseNotificationPreference> preference,
                          std::unique_ptr<PomodoroPhaseSounding> sound, Skip skip);
    ~PomodoroPhaseNotifier();
    PomodoroPhaseNotifier(const PomodoroPhaseNotifier &) = delete;
    PomodoroPhaseNotifier &operator=(const PomodoroPhaseNotifier &) = delete;

    PomodoroPhaseNotificationPreference &preference() { return *m_preference; }
    PomodoroPhaseNotificationCenter &center() { return *m_center; }

    void handle(const PomodoroSegmentEnd &end);
    void respond(const QString &requestToken, const QString &actionIdentifier);
    void setEnabled(bool on);
    void refresh();

    /// The two categories the timer registers.
    static QList<platform::UserNotificationCategory> categories();

private:
    void postStep(const PomodoroSegmentEnd &end, bool serverShowsActions);
    void withCategories(std::function<void()> step);

    std::unique_ptr<PomodoroPhaseNotificationCenter> m_center;
    std::unique_ptr<PomodoroPhaseNotificationPreference> m_preference;
    std::unique_ptr<PomodoroPhaseSounding> m_sound;
    Skip m_skip;
    QSet<QString> m_handledTokens;
    std::optional<PomodoroPhaseToken> m_latestToken;
    std::optional<PomodoroPhaseToken> m_skipToken;
    bool m_categoryRegistered = false;
    bool m_categoryRegistrationInFlight = false;
    std::deque<std::function<void()>> m_pendingPosts;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

/// Builds the live notifier and wires it to the controller.
namespace PomodoroPhaseNotificationAssembly {

using Decorate = std::function<std::unique_ptr<PomodoroPhaseNotificationCenter>(
    std::unique_ptr<PomodoroPhaseNotificationCenter>)>;

/// The centre is `center`, or else the live one over `processCenter`, passed
/// through `decorate` when given. Sets the controller's onSegmentEnded; a Skip
/// press skips only while the controller's phase token is the pressed one.
/// Refreshes the preference (which asks the centre only while it is on).
std::shared_ptr<PomodoroPhaseNotifier> live(const std::shared_ptr<PomodoroController> &controller,
                                            platform::DefaultsStore &defaults,
                                            platform::UserNotificationCenter &processCenter,
                                            std::unique_ptr<PomodoroPhaseNotificationCenter> center,
                                            std::unique_ptr<PomodoroPhaseSounding> sound, Decorate decorate);

} // namespace PomodoroPhaseNotificationAssembly

} // namespace ferrick::calendar
