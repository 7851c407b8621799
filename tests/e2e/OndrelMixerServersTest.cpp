// The per-application mixer on both sound servers a desktop may run: PulseAudio
// with its stream memory, and PipeWire's pulse server, whose session manager
// keeps each program's volume and mute itself. A program muted in the mixer
// starts unmuted when it runs again, after it quit while muted and after a
// crash of Ondrel too.
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "PrivatePulseServer.h"

#include "Platform/pulse/PulseSoundServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <csignal>

namespace ferrick::e2e {

namespace {

using namespace std::chrono_literals;
constexpr auto deadline = 30s;

enum class Server { PulseAudio, PipeWire };
enum class Ending { ProgramQuits, OndrelCrashes };

struct ServerCase {
    const char *name;
    Server server;
    Ending ending;
};

bool isSocket(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

/// 60 s of a 440 Hz tone, raw 16-bit stereo at 44.1 kHz.
bool writeTone(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray data(qsizetype(44100) * 60 * 4, Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(data.data());
    for (int i = 0; i < 44100 * 60; ++i)
        out[2 * i] = out[2 * i + 1] = qint16(8000 * std::sin(2 * M_PI * 440.0 * i / 44100.0));
    return file.write(data) == data.size();
}

class OndrelMixerServers : public PrivateDesktopTest, public ::testing::WithParamInterface<ServerCase>
{
protected:
    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        if (GetParam().server == Server::PulseAudio) {
            m_pulse = std::make_unique<testsupport::PrivatePulseServer>(
                QStringList{QStringLiteral("module-stream-restore")});
            ONDREL_REQUIRE_PULSE(*m_pulse);
            m_address = m_pulse->server();
            m_environment = {{QStringLiteral("PULSE_SERVER"), m_address}};
        } else {
            ASSERT_NO_FATAL_FAILURE(startPipeWire());
            if (IsSkipped())
                return;
        }
        m_server = std::make_shared<platform::PulseSoundServer>(m_address, 5.0);
        m_tone = desktop().rootPath() + QStringLiteral("/tone.raw");
        ASSERT_TRUE(writeTone(m_tone));
        ASSERT_TRUE(writeDefault(QStringLiteral("FKTestMixerControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    }

    void TearDown() override
    {
        m_fixture.reset();
        // The pulse server before its session manager before PipeWire itself.
        for (auto it = m_pipewire.rbegin(); it != m_pipewire.rend(); ++it)
            it->reset();
        m_pulse.reset();
        PrivateDesktopTest::TearDown();
    }

    /// PipeWire, its session manager and its pulse server in the desktop's
    /// runtime folder and on its bus, with a null output "spk" as the default.
    void startPipeWire()
    {
        for (const char *program : {"pipewire", "wireplumber", "pipewire-pulse", "pactl"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
                if (PrivateDesktop::isRequired())
                    FAIL() << program << " is not installed";
                GTEST_SKIP() << program << " is not installed";
            }
        }
        const QString runtime = desktop().runtimeDirectory();
        const auto start = [&](const QString &program) {
            QString error;
            auto spawned = desktop().startProgram(program, {}, program, {}, &error);
            EXPECT_TRUE(spawned) << error.toStdString();
            m_pipewire.push_back(std::move(spawned));
            return m_pipewire.back() != nullptr;
        };
        ASSERT_TRUE(start(QStringLiteral("pipewire")));
        ASSERT_TRUE(windows().waitUntil([&] { return isSocket(runtime + QStringLiteral("/pipewire-0")); }, deadline));
        ASSERT_TRUE(start(QStringLiteral("wireplumber")));
        ASSERT_TRUE(start(QStringLiteral("pipewire-pulse")));
        // No pulse client before the socket: one that came first would make the
        // folder, and the pulse server would then fail to.
        ASSERT_TRUE(windows().waitUntil([&] { return isSocket(runtime + QStringLiteral("/pulse/native")); }, deadline));
        ASSERT_TRUE(windows().waitUntil([&] { return runOnDesktop(QStringLiteral("pactl"), {QStringLiteral("info")}); },
                                        deadline));
        ASSERT_TRUE(runOnDesktop(QStringLiteral("pactl"),
                                 {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                  QStringLiteral("sink_name=spk"),
                                  QStringLiteral("sink_properties=device.description=Speakers")}));
        ASSERT_TRUE(windows().waitUntil(
            [&] { return runOnDesktop(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("spk")}); },
            deadline));
        // Ondrel and the fixture find the server in the runtime folder by themselves.
        m_address = QStringLiteral("unix:") + runtime + QStringLiteral("/pulse/native");
    }

    /// The fixture program: one stream on "spk" under one application name.
    void startFixture()
    {
        QString error;
        m_fixture = desktop().startProgram(QStringLiteral("pacat"),
                                           {QStringLiteral("--playback"), QStringLiteral("--raw"),
                                            QStringLiteral("--device=spk"), QStringLiteral("--client-name=fixture-a"),
                                            m_tone},
                                           QStringLiteral("fixture-a"), m_environment, &error);
        ASSERT_TRUE(m_fixture) << error.toStdString();
        ASSERT_TRUE(windows().waitUntil([&] { return stream().has_value(); }, deadline)) << "the fixture plays nothing";
    }

    std::optional<platform::SoundStream> stream()
    {
        if (!m_fixture)
            return std::nullopt;
        if (const auto streams = m_server->streams())
            for (const auto &s : *streams)
                if (s.pid == m_fixture->pid())
                    return s;
        return std::nullopt;
    }

    OndrelProcess &startOndrelAndWait()
    {
        QFile::remove(snapshotPath(QStringLiteral("mixer")));
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, m_environment});
        EXPECT_TRUE(ondrel.isStarted());
        EXPECT_TRUE(windows().waitUntil([this] { return QFile::exists(snapshotPath(QStringLiteral("mixer"))); },
                                        deadline))
            << "the mixer test channel did not arm";
        return ondrel;
    }

    bool sendCommand(const QList<std::pair<QString, QString>> &entries)
    {
        return sendTestCommand(QStringLiteral("mixer"), entries);
    }

    /// How many streams the mixer holds for `pid` (0 without a lane), as a
    /// command that changes nothing makes the channel report.
    int heldStreams(pid_t pid)
    {
        QFile::remove(snapshotPath(QStringLiteral("mixer")));
        if (!sendCommand({{QStringLiteral("cmd"), QStringLiteral("advanceClock")}, {QStringLiteral("seconds"), QStringLiteral("0")}}))
            return -1;
        const auto snapshot = waitForJsonObject(snapshotPath(QStringLiteral("mixer")),
                                                [](const QJsonObject &) { return true; }, deadline);
        if (!snapshot)
            return -1;
        for (const QJsonValue &lane : (*snapshot)[QStringLiteral("lanes")].toArray())
            if (lane.toObject()[QStringLiteral("appID")].toString() == QString::number(pid))
                return lane.toObject()[QStringLiteral("streams")].toInt();
        return 0;
    }

    std::unique_ptr<testsupport::PrivatePulseServer> m_pulse;
    std::vector<std::unique_ptr<SpawnedProgram>> m_pipewire;
    QString m_address;
    QMap<QString, QString> m_environment;
    std::shared_ptr<platform::PulseSoundServer> m_server;
    QString m_tone;
    std::unique_ptr<SpawnedProgram> m_fixture;
};

TEST_P(OndrelMixerServers, AProgramMutedInTheMixerStartsUnmutedWhenItRunsAgain)
{
    const ServerCase &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(startFixture());
    ASSERT_FALSE(stream()->muted);
    OndrelProcess &ondrel = startOndrelAndWait();
    const pid_t first = m_fixture->pid();
    ASSERT_TRUE(sendCommand({{QStringLiteral("cmd"), QStringLiteral("mix")}, {QStringLiteral("pid"), QString::number(first)},
                             {QStringLiteral("volume"), QStringLiteral("0")}}));
    ASSERT_TRUE(windows().waitUntil([&] { return stream() && stream()->muted; }, deadline)) << "the mix did not mute it";
    ASSERT_TRUE(windows().waitUntil([&] { return heldStreams(first) == 1; }, deadline));

    // Ondrel keeps this record while it holds a stream or owes a put-back.
    const QString ledger = desktop().runtimeDirectory() + QStringLiteral("/ondrel-mixer-held.json");
    if (row.ending == Ending::ProgramQuits) {
        // It quits while muted; Ondrel lets go of it and puts the memory back.
        ASSERT_TRUE(m_fixture->stop());
        ASSERT_TRUE(windows().waitUntil([&] { return !QFile::exists(ledger); }, deadline));
    } else {
        // Ondrel dies with the program muted; the program quits; Ondrel starts again.
        ASSERT_TRUE(ondrel.sendSignal(SIGKILL));
        ASSERT_TRUE(ondrel.waitForExit(deadline));
        ASSERT_TRUE(m_fixture->stop());
        ASSERT_TRUE(QFile::exists(ledger)) << "the run that died left no record of what it held";
        startOndrelAndWait();
        // The next start puts back what the one that died held, then drops the record.
        ASSERT_TRUE(windows().waitUntil([&] { return !QFile::exists(ledger); }, deadline));
    }

    ASSERT_NO_FATAL_FAILURE(startFixture());
    EXPECT_FALSE(stream()->muted) << "the program starts muted again";
}

/// PipeWire's session manager records a program's mute from its stream as it
/// plays, while the pulse server passes a memory write on only when it
/// differs from the last one: the write-back must reach it all the same.
using OndrelStreamMemory = OndrelMixerServers;

TEST_P(OndrelStreamMemory, AWriteBackEqualToTheLastOneUndoesAMuteRecordedSince)
{
    ASSERT_NO_FATAL_FAILURE(startFixture());
    const QString key = stream()->memoryKey;
    ASSERT_FALSE(key.isEmpty());
    ASSERT_TRUE(m_server->writeStreamMemory(key, std::nullopt));
    ASSERT_TRUE(m_server->setStreamMute(stream()->index, true));
    // The session manager saves what it recorded to its state file.
    const QProcessEnvironment environment = desktop().environment();
    const QString state =
        environment.value(QStringLiteral("XDG_STATE_HOME"), desktop().homePath() + QStringLiteral("/.local/state"))
        + QStringLiteral("/wireplumber/restore-stream");
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            QFile file(state);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("application.name:fixture-a:mute=true");
        },
        deadline))
        << "the session manager recorded no mute";
    ASSERT_TRUE(m_server->writeStreamMemory(key, std::nullopt));
    ASSERT_TRUE(m_fixture->stop());
    ASSERT_NO_FATAL_FAILURE(startFixture());
    EXPECT_FALSE(stream()->muted);
}

INSTANTIATE_TEST_SUITE_P(Servers, OndrelStreamMemory,
                         ::testing::Values(ServerCase{"PipeWire", Server::PipeWire, Ending::ProgramQuits}),
                         [](const ::testing::TestParamInfo<ServerCase> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Servers, OndrelMixerServers,
    ::testing::Values(ServerCase{"PulseAudioProgramQuits", Server::PulseAudio, Ending::ProgramQuits},
                      ServerCase{"PulseAudioOndrelCrashes", Server::PulseAudio, Ending::OndrelCrashes},
                      ServerCase{"PipeWireProgramQuits", Server::PipeWire, Ending::ProgramQuits},
                      ServerCase{"PipeWireOndrelCrashes", Server::PipeWire, Ending::OndrelCrashes}),
    [](const ::testing::TestParamInfo<ServerCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace ferrick::e2e
