/*
 * Times two calendar paths: parsing one typed line into an event, and rereading today's events
 * through the calendar service on a private session bus. For the second, a calendar is written
 * below a temporary home and the environment pointed there before the bus starts, since a process
 * inherits its environment at launch. Answers arrive through Qt's event loop, so the waits run
 * that loop, and main creates the QCoreApplication first.
 */
#include "BenchRun.h"
#include "FerrickCalendar/EdsCalendarStore.h"
#include "FerrickCalendar/QuickEventParser.h"
#include "Platform/PrivateSessionBus.h"
#include "Platform/QtMainQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace ferrick;

void quickAddParse(benchmark::State &state)
{
    // Russian for "Call with the team tomorrow at 15:00 for 45 minutes": a title, a relative day,
    // a time and a length in one line.
    const QString line = QStringLiteral("Созвон с командой завтра в 15:00 на 45 минут");
    for (auto _ : state)
        benchmark::DoNotOptimize(calendar::QuickEventParser::parse(line));
}
BENCHMARK(quickAddParse)->Unit(benchmark::kMicrosecond);

// The iCalendar UTC form, such as 20240131T080000Z. The conversion to UTC has to come first,
// because the quoted Z is only a literal and converts nothing.
QString stamp(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

/// 2,000 events over two months around today: every fifth repeats (daily or weekly).
void seed(const QString &root)
{
    const QString id = QStringLiteral("bench");
    QDir().mkpath(root + QStringLiteral("/config/evolution/sources"));
    QFile source(root + QStringLiteral("/config/evolution/sources/bench.source"));
    source.open(QIODevice::WriteOnly);
    source.write("[Data Source]\nDisplayName=Bench\nEnabled=true\nParent=local-stub\n\n[Calendar]\nBackendName=local\n");
    QDir().mkpath(root + QStringLiteral("/data/evolution/calendar/") + id);
    QFile ics(root + QStringLiteral("/data/evolution/calendar/") + id + QStringLiteral("/calendar.ics"));
    ics.open(QIODevice::WriteOnly);
    QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ondrel//Bench//EN\r\n");
    const QDateTime base(QDate::currentDate().addDays(-30), QTime(8, 0));
    for (int i = 0; i < 2000; ++i) {
        // Starts lie 1296 s apart, about 67 a day, so 2000 of them cover 30 days, from 08:00
        // thirty days ago to this morning. The second term shifts each by 0 to 6 minutes.
        const QDateTime start = base.addSecs(qint64(i) * 1296 + (i % 7) * 60);
        QString rule;
        // 200 daily and 200 weekly rules, without an end: the daily ones have all begun by this
        // morning, so each also falls on today.
        if (i % 5 == 0)
            rule = i % 10 == 0 ? QStringLiteral("RRULE:FREQ=DAILY\r\n") : QStringLiteral("RRULE:FREQ=WEEKLY\r\n");
        text += QStringLiteral("BEGIN:VEVENT\r\nUID:e%1\r\nDTSTAMP:%2\r\nDTSTART:%2\r\nDTEND:%3\r\nSUMMARY:Event %1\r\n%4END:VEVENT\r\n")
                    .arg(i)
                    .arg(stamp(start), stamp(start.addSecs(1800)), rule);
    }
    text += QStringLiteral("END:VCALENDAR\r\n");
    ics.write(text.toUtf8());
}

// Runs the event loop while it waits, as the condition changes through events. The last check
// decides the result, so a condition met just at the time limit still counts.
bool waitUntil(const std::function<bool()> &condition, std::chrono::seconds within)
{
    const auto end = std::chrono::steady_clock::now() + within;
    while (!condition() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

void todaysSnapshot(benchmark::State &state)
{
    // The folders, the bus and the store stay until the process ends: the
    // service's connection may end the process when its bus goes away, which
    // must not happen before the report is written.
    static QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    seed(home.path());
    static platform::dbustest::PrivateSessionBus bus;
    if (!bus.isRunning()) {
        state.SkipWithError("no private session bus");
        return;
    }
    static platform::QtMainQueue queue;
    static calendar::EdsCalendarStore store({queue, [] { return true; }, {}, [] {
                                          return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
                                      }});
    store.start();
    // The seeded calendar has events today, so an empty list means the first reading is not in
    // yet.
    if (!waitUntil([&] { return store.isReady() && !store.todaysEvents().isEmpty(); }, std::chrono::seconds(60))) {
        state.SkipWithError("the calendar service did not answer");
        return;
    }
    int told = 0;
    const auto subscription = store.observeChanges([&] { ++told; });
    for (auto _ : state) {
        // Taken before `reread`, so a notification that comes during the call itself is counted
        // too.
        const int before = told;
        store.reread();
        waitUntil([&] { return told > before; }, std::chrono::seconds(10));
    }
    state.counters["events"] = double(store.todaysEvents().size());
}
// Real time, because the service works in another process, whose effort this program's processor
// time would leave out.
BENCHMARK(todaysSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return ferrick::bench::run(argc, argv);
}
