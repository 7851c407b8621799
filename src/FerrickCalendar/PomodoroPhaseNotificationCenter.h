#pragma once

#include "Platform/UserNotificationCenter.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace ferrick::calendar {

using PomodoroNotificationAuthorization = platform::NotificationAuthorization;

/// What the phase notifier needs of a notification centre, so that it can run
/// against substitutes. Main thread; every completion runs later, on the main
/// thread, never before the call that asked for it has returned.
class PomodoroPhaseNotificationCenter
{
public:
    virtual ~PomodoroPhaseNotificationCenter() = default;

    virtual void authorization(std::function<void(PomodoroNotificationAuthorization)> completion) = 0;
    virtual void requestAuthorization(std::function<void(bool granted)> completion) = 0;
    virtual void existingCategories(std::function<void(QList<platform::UserNotificationCategory>)> completion) = 0;
    virtual void setCategories(QList<platform::UserNotificationCategory> categories) = 0;
    /// Whether shown notifications can carry action buttons; false without a server.
    virtual void supportsActions(std::function<void(bool)> completion) = 0;
    /// Shows one phase-end notification at once, silent (the sound plays separately).
    virtual void post(const QString &identifier, const QString &title, const QString &body,
                      const QString &categoryIdentifier, const QString &token) = 0;

protected:
    PomodoroPhaseNotificationCenter() = default;
};

/// Plays the phase-end sound and returns at once.
class PomodoroPhaseSounding
{
public:
    virtual ~PomodoroPhaseSounding() = default;
    virtual void play() = 0;
};

/// The focus timer's names in the notification centre.
namespace PomodoroPhaseNotifications {
/// Phase-end notifications that offer "Skip break".
inline const QString categoryIdentifier = QStringLiteral("app.ferrick.pomodoro.phase-end");
/// Phase-end notifications without actions.
inline const QString passiveCategoryIdentifier = QStringLiteral("app.ferrick.pomodoro.phase-end.passive");
inline const QString skipActionIdentifier = QStringLiteral("app.ferrick.pomodoro.skip-break");
/// Each request's identifier is this prefix followed by the phase token's text.
inline const QString requestIdentifierPrefix = QStringLiteral("app.ferrick.pomodoro.phase-end.");
/// The user-info key that carries the phase token's text.
inline const QString tokenKey = QStringLiteral("pomodoroPhaseToken");

bool isTimerCategory(const QString &categoryIdentifier);
/// For a notification of the timer's categories (exact comparison): the
/// token's text (empty when it carries none) and the action, unchanged.
std::optional<std::pair<QString, QString>> incoming(const QString &categoryIdentifier,
                                                    const QMap<QString, QString> &userInfo,
                                                    const QString &actionIdentifier);
} // namespace PomodoroPhaseNotifications

} // namespace ferrick::calendar
