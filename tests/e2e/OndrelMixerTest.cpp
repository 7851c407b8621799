// The per-application mixer in the real Ondrel on a private desktop and a
// private sound server, driven through its test channel; and the Media tab's
// "Play through" menu making an output the server's default.

#include "FileWait.h"
#include "PlayerFixtures.h"
#include "PrivateDesktopTest.h"
#include "PrivatePulseServer.h"
#include "TargetPaths.h"

#include "Platform/pulse/PulseSoundServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

namespace ferrick::e2e {

namespace {

using namespace std::chrono_literals;
// This bounds each single wait, not a whole test, so a test with several waits may run well past
// it.
constexpr auto deadline = 30s;

// Two tone players run on one private server, fixture-a on the output "spk" and fixture-b on
// "second". Commands go to Ondrel over the bus, while results are mostly read from the server
// itself, through m_server or pactl, so a check does not rest on what Ondrel says about itself.
class OndrelMixer : public PrivateDesktopTest
{
protected:
    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        // A fatal failure or a skip inside the base SetUp returns only from that function, so it
        // has to be asked for here before the desktop is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        ONDREL_REQUIRE_PULSE(m_pulse);
        m_server = std::make_shared<platform::PulseSoundServer>(m_pulse.server(), 5.0);
        m_tone = desktop().rootPath() + QStringLiteral("/tone.raw");
        ASSERT_TRUE(writeTone(m_tone, 60));
        // startOndrelAndWait takes the existence of this file as the sign that the channel is up,
        // so no older copy may be there when Ondrel starts.
        QFile::remove(snapshotPath(QStringLiteral("mixer")));
        ASSERT_TRUE(writeDefault(QStringLiteral("FKTestMixerControl"), QStringLiteral("-bool"), QStringLiteral("true")));
        // The players stand on different outputs so that the monitor of "spk" carries fixture-a
        // alone and its level can be measured without fixture-b.
        m_fixtureA = startFixture(QStringLiteral("fixture-a"), QStringLiteral("spk"));
        m_fixtureB = startFixture(QStringLiteral("fixture-b"), QStringLiteral("second"));
        ASSERT_TRUE(m_fixtureA && m_fixtureB);
        // A started process has no stream yet. The tests dereference stream(pid) without a check,
        // which holds only once both streams are listed.
        ASSERT_TRUE(waitUntil([&] { return stream(m_fixtureA->pid()) && stream(m_fixtureB->pid()); }));
    }

    void TearDown() override
    {
        m_fixtureA.reset();
        m_fixtureB.reset();
        PrivateDesktopTest::TearDown();
    }

    std::unique_ptr<SpawnedProgram> startFixture(const QString &name, const QString &sink)
    {
        return startTonePlayer(desktop(), name, m_tone, m_pulse.server(), sink);
    }

    // The caller must have removed the mixer snapshot: SetUp does it for the first start, and a
    // test that starts Ondrel again does it itself. m_ondrel then points at the latest process.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    pid_t startOndrelAndWait()
    {
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                             {{QStringLiteral("PULSE_SERVER"), m_pulse.server()},
                                              {QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
        EXPECT_TRUE(ondrel.isStarted());
        m_ondrel = &ondrel;
        EXPECT_TRUE(waitUntil([this] { return QFile::exists(snapshotPath(QStringLiteral("mixer"))); }))
            << "the mixer test channel did not arm";
        return ondrel.pid();
    }

    bool waitUntil(const std::function<bool()> &condition) { return windows().waitUntil(condition, deadline); }

    // Sends the payload as one bus signal. dbus-send takes a dictionary as a flat list, and QMap
    // gives the keys in sorted order, so a mix of pid 1 at 0.5 becomes
    // "dict:string:string:cmd,mix,pid,1,volume,0.5". The comma separates entries, so no key or
    // value may contain one. A signal has no reply: true means that dbus-send ran, not that Ondrel
    // acted, so callers wait for the effect.
    bool sendCommand(const QMap<QString, QString> &payload)
    {
        QString entries = QStringLiteral("dict:string:string:");
        QStringList pairs;
        for (auto it = payload.begin(); it != payload.end(); ++it)
            pairs << it.key() << it.value();
        entries += pairs.join(u',');
        return runOnDesktop(QStringLiteral("dbus-send"),
                            {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                             QStringLiteral("/app/ferrick/DistributedNotifications"),
                             QStringLiteral("app.ferrick.DistributedNotifications.Notification"),
                             QStringLiteral("string:app.ferrick.test.mixer.command"), entries});
    }

    QJsonObject snapshot()
    {
        return readSnapshot(QStringLiteral("mixer"));
    }

    // Asks the server anew at each call and returns the first stream of that process. No value
    // means either that the list could not be read or that the process has no stream in it.
    std::optional<platform::SoundStream> stream(pid_t pid)
    {
        if (const auto streams = m_server->streams()) {
            for (const auto &s : *streams) {
                if (s.pid == pid)
                    return s;
            }
        }
        return std::nullopt;
    }

    /// The pactl block of the stream of `pid`.
    QString pactlBlock(pid_t pid)
    {
        // Splitting at the heading leaves one piece per stream, each starting with its index. The
        // empty piece before the first heading is dropped.
        const QStringList blocks = m_pulse.pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")})
                                       .split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts);
        for (const QString &block : blocks) {
            // The closing quote is part of the match, so pid 12 does not find the block of pid
            // 123.
            if (block.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid)))
                return block;
        }
        return {};
    }

    /// The level of the first channel in a pactl block, in dB; none without a volume line.
    static std::optional<double> decibels(const QString &block)
    {
        // The volume line gives each channel as raw value / percent / dB. The pattern steps over
        // two slashes and takes the number after them, so "Volume: front-left: 16384 / 25% /
        // -36.12 dB" gives -36.12. A level printed as "-inf" has no digits and gives no value.
        static const QRegularExpression level(QStringLiteral("Volume: [^/]*/[^/]*/ *(-?[0-9.]+) dB"));
        const QRegularExpressionMatch match = level.match(block);
        return match.hasMatch() ? std::optional<double>(match.captured(1).toDouble()) : std::nullopt;
    }

    /// What the server plays each stream with: the sink, mute and volume lines of every stream.
    QStringList streamSettings()
    {
        // Only lines that describe how a stream is played are kept, four for each stream. Values
        // that change by themselves during playback, such as latency, would make two readings
        // differ although nobody touched the stream.
        QStringList settings;
        const QStringList lines = m_pulse.pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}).split(u'\n');
        for (const QString &line : lines) {
            const QString t = line.trimmed();
            if (t.startsWith(QStringLiteral("Sink Input #")) || t.startsWith(QStringLiteral("Sink:"))
                || t.startsWith(QStringLiteral("Mute:")) || t.startsWith(QStringLiteral("Volume:")))
                settings << t;
        }
        return settings;
    }

    /// The tone's level on the speaker's monitor, over a quarter of a second.
    double monitorLevel() { return e2e::monitorLevel(m_pulse.clientEnvironment(), QStringLiteral("spk")); }

    // The second output gives fixture-b its own place and the "Play through" test something to
    // switch to. module-stream-restore makes the server remember levels per application, which is
    // the memory the unmix test compares.
    testsupport::PrivatePulseServer m_pulse{{QStringLiteral("module-null-sink sink_name=second"),
                                         QStringLiteral("module-stream-restore")}};
    std::shared_ptr<platform::PulseSoundServer> m_server;
    QString m_tone;
    std::unique_ptr<SpawnedProgram> m_fixtureA;
    std::unique_ptr<SpawnedProgram> m_fixtureB;
    OndrelProcess *m_ondrel = nullptr;
};

TEST_F(OndrelMixer, MixQuartersOneApplicationAndUnmixPutsItBackUntouched)
{
    const pid_t a = m_fixtureA->pid();
    const QString key = stream(a)->memoryKey;
    // Read before Ondrel starts, so that the comparison at the end is with a state Ondrel had no
    // part in.
    const auto memoryBefore = m_server->readStreamMemory(key);
    const quint32 ownSink = stream(a)->sink;
    startOndrelAndWait();
    const double before = monitorLevel();
    // A silent or missing tone would make the ratio below meaningless.
    ASSERT_GT(before, 1000);

    ASSERT_TRUE(sendCommand({{"cmd", "mix"}, {"pid", QString::number(a)}, {"volume", "0.25"}}));
    // A quarter of the amplitude is 20 · log10(0.25) = -12.04 dB, counted from the 0 dB the stream
    // starts at.
    ASSERT_TRUE(waitUntil([&] { return pactlBlock(a).contains(QStringLiteral("-12.04 dB")); })) << pactlBlock(a).toStdString();
    EXPECT_FALSE(pactlBlock(m_fixtureB->pid()).contains(QStringLiteral("-12.04 dB")));
    double after = 0;
    // The loose bound only waits for the drop to be heard, and the last measurement stays in
    // `after` for the strict check. With a level of 4000 before, the wait ends below 1200 and the
    // check then accepts 880 to 1120.
    EXPECT_TRUE(waitUntil([&] { return (after = monitorLevel()) < before * 0.3; })) << after << " of " << before;
    EXPECT_NEAR(after / before, 0.25, 0.03);
    EXPECT_EQ(snapshot().value("activeAppIDs").toArray(), QJsonArray{QString::number(a)});

    ASSERT_TRUE(sendCommand({{"cmd", "unmix"}, {"pid", QString::number(a)}}));
    // The space before the number matters: without it "-10.00 dB" would match as well.
    ASSERT_TRUE(waitUntil([&] { return pactlBlock(a).contains(QStringLiteral("/   0.00 dB")) || pactlBlock(a).contains(QStringLiteral(" 0.00 dB")); }))
        << pactlBlock(a).toStdString();
    EXPECT_EQ(stream(a)->sink, ownSink);
    EXPECT_EQ(m_server->readStreamMemory(key), memoryBefore);
}

TEST_F(OndrelMixer, MixOfAnIdleProcessChangesNothingOnTheServer)
{
    startOndrelAndWait();
    const QStringList streamsBefore = streamSettings();
    // Two streams with four lines each. The count also keeps the final comparison from passing on
    // two empty lists.
    ASSERT_EQ(streamsBefore.size(), 8);
    // Neither Ondrel itself nor process 1 plays a stream here, so there is nothing on the server
    // for these mixes to act on.
    ASSERT_TRUE(sendCommand({{"cmd", "mix"}, {"pid", QString::number(m_ondrel->pid())}, {"volume", "0.25"}}));
    ASSERT_TRUE(sendCommand({{"cmd", "mix"}, {"pid", "1"}, {"volume", "0.5"}}));
    ASSERT_TRUE(waitUntil([&] { return snapshot().contains("lanes"); }));
    EXPECT_TRUE(snapshot().value("activeAppIDs").toArray().isEmpty());
    EXPECT_EQ(streamSettings(), streamsBefore);
}

TEST_F(OndrelMixer, AfterAKillTheNextStartUnmutesWhatWasMuted)
{
    const pid_t a = m_fixtureA->pid();
    startOndrelAndWait();
    ASSERT_TRUE(sendCommand({{"cmd", "mix"}, {"pid", QString::number(a)}, {"volume", "0"}}));
    ASSERT_TRUE(waitUntil([&] { return stream(a) && stream(a)->muted; }));
    // SIGKILL cannot be caught, so Ondrel gets no chance to undo the mute on its way out.
    ASSERT_TRUE(m_ondrel->sendSignal(SIGKILL));
    ASSERT_TRUE(m_ondrel->waitForExit(10s));
    // The mute belongs to the stream on the server and outlasts the client that set it.
    EXPECT_TRUE(stream(a)->muted) << "nothing put it back yet";

    // The killed run left its snapshot behind, which would end the wait for the new channel at
    // once.
    QFile::remove(snapshotPath(QStringLiteral("mixer")));
    startOndrelAndWait();
    // No command is sent after the restart, so the unmute comes from the start alone.
    EXPECT_TRUE(waitUntil([&] { return stream(a) && !stream(a)->muted; }));
    EXPECT_TRUE(pactlBlock(a).contains(QStringLiteral(" 0.00 dB")));
}

TEST_F(OndrelMixer, OndrelOutlivesTheSoundServerAndReconnects)
{
    startOndrelAndWait();
    ASSERT_TRUE(sendCommand({{"cmd", "mix"}, {"pid", QString::number(m_fixtureA->pid())}, {"volume", "0.5"}}));
    ASSERT_TRUE(waitUntil([&] { return !snapshot().value("activeAppIDs").toArray().isEmpty(); }));
    m_pulse.kill();
    // The players lost their server with the kill. New ones are started after the restart, with
    // new pids, which is why `a` is read only then.
    m_fixtureA.reset();
    m_fixtureB.reset();
    // Past the engine's next watchdog tick and a refresh against no server.
    ASSERT_TRUE(sendCommand({{"cmd", "unmixAll"}}));
    ASSERT_TRUE(waitUntil([&] { return snapshot().value("activeAppIDs").toArray().isEmpty(); }));
    EXPECT_TRUE(m_ondrel->isRunning());

    ASSERT_TRUE(m_pulse.restart());
    m_fixtureA = startFixture(QStringLiteral("fixture-a"), QStringLiteral("spk"));
    ASSERT_TRUE(waitUntil([&] { return stream(m_fixtureA->pid()).has_value(); }));
    const pid_t a = m_fixtureA->pid();
    // The server may have stored the earlier mix as the program's level before it was
    // killed, and starts the new stream there: the quarter is of that level.
    const std::optional<double> startedAt = decibels(pactlBlock(a));
    ASSERT_TRUE(startedAt) << pactlBlock(a).toStdString();
    // A mix retried until the reconnected Ondrel sees the new stream.
    EXPECT_TRUE(waitUntil([&] {
        sendCommand({{"cmd", "mix"}, {"pid", QString::number(a)}, {"volume", "0.25"}});
        const std::optional<double> now = decibels(pactlBlock(a));
        // From 0 dB the target is -12.04 dB; from a stored half, -6.02 dB, it is -18.06 dB. The
        // starting level is read once before the loop, so repeated mixes do not move the target.
        // The tolerance covers the rounding of the printed levels.
        return now && std::abs(*now - (*startedAt - 12.04)) < 0.05;
    })) << "from " << *startedAt << " dB: " << pactlBlock(a).toStdString();
    EXPECT_TRUE(m_ondrel->isRunning());
}

/// The server's default output, as `pactl info` names it.
QString defaultSink(const testsupport::PrivatePulseServer &pulse)
{
    // The prefix "Default Sink: " is 14 characters long, and what follows is the name. The result
    // is empty when pactl prints no such line.
    for (const QString &line : pulse.pactl({QStringLiteral("info")}).split(u'\n'))
        if (line.startsWith(QStringLiteral("Default Sink: ")))
            return line.mid(14).trimmed();
    return {};
}

TEST_F(OndrelMixer, PlayThroughInTheMediaTabMakesTheChosenSinkTheDefault)
{
    const QString mediaSnapshot = snapshotPath(QStringLiteral("media"));
    // The test proves a change only if the chosen output is not the default already.
    ASSERT_EQ(defaultSink(m_pulse), QStringLiteral("spk"));
    QString error;
    auto player = desktop().startProgram(QStringLiteral(ONDREL_E2E_MPRIS_FIXTURE),
                                         {QStringLiteral("--name"), QStringLiteral("throughfixture"),
                                          QStringLiteral("--title"), QStringLiteral("Track 1")},
                                         QStringLiteral("throughfixture"), {}, &error);
    ASSERT_TRUE(player) << error.toStdString();
    ASSERT_TRUE(waitForLineInFile(desktop().logsPath() + QStringLiteral("/throughfixture.out"),
                                  [](const QString &line) { return line == QStringLiteral("ready"); }, deadline));
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestMediaControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    QFile::remove(mediaSnapshot);
    const pid_t pid = startOndrelAndWait();

    // The Media tab, open and at rest, showing the fixture's track.
    const auto mediaCommand = [&](const QString &name) {
        return runOnDesktop(QStringLiteral("dbus-send"),
                            {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                             QStringLiteral("/app/ferrick/DistributedNotifications"),
                             QStringLiteral("app.ferrick.DistributedNotifications.Notification"),
                             QStringLiteral("string:app.ferrick.test.media.command"),
                             QStringLiteral("dict:string:string:command,") + name});
    };
    QJsonObject tab;
    QJsonObject before;
    // Each pass asks for a fresh snapshot and compares the button's rectangle with the one of the
    // pass before. `before` starts empty, so at least two passes are needed. A command that got no
    // answer within 5 s, or a file that does not parse, only costs a pass, since the next one
    // sends both commands again.
    ASSERT_TRUE(waitUntil([&] {
        mediaCommand(QStringLiteral("open"));
        QFile::remove(mediaSnapshot);
        mediaCommand(QStringLiteral("snapshot"));
        if (!windows().waitUntil([&] { return QFile::exists(mediaSnapshot); }, 5s))
            return false;
        std::this_thread::sleep_for(100ms); // the channel writes the file whole, then the test reads it
        QFile file(mediaSnapshot);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        tab = QJsonDocument::fromJson(file.readAll()).object().value("tab").toObject();
        const QJsonObject more = tab.value("more").toObject();
        const bool resting = !more.isEmpty() && more == before;
        before = more;
        return tab.value("title").toString() == QStringLiteral("Track 1") && resting;
    })) << QJsonDocument(tab).toJson().toStdString();

    // Its menu › "Play through" › the second output: Open, Playback speed, Play through; spk, second.
    const QJsonObject more = tab.value("more").toObject();
    input().clickAt({more.value("x").toInt() + more.value("width").toInt() / 2,
                     more.value("y").toInt() + more.value("height").toInt() / 2});
    // The menu opens at the button's bottom edge. The tab may still move the
    // button a little after the snapshot (the click at the snapshot's centre
    // still hits it), so the menu is only known to open below the button's
    // top as the snapshot gave it.
    const int top = more.value("y").toInt();
    // Override-redirect windows are the ones a window manager leaves alone, as popup menus are.
    // The height limit and the top edge tell the menu from Ondrel's other windows of that kind.
    const auto menu = windows().waitForWindow(
        [pid, top](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.isOverrideRedirect && w.geometry.top() > top
                && w.geometry.height() < 300;
        },
        deadline);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    // The first Down selects the first entry, so three of them reach the third, and Right opens
    // its submenu.
    for (const char *key : {"Down", "Down", "Down", "Right"})
        ASSERT_TRUE(input().pressChord(QString::fromLatin1(key)));
    std::this_thread::sleep_for(300ms); // the submenu opens under the keyboard
    saveScreenshot(QStringLiteral("play-through"));
    // The submenu opens with its first entry, spk, selected, so one Down moves to the second
    // output.
    ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    EXPECT_TRUE(waitUntil([&] { return defaultSink(m_pulse) == QStringLiteral("second"); }))
        << defaultSink(m_pulse).toStdString();
}

} // namespace

} // namespace ferrick::e2e
