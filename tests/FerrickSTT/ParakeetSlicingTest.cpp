/*
 * Checks how a long recording is divided for Parakeet and how the results come back together.
 * segmentRanges picks the frame ranges, moving a cut into a pause if its sample reader shows one,
 * writePiece copies a range into a WAV file of its own, and joined puts the texts in one line.
 * Ranges are counted in frames and leave out their end. PauseCut and the reading of the engine's
 * output are tested on their own.
 */
#include "FerrickSTT/ParakeetEngine.h"
#include "FerrickSTT/ParakeetSlicing.h"
#include "FerrickSTT/PauseCut.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/stat.h>

#include <cmath>

using namespace ferrick::stt;
using Ranges = std::vector<ParakeetSlicing::FrameRange>;

namespace {

constexpr int rate = 16000;

/// Steady "speech": a loud tone, with optional quiet stretches [from, to).
ParakeetSlicing::SampleReader speech(std::vector<std::pair<std::int64_t, std::int64_t>> pauses = {})
{
    // The pauses are captured by value because the reader outlives this call. A sample depends
    // only on its index, so overlapping reads agree; inside a pause it is scaled to a hundredth.
    return [pauses](std::int64_t first, std::int64_t end) -> std::optional<std::vector<float>> {
        std::vector<float> samples;
        for (std::int64_t i = first; i < end; ++i) {
            float value = 0.5f * std::sin(static_cast<float>(i) * 0.3f);
            for (const auto &[from, to] : pauses)
                if (i >= from && i < to)
                    value *= 0.01f;
            samples.push_back(value);
        }
        return samples;
    };
}

TEST(ParakeetSlicing, OnePieceUpToFifteenAndAHalfSeconds)
{
    // 15.5 s are 248000 frames. One frame more brings a cut at 15 s, frame 240000, and leaves a
    // second piece of 8001 frames. No reader is given, so there are no samples in which to look
    // for a pause.
    EXPECT_EQ(ParakeetSlicing::segmentRanges(248000, rate, {}), (Ranges {{0, 248000}}));
    EXPECT_EQ(ParakeetSlicing::segmentRanges(248001, rate, {}), (Ranges {{0, 240000}, {240000, 248001}}));
    EXPECT_TRUE(ParakeetSlicing::segmentRanges(0, rate, {}).empty());
}

TEST(ParakeetSlicing, SteadySpeechIsCutEveryFifteenSeconds)
{
    // After the second cut 160000 of the 640000 frames are left, which fits in one last piece.
    EXPECT_EQ(ParakeetSlicing::segmentRanges(40 * rate, rate, speech()),
              (Ranges {{0, 240000}, {240000, 480000}, {480000, 640000}}));
}

TEST(ParakeetSlicing, CutMovesIntoAPause)
{
    // The pause runs from 13.0 to 13.2 s, frames 208000 to 211200, and the first cut must fall
    // inside it instead of at 240000.
    const auto ranges = ParakeetSlicing::segmentRanges(40 * rate, rate, speech({{13 * rate, 13 * rate + 3200}}));
    ASSERT_GE(ranges.size(), 3u);
    const std::int64_t cut = ranges[0].second;
    EXPECT_GE(cut, 13 * rate);
    EXPECT_LT(cut, 13 * rate + 3200);
    // Pieces before the last keep to 15 s; only the last may run to 15.5 s.
    for (size_t i = 0; i + 1 < ranges.size(); ++i)
        EXPECT_LE(ranges[i].second - ranges[i].first, 240000);
    EXPECT_LE(ranges.back().second - ranges.back().first, 248000);
    EXPECT_EQ(ranges.back().second, 40 * rate);
}

TEST(PauseCut, KeepsTheLimitUnlessClearlyQuieter)
{
    const std::int64_t limit = 4 * rate;
    std::vector<float> samples(static_cast<size_t>(limit), 0.5f);
    // Quieter than the last 100 ms, but not below half of it: no move.
    for (std::int64_t i = rate; i < rate + 1600; ++i)
        samples[static_cast<size_t>(i)] = 0.4f;
    EXPECT_EQ(PauseCut::point(samples, 0, 0, limit, rate), limit);
    // Two equally quiet windows: the later one wins.
    for (std::int64_t i = rate; i < rate + 1600; ++i)
        samples[static_cast<size_t>(i)] = 0.0f;
    for (std::int64_t i = 2 * rate; i < 2 * rate + 1600; ++i)
        samples[static_cast<size_t>(i)] = 0.0f;
    // The quiet stretch starts at 32000 and is 1600 samples long, so the cut falls in its middle,
    // at 32800. The equal one at 16000 would have given 16800.
    EXPECT_EQ(PauseCut::point(samples, 0, 0, limit, rate), 2 * rate + 800);
    // Digital silence at the end keeps the cut where it is.
    std::vector<float> silent(static_cast<size_t>(limit), 0.0f);
    // No window can be quieter than half of zero, so the limit stands.
    EXPECT_EQ(PauseCut::point(silent, 0, 0, limit, rate), limit);
}

TEST(ParakeetEngine, ReadsTheLastJsonTextLine)
{
    EXPECT_EQ(ParakeetEngine::transcript(QStringLiteral("log line\n{\"text\": \" first \"}\n  {\"text\": \"second\"}\t\n")),
              QStringLiteral("second"));
    // Later JSON lines without a text, or with one that is not a string, do not replace the one
    // already found.
    EXPECT_EQ(ParakeetEngine::transcript(QStringLiteral("{\"text\": \"kept\"}\n{\"lang\": \"en\"}\n{\"text\": 5}\n")),
              QStringLiteral("kept"));
    // A blank text counts as no transcript, the same as output without JSON.
    EXPECT_FALSE(ParakeetEngine::transcript(QStringLiteral("{\"text\": \"  \"}\n")));
    EXPECT_FALSE(ParakeetEngine::transcript(QStringLiteral("no json at all\n")));
    const auto files = ParakeetEngine::ModelFiles::inDirectory(QStringLiteral("/m"));
    EXPECT_EQ(ParakeetEngine::arguments(files, QStringLiteral("/t/a.wav"), 4),
              (QStringList {QStringLiteral("--encoder=/m/encoder.int8.onnx"), QStringLiteral("--decoder=/m/decoder.int8.onnx"),
                            QStringLiteral("--joiner=/m/joiner.int8.onnx"), QStringLiteral("--tokens=/m/tokens.txt"),
                            QStringLiteral("--model-type=nemo_transducer"), QStringLiteral("--num-threads=4"),
                            QStringLiteral("/t/a.wav")}));
}

TEST(ParakeetSlicing, FrameCountFollowsTheLengthAndPiecesCopyBytes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("rec.wav"));
    QByteArray header = ParakeetSlicing::canonicalHeader(3); // stale: the file holds five frames
    QByteArray samples;
    for (qint16 v : {1, 2, 3, 4, 5}) {
        char raw[2];
        // WAV samples are little-endian whatever the byte order of the machine.
        qToLittleEndian(v, raw);
        samples.append(raw, 2);
    }
    {
        // The file closes at the end of this block, so its bytes are written out before the frames
        // are counted.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(header + samples);
    }
    // Ten bytes of samples follow the header, two to a frame, which makes five; the 3 in the
    // header is not used.
    EXPECT_EQ(ParakeetSlicing::canonicalFrameCount(path), 5);

    QFile recording(path);
    ASSERT_TRUE(recording.open(QIODevice::ReadOnly));
    const auto piece = ParakeetSlicing::writePiece(recording, {1, 4}, folder.path());
    ASSERT_TRUE(piece);
    EXPECT_TRUE(QFileInfo(*piece).fileName().startsWith(QStringLiteral("ferrick-stt-")));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(*piece).constData(), &info), 0);
    // The mask drops the file type and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QFile written(*piece);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Range {1, 4} is three frames, the values 2, 3 and 4. They begin at byte 2 of the samples and
    // take 6 bytes, behind a header made for three frames.
    EXPECT_EQ(written.readAll(), ParakeetSlicing::canonicalHeader(3) + samples.mid(2, 6));
    // Only five frames exist, so a range ending at 9 gives no piece, not a shorter one.
    EXPECT_FALSE(ParakeetSlicing::writePiece(recording, {3, 9}, folder.path())) << "beyond the end";

    QFile other(folder.filePath(QStringLiteral("stereo.wav")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    QByteArray stereo = header;
    // Byte 22 is the low byte of the channel count in a WAV header, so the file now claims two
    // channels and gets no frame count.
    stereo[22] = 2;
    other.write(stereo + samples);
    other.close();
    EXPECT_FALSE(ParakeetSlicing::canonicalFrameCount(other.fileName()));
}

TEST(ParakeetSlicing, JoinsTrimmedTextsWithOneSpace)
{
    // The empty middle text is left out entirely, so it adds no second space.
    EXPECT_EQ(ParakeetSlicing::joined({QStringLiteral(" hello "), QString(), QStringLiteral("world\n")}),
              QStringLiteral("hello world"));
    EXPECT_FALSE(ParakeetSlicing::joined({QStringLiteral("  ")}));
}

} // namespace
