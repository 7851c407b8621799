/*
 * Checks the time limits for a Whisper run and two helpers, a progress line counter and a sweep of
 * stale temporary files. Times are passed in as plain numbers, so no test waits. The watchdog
 * derives a ceiling from the audio length and judges one moment, while the monitor remembers when
 * the progress marker last changed between calls.
 */
#include "FerrickSTT/OneShotRunner.h"
#include "FerrickSTT/STTTempStore.h"
#include "FerrickSTT/WhisperWatchdog.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace ferrick::stt;
using Verdict = WhisperWatchdog::Verdict;

namespace {

TEST(WhisperWatchdog, CeilingGrowsWithTheAudioBetweenFloorAndCap)
{
    const auto watchdog = WhisperWatchdog::defaults();
    // 10 s would give 100 s, so the floor of 300 s applies. Negative, NaN and infinite lengths get
    // the floor too, not the cap.
    for (const double audio : std::vector<double> {0.0, -5.0, std::nan(""), 10.0, HUGE_VAL})
        EXPECT_EQ(watchdog.ceilingSeconds(audio), 300) << audio;
    EXPECT_EQ(watchdog.ceilingSeconds(45), 450);
    // Ten times 200 s is 2000 s, cut to the cap of 900 s.
    EXPECT_EQ(watchdog.ceilingSeconds(200), 900);
}

// Reaching a limit is not enough: 300 s of run time and 60 s without progress still wait, one
// second more does not.
TEST(WhisperWatchdog, VerdictComparesStrictly)
{
    const auto watchdog = WhisperWatchdog::defaults();
    EXPECT_EQ(watchdog.verdict(301, std::nullopt, 10), Verdict::OverCeiling);
    EXPECT_EQ(watchdog.verdict(300, std::nullopt, 10), Verdict::Wait);
    EXPECT_EQ(watchdog.verdict(100, 61, 10), Verdict::Stalled);
    EXPECT_EQ(watchdog.verdict(100, 60, 10), Verdict::Wait);
}

TEST(WhisperProgressMonitor, StallClockStartsWithTheFirstProgressLine)
{
    WhisperProgressMonitor silent {300, 60, 0, std::nullopt, 0};
    EXPECT_EQ(silent.check(200, 0), Verdict::Wait) << "no progress line: only the ceiling counts";
    EXPECT_EQ(silent.check(301, 0), Verdict::OverCeiling);

    WhisperProgressMonitor stalled {300, 60, 0, std::nullopt, 0};
    EXPECT_EQ(stalled.check(10, 3), Verdict::Wait);
    // Marker 3 was first seen at 10 s, so 61 s have passed without a change, over the limit of 60
    // s.
    EXPECT_EQ(stalled.check(71, 3), Verdict::Stalled);

    WhisperProgressMonitor moving {300, 60, 0, std::nullopt, 0};
    EXPECT_EQ(moving.check(10, 3), Verdict::Wait);
    EXPECT_EQ(moving.check(40, 4), Verdict::Wait);
    // Only 31 s have passed since marker 4 appeared at 40 s.
    EXPECT_EQ(moving.check(71, 4), Verdict::Wait) << "marker 4 reset the stall clock";
}

TEST(OneShotRunner, CountsProgressLines)
{
    // The text may stand anywhere in a line, and a CRLF ending does not hide it.
    EXPECT_EQ(countProgressLines(QStringLiteral("a progress = 5%\n\nprogress = 10%\r\nother\n")), 2);
    EXPECT_EQ(countProgressLines(QString()), 0);
}

TEST(STTTempStore, SweepsOnlyOldFilesOfItsOwnNames)
{
    QTemporaryDir folder;
    const double now = QDateTime::currentSecsSinceEpoch();
    const auto make = [&](const QString &name, double age) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        QFile touched(path);
        EXPECT_TRUE(touched.open(QIODevice::ReadWrite));
        // Qt sets file times only on an open file, hence the second QFile.
        EXPECT_TRUE(touched.setFileTime(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(now - age)),
                                        QFileDevice::FileModificationTime));
        return path;
    };
    const QString oldPiece = make(QStringLiteral("ferrick-stt-OLD.wav"), 7200);
    const QString newPiece = make(QStringLiteral("ferrick-stt-NEW.wav"), 600);
    const QString oldLog = make(QStringLiteral("ferrick-stt-whisper-stderr-OLD.log"), 7200);
    const QString other = make(QStringLiteral("dictation-OLD.wav"), 7200);
    // With a limit of 3600 s, the 600 s old piece is too young, and the dictation file survives by
    // its name despite its age.
    STTTempStore::sweepStale(folder.path(), 3600, now);
    EXPECT_FALSE(QFile::exists(oldPiece));
    EXPECT_FALSE(QFile::exists(oldLog));
    EXPECT_TRUE(QFile::exists(newPiece));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_TRUE(STTTempStore::newStderrURL(folder.path()).contains(QStringLiteral("/ferrick-stt-whisper-stderr-")));
}

} // namespace
