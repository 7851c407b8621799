#include "FerrickApp/focus/PomodoroTestChannel.h"

#include "FerrickCalendar/PomodoroController.h"
#include "FerrickCalendar/PomodoroPhaseNotifier.h"
#include "FerrickCalendar/PomodoroTestControl.h"
#include "Platform/TestControlChannel.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace ferrick::app {

namespace names = calendar::PomodoroPhaseNotifications;
namespace control = calendar::PomodoroTestControl;

PomodoroTestNotificationCenter::PomodoroTestNotificationCenter(
    std::unique_ptr<calendar::PomodoroPhaseNotificationCenter> base, std::shared_ptr<PomodoroTestSuppression> suppression)
    : m_base(std::move(base))
    , m_suppression(std::move(suppression))
{
}

PomodoroTestNotificationCenter::~PomodoroTestNotificationCenter() = default;

void PomodoroTestNotificationCenter::authorization(
    std::function<void(calendar::PomodoroNotificationAuthorization)> completion)
{
    m_base->authorization(std::move(completion));
}

void PomodoroTestNotificationCenter::requestAuthorization(std::function<void(bool granted)> completion)
{
    m_base->requestAuthorization(std::move(completion));
}

void PomodoroTestNotificationCenter::existingCategories(
    std::function<void(QList<platform::UserNotificationCategory>)> completion)
{
    m_base->existingCategories(std::move(completion));
}

void PomodoroTestNotificationCenter::setCategories(QList<platform::UserNotificationCategory> categories)
{
    m_base->setCategories(std::move(categories));
}

void PomodoroTestNotificationCenter::supportsActions(std::function<void(bool)> completion)
{
    m_base->supportsActions(std::move(completion));
}

void PomodoroTestNotificationCenter::post(const QString &identifier, const QString &title, const QString &body,
                                          const QString &categoryIdentifier, const QString &token)
{
    if (m_suppression->suppressNotification) {
        ++m_suppression->droppedPosts;
        return;
    }
    m_base->post(identifier, title, body, categoryIdentifier, token);
}

PomodoroTestChannel::PomodoroTestChannel(std::shared_ptr<calendar::PomodoroController> controller,
                                         std::shared_ptr<calendar::PomodoroPhaseNotifier> notifier,
                                         std::shared_ptr<PomodoroTestSuppression> suppression,
                                         platform::UserNotificationCenter &center, platform::MainQueue &queue)
    : m_controller(std::move(controller))
    , m_notifier(std::move(notifier))
    , m_suppression(std::move(suppression))
    , m_center(center)
    , m_queue(queue)
{
}

PomodoroTestChannel::~PomodoroTestChannel()
{
    stop();
}

bool PomodoroTestChannel::start(bool channelsAllowed, const platform::DefaultsStore &defaults,
                                platform::DistributedNotificationCenter &commands)
{
    if (m_active)
        return true;
    std::weak_ptr<bool> alive = m_alive;
    m_channel = platform::TestControlChannel::make(
        control::feature, channelsAllowed, defaults, control::defaultsKey, commands,
        [this, alive](const platform::NotificationUserInfo &command) {
            if (!alive.lock())
                return;
            enqueue([this, command](std::function<void()> done) { handle(command, std::move(done)); });
        });
    if (!m_channel)
        return false;
    m_active = true;
    // The skip spy: every skipped rest, whoever caused it, is seen here first.
    m_savedOnSkipped = m_controller->onSkipped;
    m_controller->onSkipped = [this, alive] {
        if (!alive.lock())
            return;
        m_skipFired = true;
        if (m_savedOnSkipped)
            m_savedOnSkipped();
    };
    enqueue([this](std::function<void()> done) {
        write(QStringLiteral("armed"), true, QString(), std::move(done));
    });
    return true;
}

void PomodoroTestChannel::stop()
{
    if (!m_active)
        return;
    m_active = false;
    m_channel.reset();
    m_jobs.clear();
    m_failsafe.reset();
    m_suppression->suppressNotification = false;
    m_controller->onSkipped = std::exchange(m_savedOnSkipped, nullptr);
    if (m_sessionStarted)
        m_controller->reset();
}

void PomodoroTestChannel::enqueue(std::function<void(std::function<void()> done)> job)
{
    m_jobs.push_back(std::move(job));
    runNext();
}

void PomodoroTestChannel::runNext()
{
    if (m_busy || m_jobs.empty() || !m_active)
        return;
    m_busy = true;
    auto job = std::move(m_jobs.front());
    m_jobs.pop_front();
    std::weak_ptr<bool> alive = m_alive;
    job([this, alive] {
        if (!alive.lock())
            return;
        m_busy = false;
        runNext();
    });
}

void PomodoroTestChannel::delivered(std::function<void(QList<platform::UserNotificationRequest>)> then)
{
    m_center.deliveredNotifications([then = std::move(then)](QList<platform::UserNotificationRequest> list) {
        list.removeIf([](const platform::UserNotificationRequest &request) {
            return !request.identifier.startsWith(names::categoryIdentifier);
        });
        then(list);
    });
}

void PomodoroTestChannel::handle(const platform::NotificationUserInfo &command, std::function<void()> done)
{
    const QString name = command.contains(QStringLiteral("cmd")) ? command.value(QStringLiteral("cmd"))
                                                                 : QStringLiteral("invalid");
    const std::optional<control::Command> parsed = control::parse(command);
    if (!parsed) {
        write(name, false, QStringLiteral("unparseable command"), std::move(done));
        return;
    }
    if (const auto *session = std::get_if<control::StartSession>(&*parsed)) {
        m_skipFired = false;
        m_sessionStarted = true;
        m_controller->beginTestSession(session->workSeconds, session->restSeconds);
    } else if (const auto *suppress = std::get_if<control::SuppressNotification>(&*parsed)) {
        m_suppression->suppressNotification = suppress->value;
        armFailsafe();
    } else {
        switch (std::get<control::Simple>(*parsed)) {
        case control::Simple::status:
        case control::Simple::delivered:
            break;
        case control::Simple::enable:
            m_notifier->setEnabled(true);
            break;
        case control::Simple::disable:
            m_notifier->setEnabled(false);
            break;
        case control::Simple::reset:
            m_controller->reset();
            break;
        case control::Simple::clearDelivered: {
            std::weak_ptr<bool> alive = m_alive;
            delivered([this, alive, name, done](const QList<platform::UserNotificationRequest> &list) {
                if (!alive.lock())
                    return;
                QStringList identifiers;
                for (const platform::UserNotificationRequest &request : list)
                    identifiers << request.identifier;
                m_center.removeDeliveredNotifications(identifiers);
                write(name, true, QString(), done);
            });
            return;
        }
        case control::Simple::skipDelivered: {
            std::weak_ptr<bool> alive = m_alive;
            delivered([this, alive, name, done](const QList<platform::UserNotificationRequest> &list) {
                if (!alive.lock())
                    return;
                const auto withSkip = std::find_if(list.begin(), list.end(), [](const auto &request) {
                    return request.content.categoryIdentifier == names::categoryIdentifier;
                });
                if (withSkip == list.end()) {
                    write(name, false, QStringLiteral("no delivered notification with Skip category"), done);
                    return;
                }
                const std::shared_ptr<platform::UserNotificationCenterDelegate> delegate = m_center.delegate();
                if (!delegate) {
                    write(name, false, QStringLiteral("no installed didReceive delegate"), done);
                    return;
                }
                // Our own response value, handed to the delegate as the server's
                // ActionInvoked would be.
                platform::UserNotificationResponse response;
                response.notification = *withSkip;
                response.actionIdentifier = names::skipActionIdentifier;
                delegate->didReceive(response);
                write(name, true, QString(), done);
            });
            return;
        }
        }
    }
    write(name, true, QString(), std::move(done));
}

void PomodoroTestChannel::armFailsafe()
{
    m_failsafe.reset();
    if (!m_suppression->suppressNotification)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_failsafe = platform::schedule(m_queue, control::suppressionFailsafeSeconds, [this, alive] {
        if (alive.lock())
            m_suppression->suppressNotification = false;
    });
}

void PomodoroTestChannel::write(const QString &command, bool ok, const QString &detail, std::function<void()> done)
{
    std::weak_ptr<bool> alive = m_alive;
    m_center.authorization([this, alive, command, ok, detail, done](platform::NotificationAuthorization state) {
        if (!alive.lock())
            return;
        delivered([this, alive, command, ok, detail, done, state](const QList<platform::UserNotificationRequest> &list) {
            if (!alive.lock() || !m_active)
                return;
            QStringList identifiers;
            bool hasSkip = false;
            for (const platform::UserNotificationRequest &request : list) {
                identifiers << request.identifier;
                hasSkip = hasSkip || request.content.categoryIdentifier == names::categoryIdentifier;
            }
            identifiers.sort();
            const QString authorization = state == platform::NotificationAuthorization::authorized
                                              ? QStringLiteral("authorized")
                                          : state == platform::NotificationAuthorization::notDetermined
                                              ? QStringLiteral("notDetermined")
                                          : state == platform::NotificationAuthorization::unavailable
                                              ? QStringLiteral("unavailable")
                                              : QStringLiteral("denied");
            const QJsonObject outcome{
                {QStringLiteral("command"), command},
                {QStringLiteral("ok"), ok},
                {QStringLiteral("detail"), detail},
                {QStringLiteral("authorization"), authorization},
                {QStringLiteral("segment"), calendar::PomodoroState::segmentName(m_controller->state().segment())},
                {QStringLiteral("running"), m_controller->isRunning()},
                {QStringLiteral("enabled"), m_notifier->preference().isEnabled()},
                {QStringLiteral("deliveredCount"), identifiers.size()},
                {QStringLiteral("deliveredIdentifiers"), QJsonArray::fromStringList(identifiers)},
                {QStringLiteral("deliveredHasSkipCategory"), hasSkip},
                {QStringLiteral("skipFired"), m_skipFired},
                {QStringLiteral("timestamp"), static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0},
                {QStringLiteral("notificationSuppressed"), m_suppression->suppressNotification},
                {QStringLiteral("droppedPosts"), m_suppression->droppedPosts},
                {QStringLiteral("glance"), (glance ? glance() : std::nullopt).value_or(QString())},
            };
            m_channel->writeSnapshot(outcome);
            done();
        });
    });
}

} // namespace ferrick::app
