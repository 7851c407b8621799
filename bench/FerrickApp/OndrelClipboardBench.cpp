// The running Ondrel on a private desktop, as another program copies:
//   CopyToRow: from the copy (this program taking the clipboard with a short
//     text) to the row in clipboard.db, the median of 25 copies. Goal: under
//     20 ms at the median.
//   LargeCopyStall: the longest the main thread is kept from answering while
//     a 20 MB text is read, judged and stored, measured with round trips of a
//     D-Bus call that the main thread answers. Goal: under 50 ms.
#include "BenchRun.h"
#include "DesktopWindows.h"
#include "OndrelProcess.h"
#include "PrivateDesktop.h"
#include "Platform/x11/X11Pasteboard.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ferrick::e2e::DesktopWindows;
using ferrick::e2e::OndrelProcess;
using ferrick::e2e::PrivateDesktop;
using ferrick::e2e::WindowInfo;
using ferrick::platform::PasteboardRepresentation;
using ferrick::platform::X11Pasteboard;

namespace {

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

/// Reads clipboard.db as another process would, without blocking Ondrel.
class HistoryReader
{
public:
    explicit HistoryReader(const QString &folder)
        : m_path((folder + QStringLiteral("/clipboard.db")).toUtf8())
    {
    }
    ~HistoryReader()
    {
        sqlite3_finalize(m_find);
        sqlite3_close(m_db);
    }

    bool hasRowStartingWith(const QString &preview)
    {
        if (!m_find && !open())
            return false;
        sqlite3_reset(m_find);
        const QByteArray pattern = preview.toUtf8() + '%';
        sqlite3_bind_text(m_find, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        return sqlite3_step(m_find) == SQLITE_ROW;
    }

private:
    bool open()
    {
        if (!m_db && sqlite3_open_v2(m_path.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
            return false;
        }
        sqlite3_busy_timeout(m_db, 100);
        return sqlite3_prepare_v2(m_db, "SELECT 1 FROM clipboard_items WHERE preview LIKE ?1 LIMIT 1", -1, &m_find,
                                  nullptr)
            == SQLITE_OK;
    }

    QByteArray m_path;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_find = nullptr;
};

/// Polls until the row is there (every 0.2 ms); the time it was seen.
std::optional<Clock::time_point> waitForRow(HistoryReader &history, const QString &preview,
                                            std::chrono::seconds timeout)
{
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        if (history.hasRowStartingWith(preview))
            return Clock::now();
        std::this_thread::sleep_for(200us);
    }
    return std::nullopt;
}

std::vector<PasteboardRepresentation> text(const QByteArray &utf8)
{
    return {{QStringLiteral("UTF8_STRING"), utf8}};
}

/// Ondrel started on its own desktop with a notch, past its launch, with its
/// capture running (a first copy has become a row), and another program that
/// copies.
struct RunningOndrel {
    PrivateDesktop desktop;
    std::optional<DesktopWindows> windows;
    std::optional<OndrelProcess> ondrel;
    std::optional<WindowInfo> notch;
    std::optional<X11Pasteboard> otherProgram;
    std::optional<HistoryReader> history;
    QString failure;

    RunningOndrel()
    {
        if (!desktop.isRunning()) {
            failure = desktop.failure();
            return;
        }
        windows.emplace(desktop.displayName());
        ondrel.emplace(desktop,
                       OndrelProcess::Options{{QStringLiteral("--gate-no-banner")},
                                              {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
        const pid_t pid = ondrel->pid();
        notch = windows->waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, 60s);
        if (!notch) {
            failure = QStringLiteral("no notch on screen within 60 s");
            return;
        }
        otherProgram.emplace(desktop.displayName());
        history.emplace(desktop.ondrelDataDirectory());
        // What is on the clipboard when the capture starts is not recorded, and
        // the notch shows before the capture runs: copy again until one is a row.
        for (int attempt = 0; attempt < 60; ++attempt) {
            otherProgram->write(text(QStringLiteral("warm-up copy %1").arg(attempt).toUtf8()));
            if (waitForRow(*history, QStringLiteral("warm-up copy"), 1s))
                return;
        }
        failure = QStringLiteral("no warm-up copy became a row within 60 s");
    }
};

void CopyToRow(benchmark::State &state)
{
    for (auto _ : state) {
        RunningOndrel running;
        if (!running.failure.isEmpty()) {
            state.SkipWithError(running.failure.toStdString().c_str());
            return;
        }
        X11Pasteboard &otherProgram = *running.otherProgram;
        HistoryReader &history = *running.history;
        std::vector<double> latencies;
        for (int i = 0; i < 25; ++i) {
            std::this_thread::sleep_for(300ms); // copies apart, as a person makes them
            const QString label = QStringLiteral("timed copy %1 of a few words").arg(i);
            const auto copied = Clock::now();
            otherProgram.write(text(label.toUtf8()));
            const auto stored = waitForRow(history, label, 10s);
            if (!stored) {
                state.SkipWithError("a copy never became a row");
                return;
            }
            latencies.push_back(milliseconds(*stored - copied));
        }
        std::sort(latencies.begin(), latencies.end());
        const double median = latencies[latencies.size() / 2];
        state.SetIterationTime(median / 1000.0);
        state.counters["median_ms"] = median;
        state.counters["min_ms"] = latencies.front();
        state.counters["p90_ms"] = latencies[latencies.size() * 9 / 10];
        state.counters["max_ms"] = latencies.back();
    }
}
BENCHMARK(CopyToRow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

/// Round trips of a D-Bus call that Ondrel's main thread answers: the
/// introspection of its services entry (an object whose calls the bus
/// connection hands to the main thread), on a connection of its own.
/// (_NET_WM_PING cannot serve: the answer goes to the root window for the
/// window manager, and the X server gives it to the window manager alone.)
class MainThreadProbe
{
public:
    explicit MainThreadProbe(const QString &busAddress)
        : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("main-thread-probe")))
    {
    }
    ~MainThreadProbe()
    {
        m_bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(QStringLiteral("main-thread-probe"));
    }
    bool isAvailable() const { return m_bus.isConnected(); }

    /// One round trip; none when no answer came within `timeout`.
    std::optional<Clock::duration> roundTrip(std::chrono::milliseconds timeout)
    {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("app.ferrick.Ondrel"), QStringLiteral("/app/ferrick/Ondrel/Shelf"),
            QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        const auto sent = Clock::now();
        const QDBusMessage answer = m_bus.call(call, QDBus::Block, int(timeout.count()));
        if (answer.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        return Clock::now() - sent;
    }

private:
    QDBusConnection m_bus;
};

void LargeCopyStall(benchmark::State &state)
{
    for (auto _ : state) {
        RunningOndrel running;
        if (!running.failure.isEmpty()) {
            state.SkipWithError(running.failure.toStdString().c_str());
            return;
        }
        X11Pasteboard &otherProgram = *running.otherProgram;
        HistoryReader &history = *running.history;
        MainThreadProbe probe(running.desktop.busAddress());
        if (!probe.isAvailable() || !probe.roundTrip(5s)) {
            state.SkipWithError("Ondrel's services entry does not answer on the session bus");
            return;
        }
        double idleLongest = 0;
        for (int i = 0; i < 50; ++i)
            idleLongest = std::max(idleLongest, milliseconds(probe.roundTrip(5s).value_or(5s)));

        const QByteArray words = "plain words, nothing secret in them; ";
        QByteArray large = "large copy ";
        large += words.repeated(20'000'000 / words.size() + 1);
        large.truncate(20'000'000);
        const auto copied = Clock::now();
        otherProgram.write(text(large));
        double longest = 0;
        int roundTrips = 0;
        std::optional<Clock::time_point> stored;
        while (!stored && Clock::now() - copied < 60s) {
            const auto roundTrip = probe.roundTrip(10s);
            longest = std::max(longest, roundTrip ? milliseconds(*roundTrip) : 10'000.0);
            ++roundTrips;
            if (history.hasRowStartingWith(QStringLiteral("large copy ")))
                stored = Clock::now();
        }
        if (!stored) {
            state.SkipWithError("the 20 MB copy never became a row");
            return;
        }
        state.SetIterationTime(longest / 1000.0);
        state.counters["longest_stall_ms"] = longest;
        state.counters["idle_longest_round_trip_ms"] = idleLongest;
        state.counters["copy_to_row_ms"] = milliseconds(*stored - copied);
        state.counters["round_trips"] = roundTrips;
    }
}
BENCHMARK(LargeCopyStall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return ferrick::bench::run(argc, argv);
}
