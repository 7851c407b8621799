#pragma once

// The players the desktop cases start beside Ondrel: a media player on the
// session bus (the MPRIS fixture) and a sound stream on the private sound
// server (pacat playing a tone), and the level a sink plays at. Header-only:
// the fixture's path comes from the end-to-end target's TargetPaths.h.

#include "FileWait.h"
#include "PrivateDesktop.h"
#include "SpawnedProgram.h"
#include "TargetPaths.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace ferrick::e2e {

/// Where the media player called `name` writes its output (a line per call it answers).
inline QString playerOutput(const PrivateDesktop &desktop, const QString &name)
{
    return desktop.logsPath() + u'/' + name + QStringLiteral(".out");
}

/// Starts the media player fixture as `name` (`more` its further arguments:
/// "--paused", "--title" …) and returns it once its name is on the session
/// bus (it says "ready"); the test fails (non-fatally) when it does not start.
inline std::unique_ptr<SpawnedProgram> startMediaPlayer(PrivateDesktop &desktop, const QString &name,
                                                        const QStringList &more, std::chrono::milliseconds timeout)
{
    QString error;
    auto player = desktop.startProgram(QStringLiteral(ONDREL_E2E_MPRIS_FIXTURE),
                                       QStringList{QStringLiteral("--name"), name} + more, name, {}, &error);
    EXPECT_TRUE(player) << error.toStdString();
    if (player) {
        EXPECT_TRUE(waitForLineInFile(
            playerOutput(desktop, name), [](const QString &line) { return line == QStringLiteral("ready"); }, timeout));
    }
    return player;
}

/// Writes `seconds` of a 440 Hz tone at half scale, raw 16-bit stereo at 44.1 kHz.
inline bool writeTone(const QString &path, int seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray data;
    const int frames = 44100 * seconds;
    data.resize(qsizetype(frames) * 4);
    auto *out = reinterpret_cast<qint16 *>(data.data());
    for (int i = 0; i < frames; ++i) {
        const auto v = qint16(16384 * std::sin(2 * M_PI * 440.0 * i / 44100.0));
        out[2 * i] = v;
        out[2 * i + 1] = v;
    }
    return file.write(data) == data.size();
}

/// Plays the raw tone at `tone` on the sound server `server` as the client
/// `name` (pacat), on the output `sink` or the default one; the test fails
/// (non-fatally) when it does not start.
inline std::unique_ptr<SpawnedProgram> startTonePlayer(PrivateDesktop &desktop, const QString &name,
                                                       const QString &tone, const QString &server,
                                                       const QString &sink = {})
{
    QStringList arguments{QStringLiteral("--playback"), QStringLiteral("--raw")};
    if (!sink.isEmpty())
        arguments.append(QStringLiteral("--device=") + sink);
    arguments << QStringLiteral("--client-name=") + name << tone;
    QString error;
    auto program = desktop.startProgram(QStringLiteral("pacat"), arguments, name,
                                        {{QStringLiteral("PULSE_SERVER"), server}}, &error);
    EXPECT_TRUE(program) << error.toStdString();
    return program;
}

/// The root mean square of what the sound server's `sink` plays, recorded
/// from its monitor for a quarter of a second (after the first tenth, which is
/// what the server had buffered); 0 when nothing could be recorded.
inline double monitorLevel(const QProcessEnvironment &environment, const QString &sink)
{
    QProcess rec;
    rec.setProcessEnvironment(environment);
    rec.start(QStringLiteral("parec"), {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"),
                                        QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                        QStringLiteral("--channels=1"), QStringLiteral("--rate=44100"),
                                        QStringLiteral("--latency-msec=20")});
    QByteArray data;
    const int wanted = 44100 / 2; // 0.25 s of 16-bit mono
    while (data.size() < wanted + 8820 && rec.waitForReadyRead(5000))
        data += rec.readAllStandardOutput();
    rec.kill();
    rec.waitForFinished();
    const auto *samples = reinterpret_cast<const qint16 *>(data.constData()) + 4410;
    const qsizetype count = data.size() / 2 - 4410;
    if (count <= 0)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

} // namespace ferrick::e2e
