#pragma once

#include "Platform/MainQueue.h"
#include "Platform/TestControlChannel.h"

#include <QJsonObject>

#include <map>
#include <memory>

namespace ferrick::calendar {
class CalendarController;
class CalendarTestStore;
} // namespace ferrick::calendar

namespace ferrick::app {

class FocusTab;

/// Lets an outside test driver create and delete events in a calendar of its
/// own ("Ondrel Test", titles beginning "Ferrick gate — "), hold the
/// calendar's reload, and drive and read the Focus tab and the meeting glance.
/// Each command writes one outcome to <temp>/ferrick-test-calendar.json, one
/// it cannot carry out too (its detail "refused: " and why). Armed
/// by "FKTestCalendarControl" in a build that allows test channels.
class CalendarTestChannel final
{
public:
    static inline const QString armingKey = QStringLiteral("FKTestCalendarControl");
    static inline const QString titlePrefix = QStringLiteral("Ferrick gate \u2014 ");
    static inline const QString testCalendarTitle = QStringLiteral("Ondrel Test");
    static constexpr double selfDeleteAfter = 120;
    static constexpr double failsafeAfter = 300;

    struct Sources {
        calendar::CalendarController &controller;
        /// The channel's own connection to the calendar service.
        std::shared_ptr<calendar::CalendarTestStore> store;
        platform::MainQueue &mainQueue;
        std::function<double()> now;
        std::function<FocusTab *()> tab;
        std::function<void()> openTab;
        std::function<std::optional<QString>()> glance;
        std::function<std::optional<QString>()> menuBar;
        /// Where outcomes go; empty: <temp>/ferrick-test-calendar.json.
        QString snapshotPath = {};
    };

    static std::unique_ptr<CalendarTestChannel> make(Sources sources, bool channelsAllowed,
                                                     const platform::DefaultsStore &defaults,
                                                     platform::DistributedNotificationCenter &center);
    ~CalendarTestChannel();

    /// Unregisters, lifts a held suppression and deletes the events still waiting.
    void stop();

    /// Whether a tag names a created event: 1 to 64 ASCII letters, digits or "-".
    static bool isAcceptableTag(const QString &tag);

private:
    explicit CalendarTestChannel(Sources sources);
    void handle(const platform::NotificationUserInfo &command);
    void createEvent(const QString &tag, qint64 minutes);
    void deleteEvent(const QString &identifier, std::function<void(bool, QString)> done);
    void suppress(bool value);
    void write(const QString &command, const QString &identifier, bool created, bool seen, bool deleted,
               const QString &detail, const QString &calendarTitle = {}, QJsonObject extra = {});
    QJsonObject state() const;

    Sources m_in;
    std::unique_ptr<platform::TestControlChannel> m_channel;
    bool m_reloadSuppressed = false;
    platform::ScheduledTask m_failsafe;
    std::map<QString, platform::ScheduledTask> m_pending;
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};

} // namespace ferrick::app
