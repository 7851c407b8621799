// A quit that lands while a dictation is being recognised. The generated
// model recognises far too fast to quit during it, so the case runs a copy of
// the application folder whose engine programs are stand-ins that never
// answer: whisper-server answers its health check and then holds the first
// recognition it is sent; whisper-cli holds its run. Each writes a line with
// its process id as it starts (and the server again when a recognition
// reaches it), so the case waits for the recognition to be under way, not for
// time. Ondrel then quits on SIGTERM: it ends with status 0 well within its
// bound, and no engine program is left running or started afterwards.
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "SpeechCase.h"
#include "TargetPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <signal.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 60s;
/// How long an orderly quit may take here: an engine program is given 2 s to
/// end, the rest is the usual teardown. A quit that waited for the recognition
/// would take its limit (minutes).
constexpr auto quitBound = 15s;

/// A whisper-server that answers its health check and holds every recognition.
const char *const serverStandIn = R"(#!%1
import http.server, os, sys, threading
starts = %2
def note(word):
    with open(starts, "a") as f:
        f.write("%s %d\n" % (word, os.getpid()))
note("server")
port = int(sys.argv[sys.argv.index("--port") + 1])
class Engine(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        body = b'{"status":"ok"}'
        self.send_response(200 if self.path == "/health" else 404)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_POST(self):
        note("recognising")
        threading.Event().wait(600)
    def log_message(self, *arguments):
        pass
http.server.HTTPServer(("127.0.0.1", port), Engine).serve_forever()
)";

/// A whisper-cli whose run never ends on its own.
const char *const cliStandIn = R"(#!/bin/sh
echo "cli $$" >> %1
exec sleep 600
)";

class OndrelRecognitionQuit : public SpeechCase<PrivateDesktopTest>
{
protected:
    void SetUp() override { setUpSpokenCase(true); }

    void TearDown() override
    {
        // A stand-in the case found still running is ended here, by its id.
        for (const Start &start : starts())
            if (isRunning(start.pid))
                ::kill(start.pid, SIGKILL);
        SpeechCase<PrivateDesktopTest>::TearDown();
    }

    struct Start {
        QString what; ///< "server", "recognising" or "cli"
        pid_t pid = 0;
    };

    QString startsPath() { return desktop().rootPath() + QStringLiteral("/engine-starts"); }

    /// Every line the stand-ins wrote, in order.
    QList<Start> starts()
    {
        QList<Start> list;
        for (const QString &line : readFileLines(startsPath())) {
            const QStringList parts = line.split(u' ');
            if (parts.size() == 2)
                list.append({parts[0], pid_t(parts[1].toInt())});
        }
        return list;
    }

    /// A process that has not ended (a zombie waiting to be reaped has).
    static bool isRunning(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        return close > 0 && text.size() > close + 2 && text.at(close + 2) != 'Z' && text.at(close + 2) != 'X';
    }

    /// A copy of the application folder (hard links where the folders share a
    /// file system, so it costs nothing) whose two Whisper programs are the
    /// stand-ins; its Ondrel, or empty.
    QString applicationWithStandIns()
    {
        const QString copy = desktop().rootPath() + QStringLiteral("/Ondrel.app");
        const QString original = OndrelProcess::applicationFolder();
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-al"), original, copy}) != 0
            && (!QDir(copy).removeRecursively()
                || QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), original, copy}) != 0))
            return {};
        const QString engines = copy + QStringLiteral("/Contents/MacOS/Ferrick_FerrickSTT.bundle/whisper-bin/");
        const QString quoted = QLatin1Char('"') + startsPath() + QLatin1Char('"');
        const auto replace = [](const QString &path, const QString &script) {
            QFile::remove(path); // only the copy's link goes
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(script.toUtf8()) > 0
                && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        if (!replace(engines + QStringLiteral("whisper-server"),
                     QString::fromLatin1(serverStandIn).arg(QStringLiteral(ONDREL_SYSTEM_PYTHON3), quoted))
            || !replace(engines + QStringLiteral("whisper-cli"), QString::fromLatin1(cliStandIn).arg(quoted)))
            return {};
        return copy + QStringLiteral("/Contents/MacOS/Ondrel");
    }

    QJsonObject snapshot() { return readSnapshot(QStringLiteral("stt")); }

    bool waitForStatus(const QString &status)
    {
        return windows().waitUntil([&] { return snapshot().value(QStringLiteral("status")).toString() == status; },
                                   deadline);
    }

    bool send(const QString &command)
    {
        return sendTestCommand(QStringLiteral("stt"), {{QStringLiteral("cmd"), command}});
    }
};

} // namespace

TEST_F(OndrelRecognitionQuit, AQuitWhileADictationIsRecognisedEndsAtOnceAndLeavesNoEngineProgram)
{
    const QString program = applicationWithStandIns();
    ASSERT_FALSE(program.isEmpty()) << "the application folder could not be copied";
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                         {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")},
                                          {QStringLiteral("PULSE_SERVER"), m_pulse.server()}},
                                         program});
    ASSERT_TRUE(ondrel.isStarted()) << ondrel.failure().toStdString();
    ASSERT_TRUE(waitForLaunched(ondrel.pid()));
    ASSERT_TRUE(waitForStatus(QStringLiteral("idle"))) << QJsonDocument(snapshot()).toJson().toStdString();

    // A dictation of spoken words, then its recognition.
    ASSERT_TRUE(send(QStringLiteral("start")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("recording"))) << QJsonDocument(snapshot()).toJson().toStdString();
    // Twice: a microphone that starts silent is restarted once.
    ASSERT_TRUE(m_pulse.play(m_speech));
    ASSERT_TRUE(m_pulse.play(m_speech));
    ASSERT_TRUE(send(QStringLiteral("stop")));
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            for (const Start &start : starts())
                if (start.what != QStringLiteral("server"))
                    return true;
            return false;
        },
        deadline))
        << "no recognition reached an engine program; "
        << QJsonDocument(snapshot()).toJson().toStdString() << ondrel.standardError().toStdString();
    ASSERT_TRUE(waitForStatus(QStringLiteral("transcribing"))) << QJsonDocument(snapshot()).toJson().toStdString();
    saveScreenshot(QStringLiteral("recognising"));

    const QList<Start> beforeQuit = starts();
    QElapsedTimer quitting;
    quitting.start();
    ASSERT_TRUE(ondrel.terminate());
    ASSERT_TRUE(ondrel.waitForExit(deadline)) << "still running after the quit";
    EXPECT_LT(quitting.elapsed(), std::chrono::milliseconds(quitBound).count())
        << "the quit took " << quitting.elapsed() << " ms";
    ASSERT_TRUE(ondrel.exitStatus());
    EXPECT_EQ(ondrel.exitStatus(), (platform::ChildExitStatus{platform::ChildExitStatus::Kind::Exited, 0}))
        << ondrel.exitStatus()->description().toStdString() << "\n" << ondrel.standardError().toStdString();

    // No engine program started once the quit began, and none is left.
    const QList<Start> all = starts();
    QStringList started;
    for (qsizetype i = beforeQuit.size(); i < all.size(); ++i)
        if (all[i].what != QStringLiteral("recognising"))
            started << all[i].what + QLatin1Char(' ') + QString::number(all[i].pid);
    EXPECT_TRUE(started.isEmpty()) << "started during the quit: " << started.join(u',').toStdString();
    for (const Start &start : all)
        EXPECT_TRUE(windows().waitUntil([&] { return !isRunning(start.pid); }, 5s))
            << start.what.toStdString() << " " << start.pid << " is still running";
}

} // namespace ferrick::e2e
