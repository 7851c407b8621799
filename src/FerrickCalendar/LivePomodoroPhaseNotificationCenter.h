#pragma once

#include "FerrickCalendar/PomodoroPhaseNotificationCenter.h"

#include <memory>

namespace ferrick::platform {
class SoundPlayer;
}

namespace ferrick::calendar {

/// The delegate the timer installs in the process's notification centre: it
/// takes the answers to the timer's two categories and hands every other
/// answer to the delegate it found installed (held for its whole life).
class PomodoroPhaseNotificationDelegate final : public platform::UserNotificationCenterDelegate
{
public:
    using Respond = std::function<void(const QString &token, const QString &actionIdentifier)>;

    PomodoroPhaseNotificationDelegate(std::shared_ptr<platform::UserNotificationCenterDelegate> previous,
                                      Respond respond);

    void didReceive(const platform::UserNotificationResponse &response) override;
    const std::shared_ptr<platform::UserNotificationCenterDelegate> &previous() const { return m_previous; }

private:
    std::shared_ptr<platform::UserNotificationCenterDelegate> m_previous;
    Respond m_respond;
};

/// The timer's client of the process-wide notification centre. Its first
/// operation installs the timer's delegate (chained in front of the one
/// found); the answers to the timer's notifications reach `respond`. Posts
/// carry the token in the user info and no sound. Main thread only.
class LivePomodoroPhaseNotificationCenter final : public PomodoroPhaseNotificationCenter
{
public:
    LivePomodoroPhaseNotificationCenter(platform::UserNotificationCenter &center,
                                        PomodoroPhaseNotificationDelegate::Respond respond);
    ~LivePomodoroPhaseNotificationCenter() override;

    void authorization(std::function<void(PomodoroNotificationAuthorization)> completion) override;
    void requestAuthorization(std::function<void(bool granted)> completion) override;
    void existingCategories(std::function<void(QList<platform::UserNotificationCategory>)> completion) override;
    void setCategories(QList<platform::UserNotificationCategory> categories) override;
    void supportsActions(std::function<void(bool)> completion) override;
    void post(const QString &identifier, const QString &title, const QString &body, const QString &categoryIdentifier,
              const QString &token) override;

    /// Null until the first operation.
    const std::shared_ptr<PomodoroPhaseNotificationDelegate> &delegate() const { return m_delegate; }

private:
    void prepare();

    platform::UserNotificationCenter &m_center;
    PomodoroPhaseNotificationDelegate::Respond m_respond;
    std::shared_ptr<PomodoroPhaseNotificationDelegate> m_delegate;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

/// The phase-end sound: the sound theme's "complete" event.
class LivePomodoroPhaseSound final : public PomodoroPhaseSounding
{
public:
    static inline const QString eventId = QStringLiteral("complete");
    /// `player` may be null: silent.
    explicit LivePomodoroPhaseSound(std::unique_ptr<platform::SoundPlayer> player);
    ~LivePomodoroPhaseSound() override;
    void play() override;

private:
    std::unique_ptr<platform::SoundPlayer> m_player;
};

} // namespace ferrick::calendar
