/*
 * Turns the end of a focus-timer segment into a notification with a sound, and a press on its
 * button back into a skip. An end passes through a chain of asynchronous answers: authorisation,
 * category registration, button support, then posting. The preference and the notifier's own
 * lifetime are checked again along the way, since either can change while an answer is pending.
 * Two tokens tie both directions together: one marks the newest end handled, the other the break a
 * press may skip. The assembly at the end joins notifier and controller through weak references,
 * so neither keeps the other alive.
 */
#include "FerrickCalendar/PomodoroPhaseNotifier.h"

#include "FerrickCalendar/LivePomodoroPhaseNotificationCenter.h"
#include "FerrickCalendar/PomodoroController.h"

namespace ferrick::calendar {

namespace names = PomodoroPhaseNotifications;

// Picks the texts from what ended and what runs now. A work followed by a running 5-minute rest
// gives "Break: 5 min", and this is the one branch that asks for the Skip action.
PomodoroPhaseNotificationContent PomodoroPhaseNotificationContent::make(const PomodoroSegmentEnd &end)
{
    const bool restNow = end.nowRunning && PomodoroState::isRest(*end.nowRunning);
    if (end.ended == PomodoroState::Segment::work) {
        if (restNow && end.breakMinutes)
            return {QStringLiteral("Work is done"), QStringLiteral("Break: %1 min").arg(*end.breakMinutes), true};
        return {QStringLiteral("Work is done"), QStringLiteral("Session finished"), false};
    }
    if (end.nowRunning == PomodoroState::Segment::work)
        return {QStringLiteral("Break is over"), QStringLiteral("Back to work"), false};
    return {QStringLiteral("Break is over"), QStringLiteral("Session finished"), false};
}

PomodoroPhaseNotifier::PomodoroPhaseNotifier(std::unique_ptr<PomodoroPhaseNotificationCenter> center,
                                             std::unique_ptr<PomodoroPhaseNotificationPreference> preference,
                                             std::unique_ptr<PomodoroPhaseSounding> sound, Skip skip)
    : m_center(std::move(center))
    , m_preference(std::move(preference))
    , m_sound(std::move(sound))
    , m_skip(std::move(skip))
{
}

// Members are destroyed in reverse order of declaration, so m_alive, declared last, expires first.
// A callback the centre ran from its own destructor would find it expired and leave the notifier
// alone.
PomodoroPhaseNotifier::~PomodoroPhaseNotifier() = default;

QList<platform::UserNotificationCategory> PomodoroPhaseNotifier::categories()
{
    return {
        {names::categoryIdentifier, {{names::skipActionIdentifier, QStringLiteral("Skip break")}}, false},
        {names::passiveCategoryIdentifier, {}, false},
    };
}

void PomodoroPhaseNotifier::setEnabled(bool on)
{
    m_preference->setEnabled(on, *m_center);
}

void PomodoroPhaseNotifier::refresh()
{
    m_preference->refresh(*m_center);
}

void PomodoroPhaseNotifier::handle(const PomodoroSegmentEnd &end)
{
    if (!m_preference->isEnabled())
        return;
    const QString key = end.token.encoded();
    if (m_handledTokens.contains(key))
        return;
    // Recorded before the centre answers, so a second call with the same token does nothing while
    // the first is still waiting, and an end the centre refuses is not tried again.
    m_handledTokens.insert(key);
    m_latestToken = end.token;
    // The previous break stops being skippable here, not when the new notification appears, so
    // this holds even if posting is refused.
    m_skipToken.reset();
    std::weak_ptr<bool> alive = m_alive;
    m_center->authorization([this, alive, end](PomodoroNotificationAuthorization state) {
        if (!alive.lock() || !m_preference->isEnabled() || state != PomodoroNotificationAuthorization::authorized)
            return;
        withCategories([this, alive, end] {
            if (!alive.lock())
                return;
            // A button the server never draws would promise a skip nobody can press.
            m_center->supportsActions([this, alive, end](bool actions) {
                if (alive.lock())
                    postStep(end, actions);
            });
        });
    });
}

void PomodoroPhaseNotifier::postStep(const PomodoroSegmentEnd &end, bool serverShowsActions)
{
    if (!m_preference->isEnabled())
        return;
    PomodoroPhaseNotificationContent content = PomodoroPhaseNotificationContent::make(end);
    content.hasSkipAction = content.hasSkipAction && serverShowsActions;
    // Answers can arrive out of order. If the one for phase 7 comes after phase 8 was handled, 7
    // is still posted but leaves the skip token alone, which now belongs to 8.
    if (m_latestToken == end.token) {
        if (content.hasSkipAction)
            m_skipToken = end.token;
        else
            m_skipToken.reset();
    }
    const QString key = end.token.encoded();
    m_center->post(names::requestIdentifierPrefix + key, content.title, content.body,
                   content.hasSkipAction ? names::categoryIdentifier : names::passiveCategoryIdentifier, key);
    if (m_sound)
        m_sound->play();
}

// Runs the step at once when the categories are registered, else queues it. The first caller
// starts the registration; later ones join the queue.
void PomodoroPhaseNotifier::withCategories(std::function<void()> step)
{
    if (m_categoryRegistered) {
        step();
        return;
    }
    m_pendingPosts.push_back(std::move(step));
    if (m_categoryRegistrationInFlight)
        return;
    m_categoryRegistrationInFlight = true;
    std::weak_ptr<bool> alive = m_alive;
    m_center->existingCategories([this, alive](QList<platform::UserNotificationCategory> existing) {
        if (!alive.lock())
            return;
        // Other features' categories stay; the timer's own are replaced, never doubled.
        existing.removeIf([](const platform::UserNotificationCategory &category) {
            return names::isTimerCategory(category.identifier);
        });
        existing.append(categories());
        m_center->setCategories(existing);
        m_categoryRegistered = true;
        m_categoryRegistrationInFlight = false;
        // The queue is moved to a local first, so the loop stays valid if a step destroys the
        // notifier; the steps test the alive flag themselves.
        std::deque<std::function<void()>> steps;
        steps.swap(m_pendingPosts);
        for (const std::function<void()> &queued : steps)
            queued();
    });
}

void PomodoroPhaseNotifier::respond(const QString &requestToken, const QString &actionIdentifier)
{
    if (actionIdentifier != names::skipActionIdentifier)
        return;
    const std::optional<PomodoroPhaseToken> token = PomodoroPhaseToken::fromEncoded(requestToken);
    if (!token || !m_skipToken || !(*m_skipToken == *token))
        return;
    // Cleared before the call, so a second press on the same notification finds no token and skips
    // nothing.
    m_skipToken.reset();
    if (m_skip)
        m_skip(*token);
}

namespace PomodoroPhaseNotificationAssembly {

// The caller must pass a controller and keep the returned pointer: the controller's callback holds
// the notifier weakly, and once no owner is left, segment ends are ignored.
std::shared_ptr<PomodoroPhaseNotifier> live(const std::shared_ptr<PomodoroController> &controller,
                                            platform::DefaultsStore &defaults,
                                            platform::UserNotificationCenter &processCenter,
                                            std::unique_ptr<PomodoroPhaseNotificationCenter> center,
                                            std::unique_ptr<PomodoroPhaseSounding> sound, Decorate decorate)
{
    // The live centre exists before the notifier; the holder lets its answers
    // reach the notifier later without owning it.
    auto holder = std::make_shared<std::weak_ptr<PomodoroPhaseNotifier>>();
    if (!center) {
        center = std::make_unique<LivePomodoroPhaseNotificationCenter>(
            processCenter, [holder](const QString &token, const QString &action) {
                if (const auto notifier = holder->lock())
                    notifier->respond(token, action);
            });
    }
    if (decorate)
        center = decorate(std::move(center));
    // Taken before the move below. Ownership passes to the notifier, but the object itself stays
    // where it is, so the reference is still valid for the refresh.
    PomodoroPhaseNotificationCenter &chosen = *center;
    std::weak_ptr<PomodoroController> weakController = controller;
    auto notifier = std::make_shared<PomodoroPhaseNotifier>(
        std::move(center), std::make_unique<PomodoroPhaseNotificationPreference>(defaults), std::move(sound),
        [weakController](const PomodoroPhaseToken &token) {
            if (const auto live = weakController.lock())
                live->skipFromNotification(token);
        });
    *holder = notifier;
    controller->onSegmentEnded = [weak = std::weak_ptr<PomodoroPhaseNotifier>(notifier)](const PomodoroSegmentEnd &end) {
        if (const auto live = weak.lock())
            live->handle(end);
    };
    notifier->preference().refresh(chosen);
    return notifier;
}

} // namespace PomodoroPhaseNotificationAssembly

} // namespace ferrick::calendar
