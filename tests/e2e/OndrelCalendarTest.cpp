// The calendar in the running Ondrel on a private desktop, against a calendar
// service of the desktop's own (seeded local calendars): the Focus tab lists
// "HH:mm  title" with the next event marked; hiding a calendar drops its
// events; a move is written to the service and Undo puts it back; a daily
// event moves only today; Join hands the link to the desktop's opener (a stub
// that records it); the meeting pill shows in the notch; quick add writes
// English and Russian lines and refuses an uncertain one. Call mode pauses an
// MPRIS player at a meeting's start and resumes it at the end. Without the
// calendar service the tab shows its no-access state.
#include "CalendarSeed.h"
#include "FileWait.h"
#include "ModuleFolderCopy.h"
#include "PrivateDesktopTest.h"
#include "TargetPaths.h"
#include "Platform/EnvironmentGuard.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

using CalendarSeed::stamp;
using CalendarSeed::vevent;

class OndrelCalendar : public PrivateDesktopTest
{
protected:
    void SetUp() override
    {
        // The cases seed events hours ahead of now, all on today.
        CalendarSeed::keepMorning(m_zone);
        PrivateDesktopTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        const QTime now = QTime::currentTime();
        if (now > QTime(19, 0) || now < QTime(0, 5))
            GTEST_SKIP() << "the seeded events would fall on another day";
    }

    void seedCalendar(const QString &id, const QString &title, const QString &events)
    {
        ASSERT_TRUE(CalendarSeed::write(desktop(), id, title, events));
    }
    QString calendarFile(const QString &id) { return CalendarSeed::calendarFile(desktop(), id); }
    static void write(const QString &path, const QString &text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    /// Every calendar file of the service, joined.
    QString allCalendarText()
    {
        QString text;
        QDirIterator files(desktop().dataHome() + QStringLiteral("/evolution/calendar"), {QStringLiteral("calendar.ics")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds within = deadline)
    {
        const auto end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end) {
            if (condition())
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return condition();
    }

    /// Sends a command and answers the outcome it wrote.
    std::optional<QJsonObject> command(const QMap<QString, QString> &arguments)
    {
        QFile::remove(snapshotPath(QStringLiteral("calendar")));
        QString payload = QStringLiteral("dict:string:string:");
        QStringList pairs;
        for (auto it = arguments.begin(); it != arguments.end(); ++it)
            pairs << it.key() << it.value();
        payload += pairs.join(QLatin1Char(','));
        if (!runOnDesktop(QStringLiteral("dbus-send"),
                          {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                           QStringLiteral("/app/ferrick/DistributedNotifications"),
                           QStringLiteral("app.ferrick.DistributedNotifications.Notification"),
                           QStringLiteral("string:app.ferrick.test.calendar.command"), payload}))
            return std::nullopt;
        std::optional<QJsonObject> outcome;
        waitFor([&] {
            QFile file(snapshotPath(QStringLiteral("calendar")));
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QJsonObject read = QJsonDocument::fromJson(file.readAll()).object();
            if (read.value("command").toString() != arguments.value(QStringLiteral("cmd")))
                return false;
            outcome = read;
            return true;
        });
        return outcome;
    }
    /// The state after a snapshot, once `matches` holds (the last one otherwise).
    QJsonObject stateWhen(const std::function<bool(const QJsonObject &)> &matches, std::chrono::milliseconds within = deadline)
    {
        QJsonObject last;
        waitFor(
            [&] {
                const auto outcome = command({{QStringLiteral("cmd"), QStringLiteral("snapshot")}});
                last = outcome ? outcome->value("state").toObject() : QJsonObject();
                return matches(last);
            },
            within);
        return last;
    }
    static QStringList lines(const QJsonObject &state)
    {
        QStringList out;
        for (const QJsonValue &e : state.value("events").toArray())
            out << e.toObject().value("line").toString();
        return out;
    }
    static QString line(const QDateTime &start, const QString &title)
    {
        return start.toString(QStringLiteral("HH:mm")) + QStringLiteral("  ") + title;
    }

    OndrelProcess &startCalendarOndrel(const QMap<QString, QString> &environment = {})
    {
        EXPECT_TRUE(answerPermission(QStringLiteral("calendar"), true));
        EXPECT_TRUE(writeDefault(QStringLiteral("FKTestCalendarControl"), QStringLiteral("-bool"), QStringLiteral("true")));
        QFile::remove(snapshotPath(QStringLiteral("calendar")));
        QMap<QString, QString> env{{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}};
        env.insert(environment);
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, env});
        EXPECT_TRUE(waitFor([this] { return QFile::exists(snapshotPath(QStringLiteral("calendar"))); }, 60s))
            << "the calendar channel never armed";
        return ondrel;
    }

    /// A read-only calendar subscribed from the web is the quick-add choice;
    /// quick add writes to the default calendar in the end.
    void quickAddIntoAReadOnlyCalendarGoesToTheDefaultOne()
    {
        const QDateTime review = QDateTime::currentDateTime().addSecs(3 * 3600);
        seedCalendar(QStringLiteral("work"), QStringLiteral("Work"),
                     vevent(QStringLiteral("review-1"), QStringLiteral("Review"), review, 60));
        // A calendar subscribed from the web, which the service keeps read-only
        // (its server does not answer here).
        write(desktop().configHome() + QStringLiteral("/evolution/sources/holidays.source"),
              QStringLiteral("[Data Source]\nDisplayName=Holidays\nEnabled=true\nParent=webcal-stub\n\n"
                             "[Calendar]\nBackendName=webcal\nSelected=true\n\n"
                             "[Authentication]\nHost=127.0.0.1\nPort=9\n\n"
                             "[WebDAV Backend]\nResourceUri=http://127.0.0.1:9/holidays.ics\n"));
        ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.calendar.selectedIdentifier"), QStringLiteral("-string"),
                                 QStringLiteral("holidays")));
        startCalendarOndrel();
        ASSERT_EQ(lines(stateWhen([&](const QJsonObject &s) { return lines(s) == QStringList{line(review, "Review")}; })),
                  QStringList{line(review, "Review")});
        const auto listsHolidays = [](const QJsonObject &s) {
            for (const QJsonValue &c : s.value("calendars").toArray())
                if (c.toObject().value("id").toString() == QStringLiteral("holidays"))
                    return true;
            return false;
        };
        ASSERT_TRUE(listsHolidays(stateWhen(listsHolidays))) << "the service did not list the subscribed calendar";
        ASSERT_TRUE(command({{QStringLiteral("cmd"), QStringLiteral("open")}}));
        ASSERT_TRUE(stateWhen([](const QJsonObject &s) { return s.value("tabShown").toBool(); }).value("tabShown").toBool());

        // The service may still be opening the calendar at first: quick add then
        // asks to try again, but only until the service has judged it.
        bool added = false;
        QString error;
        for (int attempt = 0; attempt < 20 && !added; ++attempt) {
            const auto outcome =
                command({{QStringLiteral("cmd"), QStringLiteral("quickAdd")}, {QStringLiteral("text"), QStringLiteral("Dentist tomorrow at 9:30")}});
            ASSERT_TRUE(outcome);
            added = waitFor([&] { return allCalendarText().contains(QStringLiteral("SUMMARY:Dentist")); }, 3s);
            if (!added)
                error = stateWhen([](const QJsonObject &) { return true; }).value("error").toString();
        }
        EXPECT_TRUE(added) << "the last refusal: " << error.toStdString();
    }

    testsupport::EnvironmentGuard m_zone;
};

TEST_F(OndrelCalendar, FocusTabListsMovesUndoesJoinsAndAddsOnTheService)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime standup = now.addSecs(270);
    const QDateTime daily = now.addSecs(2 * 3600);
    const QDateTime review = now.addSecs(3 * 3600);
    const QDateTime gym = now.addSecs(4 * 3600);
    seedCalendar(QStringLiteral("work"), QStringLiteral("Work"),
                 vevent(QStringLiteral("standup-1"), QStringLiteral("Standup"), standup, 15,
                        QStringLiteral("DESCRIPTION:Join: https://acme.zoom.us/j/4242\r\n"))
                     + vevent(QStringLiteral("daily-1"), QStringLiteral("Daily"), daily.addDays(-3), 30,
                              QStringLiteral("RRULE:FREQ=DAILY\r\n"))
                     + vevent(QStringLiteral("review-1"), QStringLiteral("Review"), review, 60));
    seedCalendar(QStringLiteral("home"), QStringLiteral("Home"), vevent(QStringLiteral("gym-1"), QStringLiteral("Gym"), gym, 60));
    // The desktop's opener is a stub that records what it is handed.
    const QString stubs = desktop().rootPath() + QStringLiteral("/stub-bin");
    const QString opened = desktop().logsPath() + QStringLiteral("/opened.txt");
    write(stubs + QStringLiteral("/xdg-open"), QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(opened));
    QFile::setPermissions(stubs + QStringLiteral("/xdg-open"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.calendar.meetingIndicator"), QStringLiteral("-bool"),
                             QStringLiteral("true")));
    startCalendarOndrel({{QStringLiteral("PATH"), stubs + u':' + qEnvironmentVariable("PATH")}});

    const QStringList all{line(standup, "Standup"), line(daily, "Daily"), line(review, "Review"), line(gym, "Gym")};
    QJsonObject state = stateWhen([&](const QJsonObject &s) { return lines(s) == all; });
    ASSERT_EQ(lines(state), all);
    EXPECT_EQ(state.value("next").toInt(), 0);
    // The meeting pill in the collapsed notch counts the minutes left, rounded
    // up (5 at the seeding; fewer when a slow start took more than 30 s).
    const auto minutesLeft = [&] { return int(std::ceil(QDateTime::currentDateTime().secsTo(standup) / 60.0)); };
    const int mostMinutes = minutesLeft();
    state = stateWhen([](const QJsonObject &s) { return s.value("glance").toString().startsWith(QStringLiteral("\u25CF Standup")); });
    const int fewestMinutes = minutesLeft();
    const QString glance = state.value("glance").toString();
    const QRegularExpressionMatch shown =
        QRegularExpression(QStringLiteral("^\u25CF Standup \u00B7 in (\\d) min$")).match(glance);
    EXPECT_TRUE(shown.hasMatch() && shown.captured(1).toInt() >= fewestMinutes
                && shown.captured(1).toInt() <= mostMinutes)
        << glance.toStdString() << " (between " << fewestMinutes << " and " << mostMinutes << " minutes left)";

    ASSERT_TRUE(command({{QStringLiteral("cmd"), QStringLiteral("open")}}));
    state = stateWhen([](const QJsonObject &s) { return s.value("tabShown").toBool(); });
    EXPECT_TRUE(state.value("tabShown").toBool());
    saveScreenshot(QStringLiteral("focus-tab"));

    // Hiding a calendar drops its events.
    auto hidden = command({{QStringLiteral("cmd"), QStringLiteral("hide")}, {QStringLiteral("calendar"), QStringLiteral("home")},
                           {QStringLiteral("value"), QStringLiteral("true")}});
    ASSERT_TRUE(hidden);
    EXPECT_EQ(lines(hidden->value("state").toObject()), all.mid(0, 3));
    command({{QStringLiteral("cmd"), QStringLiteral("hide")}, {QStringLiteral("calendar"), QStringLiteral("home")},
             {QStringLiteral("value"), QStringLiteral("false")}});

    // A move is written to the service, and Undo puts it back.
    const auto moved = command({{QStringLiteral("cmd"), QStringLiteral("shift")}, {QStringLiteral("index"), QStringLiteral("2")},
                                {QStringLiteral("seconds"), QStringLiteral("900")}});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->value("state").toObject().value("undo").toString(),
              QStringLiteral("Moved \u201CReview\u201D 15 minutes later"));
    EXPECT_TRUE(waitFor([&] {
        QFile file(calendarFile(QStringLiteral("work")));
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(stamp(review.addSecs(900)));
    }));
    const auto undone = command({{QStringLiteral("cmd"), QStringLiteral("undo")}});
    ASSERT_TRUE(undone);
    EXPECT_EQ(lines(undone->value("state").toObject()).value(2), line(review, "Review"));
    EXPECT_EQ(undone->value("state").toObject().value("undo").toString(), QString());

    // Today's occurrence of the daily event moves; the series stays.
    const auto dailyMoved = command({{QStringLiteral("cmd"), QStringLiteral("shift")}, {QStringLiteral("index"), QStringLiteral("1")},
                                     {QStringLiteral("seconds"), QStringLiteral("3600")}});
    ASSERT_TRUE(dailyMoved);
    EXPECT_TRUE(lines(dailyMoved->value("state").toObject()).contains(line(daily.addSecs(3600), "Daily")));
    EXPECT_TRUE(waitFor([&] {
        QFile file(calendarFile(QStringLiteral("work")));
        const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        return text.contains(QStringLiteral("RECURRENCE-ID")) && text.contains(QStringLiteral("DTSTART:") + stamp(daily.addDays(-3)));
    })) << allCalendarText().toStdString();

    // Join hands the meeting link to the desktop's opener.
    ASSERT_TRUE(command({{QStringLiteral("cmd"), QStringLiteral("join")}, {QStringLiteral("index"), QStringLiteral("0")}}));
    EXPECT_TRUE(waitForLineInFile(opened, [](const QString &l) { return l == QStringLiteral("https://acme.zoom.us/j/4242"); },
                                  deadline));

    // Quick add: English and Russian lines are added; an uncertain one is not.
    for (const QString &text : {QStringLiteral("Dentist tomorrow at 9:30"), QStringLiteral("Созвон завтра в 15:00")}) {
        const auto added = command({{QStringLiteral("cmd"), QStringLiteral("quickAdd")}, {QStringLiteral("text"), text}});
        ASSERT_TRUE(added);
        const QString title = text.section(QLatin1Char(' '), 0, 0);
        EXPECT_TRUE(waitFor([&] { return allCalendarText().contains(QStringLiteral("SUMMARY:") + title); })) << title.toStdString();
    }
    const auto refused =
        command({{QStringLiteral("cmd"), QStringLiteral("quickAdd")}, {QStringLiteral("text"), QStringLiteral("Отчёт через две недели")}});
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->value("state").toObject().value("reading").toString().startsWith(
        QStringLiteral("The day wasn't fully recognised. Nothing will be added.")));
    EXPECT_EQ(refused->value("state").toObject().value("quickAddText").toString(), QStringLiteral("Отчёт через две недели"));
    saveScreenshot(QStringLiteral("quick-add-uncertain"));
    EXPECT_FALSE(allCalendarText().contains(QStringLiteral("Отчёт")));
}

TEST_F(OndrelCalendar, CallModePausesAtTheMeetingsStartAndResumesAtItsEnd)
{
    // A ten-second meeting, seeded an hour ahead and moved close only once
    // Ondrel lists it: however long the launch takes on a loaded machine, the
    // meeting has not begun (nor ended) before call mode could see it.
    const QDateTime seeded = QDateTime::currentDateTime().addSecs(3600);
    seedCalendar(QStringLiteral("work"), QStringLiteral("Work"),
                 vevent(QStringLiteral("sync-1"), QStringLiteral("Sync"), seeded, 0,
                        QStringLiteral("DESCRIPTION:https://meet.google.com/abc-defg-hij\r\n"))
                         .replace(QStringLiteral("DTEND:") + stamp(seeded), QStringLiteral("DTEND:") + stamp(seeded.addSecs(10))));
    QString error;
    auto player = desktop().startProgram(QStringLiteral(ONDREL_E2E_MPRIS_FIXTURE),
                                         {QStringLiteral("--name"), QStringLiteral("callfixture"), QStringLiteral("--title"),
                                          QStringLiteral("Song"), QStringLiteral("--length"), QStringLiteral("600")},
                                         QStringLiteral("callfixture"), {}, &error);
    ASSERT_TRUE(player) << error.toStdString();
    const QString said = desktop().logsPath() + QStringLiteral("/callfixture.out");
    ASSERT_TRUE(waitForLineInFile(said, [](const QString &l) { return l == QStringLiteral("ready"); }, deadline));
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.calendar.callMode"), QStringLiteral("-bool"), QStringLiteral("true")));
    startCalendarOndrel();
    ASSERT_EQ(lines(stateWhen([](const QJsonObject &s) { return lines(s).size() == 1; })),
              QStringList{line(seeded, "Sync")});
    // Moved through the service to start 15 s from now (whole seconds, as the stamps are).
    const QDateTime start =
        QDateTime::fromSecsSinceEpoch(QDateTime::currentDateTime().addSecs(15).toSecsSinceEpoch());
    const QDateTime end = start.addSecs(10);
    const qint64 offset = QDateTime::fromSecsSinceEpoch(seeded.toSecsSinceEpoch()).secsTo(start);
    const auto moved = command({{QStringLiteral("cmd"), QStringLiteral("shift")}, {QStringLiteral("index"), QStringLiteral("0")},
                                {QStringLiteral("seconds"), QString::number(offset)}});
    ASSERT_TRUE(moved);
    ASSERT_EQ(moved->value("state").toObject().value("error").toString(), QString());
    ASSERT_EQ(lines(stateWhen([&](const QJsonObject &s) { return lines(s) == QStringList{line(start, "Sync")}; })),
              QStringList{line(start, "Sync")});
    // Each comes at its time, not before (the stamps drop the fraction of a second).
    EXPECT_TRUE(waitForLineInFile(said, [](const QString &l) { return l == QStringLiteral("call Pause"); }, 60s));
    EXPECT_GE(QDateTime::currentDateTime(), start.addSecs(-1)) << "paused before the meeting began";
    EXPECT_TRUE(waitForLineInFile(said, [](const QString &l) { return l == QStringLiteral("call Play"); }, 60s));
    EXPECT_GE(QDateTime::currentDateTime(), end.addSecs(-1)) << "resumed before the meeting ended";
}

// A calendar chosen for quick add that the service itself keeps read-only
// (the birthdays of the address book): once the service has opened it, quick
// add forgets the choice and writes to the default calendar, never answering
// "still opening" for the rest of the run.
TEST_F(OndrelCalendar, QuickAddIntoAReadOnlyCalendarGoesToTheDefaultOne)
{
    quickAddIntoAReadOnlyCalendarGoesToTheDefaultOne();
}

namespace {

// The same service, but the start of every live view is refused (the view's
// start call fails), so no view ever reports that it has been filled: the
// refused start is all that tells Ondrel the service has opened a calendar.
class OndrelCalendarWithoutLiveViews : public OndrelCalendar
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options = OndrelCalendar::desktopOptions();
        options.refusedBusCalls = {QStringLiteral("org.gnome.evolution.dataserver.CalendarView.Start")};
        return options;
    }
};

} // namespace

// A calendar whose view does not start counts as opened: judged by its
// read-only flag as it stands, so quick add goes to the default calendar
// instead of asking to try again for the whole run.
TEST_F(OndrelCalendarWithoutLiveViews, QuickAddIntoAReadOnlyCalendarGoesToTheDefaultOne)
{
    quickAddIntoAReadOnlyCalendarGoesToTheDefaultOne();
}

TEST_F(OndrelCalendar, WithoutACalendarServiceTheTabOffersToConnect)
{
    // A computer without the calendar service: the data folders Ondrel reads
    // are the system's, less the bus services (where the service would be).
    const QString share = desktop().rootPath() + QStringLiteral("/share-without-calendar");
    ASSERT_TRUE(QDir().mkpath(share));
    for (const QString &entry : QDir(QStringLiteral("/usr/share")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry != QLatin1String("dbus-1"))
            ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/") + entry, share + u'/' + entry));
    seedCalendar(QStringLiteral("work"), QStringLiteral("Work"),
                 vevent(QStringLiteral("review-1"), QStringLiteral("Review"), QDateTime::currentDateTime().addSecs(3600), 30));
    startCalendarOndrel({{QStringLiteral("XDG_DATA_DIRS"), share}});

    // Snapshots until the channel answers (a command sent the moment it armed may come before it listens).
    ASSERT_FALSE(stateWhen([](const QJsonObject &s) { return !s.isEmpty(); }).isEmpty());
    ASSERT_TRUE(command({{QStringLiteral("cmd"), QStringLiteral("open")}}));
    const QJsonObject state = stateWhen([](const QJsonObject &s) {
        return s.value("tabShown").toBool() && s.value("emptyState").toString() == QStringLiteral("noAccess");
    });
    EXPECT_EQ(state.value("emptyState").toString(), QStringLiteral("noAccess"));
    EXPECT_FALSE(state.value("hasAccess").toBool());
    EXPECT_TRUE(lines(state).isEmpty());
    EXPECT_EQ(state.value("glance").toString(), QString());
    saveScreenshot(QStringLiteral("no-calendar-service"));
}

/// The calendar module cut short, the calendar granted, so the module is
/// loaded at launch: the loader faulted inside it and Ondrel died within a
/// second of every start.
TEST_F(OndrelCalendar, ACutShortCalendarModuleLeavesTheCalendarUnavailableAndOndrelRunning)
{
    const QString modules = ModuleFolderCopy::make(desktop().rootPath() + QStringLiteral("/modules"));
    ASSERT_FALSE(modules.isEmpty());
    ASSERT_TRUE(ModuleFolderCopy::cutInHalf(modules + QStringLiteral("/ondrel-calendar.so")));
    OndrelProcess &ondrel = startCalendarOndrel({{QStringLiteral("ONDREL_TEST_MODULES_DIR"), modules}});
    ASSERT_TRUE(waitForLaunched(ondrel.pid()));
    ASSERT_FALSE(stateWhen([](const QJsonObject &s) { return !s.isEmpty(); }).isEmpty());
    ASSERT_TRUE(command({{QStringLiteral("cmd"), QStringLiteral("open")}}));

    // A quick add is refused, saying the calendar is not available.
    QJsonObject state;
    EXPECT_TRUE(waitFor([&] {
        const auto added = command({{QStringLiteral("cmd"), QStringLiteral("quickAdd")},
                                    {QStringLiteral("text"), QStringLiteral("Dentist tomorrow at 9:30")}});
        state = added ? added->value("state").toObject() : QJsonObject();
        return state.value("error").toString().contains(QStringLiteral("not available"));
    })) << state.value("error").toString().toStdString();
    EXPECT_TRUE(state.value("tabShown").toBool());
    EXPECT_TRUE(lines(state).isEmpty());
    // The panel's tab strip once it has grown open.
    const pid_t pid = ondrel.pid();
    const auto panel = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.isFrameless() && w.geometry.height() > 100; },
        deadline);
    EXPECT_TRUE(panel) << windows().describeAll().toStdString();
    if (panel)
        EXPECT_TRUE(waitUntilStill(QRect(panel->geometry.topLeft(), QSize(panel->geometry.width(), 70))));
    saveScreenshot(QStringLiteral("calendar-module-damaged"));
    EXPECT_TRUE(ondrel.isRunning()) << "Ondrel ended: " << ondrel.exitStatus()->description().toStdString();
}

} // namespace
} // namespace ferrick::e2e
