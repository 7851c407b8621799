/*
 * Connects the timer to a notification centre it shares with other users. Each operation first
 * calls `prepare()`, which puts the timer's delegate in front of the one already there. A posted
 * notification carries its token in the user info, and the delegate reads that token back from the
 * answer and passes it to `respond` with the chosen action. The phase sound is played through a
 * separate class, since the notifications themselves are silent.
 */
#include "FerrickCalendar/LivePomodoroPhaseNotificationCenter.h"

#include "Platform/SoundPlayer.h"

namespace ferrick::calendar {

namespace PomodoroPhaseNotifications {

bool isTimerCategory(const QString &categoryIdentifier)
{
    return categoryIdentifier == PomodoroPhaseNotifications::categoryIdentifier
           || categoryIdentifier == passiveCategoryIdentifier;
}

// An empty result means the answer is not the timer's and belongs to the previous delegate. A
// timer notification without a token still gives a pair, with an empty token, so it is not
// forwarded.
std::optional<std::pair<QString, QString>> incoming(const QString &categoryIdentifier,
                                                    const QMap<QString, QString> &userInfo,
                                                    const QString &actionIdentifier)
{
    if (!isTimerCategory(categoryIdentifier))
        return std::nullopt;
    return std::pair{userInfo.value(tokenKey), actionIdentifier};
}

} // namespace PomodoroPhaseNotifications

PomodoroPhaseNotificationDelegate::PomodoroPhaseNotificationDelegate(
    std::shared_ptr<platform::UserNotificationCenterDelegate> previous, Respond respond)
    : m_previous(std::move(previous))
    , m_respond(std::move(respond))
{
}

// An answer goes to one side only: to `respond` for the timer's categories, otherwise to the
// previous delegate. With no previous delegate it is dropped.
void PomodoroPhaseNotificationDelegate::didReceive(const platform::UserNotificationResponse &response)
{
    const platform::UserNotificationContent &content = response.notification.content;
    if (const auto routed = PomodoroPhaseNotifications::incoming(content.categoryIdentifier, content.userInfo,
                                                                 response.actionIdentifier)) {
        m_respond(routed->first, routed->second);
        return;
    }
    if (m_previous)
        m_previous->didReceive(response);
}

LivePomodoroPhaseNotificationCenter::LivePomodoroPhaseNotificationCenter(
    platform::UserNotificationCenter &center, PomodoroPhaseNotificationDelegate::Respond respond)
    : m_center(center)
    , m_respond(std::move(respond))
{
}

LivePomodoroPhaseNotificationCenter::~LivePomodoroPhaseNotificationCenter() = default;

void LivePomodoroPhaseNotificationCenter::prepare()
{
    // Installing twice would chain the delegate behind another of the timer's own, so only the
    // first call does the work.
    if (m_delegate)
        return;
    // The delegate is shared and may outlive this object, so its callback holds a weak reference
    // and checks it before touching any member. After this object is gone, timer answers are
    // ignored, while other answers still reach the previous delegate.
    std::weak_ptr<bool> alive = m_alive;
    m_delegate = std::make_shared<PomodoroPhaseNotificationDelegate>(
        m_center.delegate(), [this, alive](const QString &token, const QString &action) {
            if (alive.lock() && m_respond)
                m_respond(token, action);
        });
    m_center.setDelegate(m_delegate);
}

void LivePomodoroPhaseNotificationCenter::authorization(
    std::function<void(PomodoroNotificationAuthorization)> completion)
{
    prepare();
    m_center.authorization(std::move(completion));
}

void LivePomodoroPhaseNotificationCenter::requestAuthorization(std::function<void(bool granted)> completion)
{
    prepare();
    m_center.requestAuthorization(std::move(completion));
}

void LivePomodoroPhaseNotificationCenter::existingCategories(
    std::function<void(QList<platform::UserNotificationCategory>)> completion)
{
    prepare();
    m_center.categories(std::move(completion));
}

void LivePomodoroPhaseNotificationCenter::setCategories(QList<platform::UserNotificationCategory> categories)
{
    prepare();
    m_center.setCategories(std::move(categories));
}

void LivePomodoroPhaseNotificationCenter::supportsActions(std::function<void(bool)> completion)
{
    prepare();
    m_center.supportsActions(std::move(completion));
}

void LivePomodoroPhaseNotificationCenter::post(const QString &identifier, const QString &title, const QString &body,
                                               const QString &categoryIdentifier, const QString &token)
{
    prepare();
    platform::UserNotificationRequest request;
    request.identifier = identifier;
    request.content.title = title;
    request.content.body = body;
    request.content.categoryIdentifier = categoryIdentifier;
    // This must be the same key that `incoming()` reads, or the answer comes back with an empty
    // token.
    request.content.userInfo.insert(PomodoroPhaseNotifications::tokenKey, token);
    request.content.sound = platform::UserNotificationSound::none();
    m_center.add(request);
}

LivePomodoroPhaseSound::LivePomodoroPhaseSound(std::unique_ptr<platform::SoundPlayer> player)
    : m_player(std::move(player))
{
}

// Defined here because the header only forward-declares the player, and destroying it through the
// unique pointer needs the full type.
LivePomodoroPhaseSound::~LivePomodoroPhaseSound() = default;

void LivePomodoroPhaseSound::play()
{
    if (m_player)
        m_player->play(eventId);
}

} // namespace ferrick::calendar
