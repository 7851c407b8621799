/*
 * Checks the decoder that turns an audio or video file into a 16 kHz mono WAV in a chosen
 * directory, or returns a failure with its kind. Test files are made with the ffmpeg program, and
 * the tests skip themselves when it is not installed. Sources and results live in separate
 * temporary directories, so counting the files in the output directory shows whether a failed
 * decode left something behind. The decoded sound is judged by its length and by how much of it is
 * the original 440 Hz tone.
 */
#include "FerrickSTT/AudioFileDecoder.h"
#include "FerrickSTT/AudioFloatConverter.h"
#include "FerrickSTT/WavHeader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace ferrick::stt;
using Kind = AudioFileDecoder::Failure::Kind;

namespace {

bool haveFfmpeg()
{
    return !QStandardPaths::findExecutable("ffmpeg").isEmpty();
}

// Makes a test file with the ffmpeg program: `input` arguments, then `output`.
bool ffmpeg(const QStringList &arguments)
{
    QProcess p;
    // -nostdin keeps ffmpeg from reading the test's own input, and -y lets it overwrite without
    // asking.
    p.start("ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-y"} + arguments);
    // False as well when the program does not start, crashes or takes longer than 60 s.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool makeTone(const QString &path, double seconds, const QStringList &codec = {})
{
    // Stereo at 44.1 kHz, so the decoder has to resample and mix down. The codec arguments stand
    // between the input and the output path because ffmpeg applies options to the file that
    // follows them.
    return ffmpeg(QStringList{"-f", "lavfi", "-i", QString("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
                              "-ac", "2"}
                  + codec + QStringList{path});
}

// The strength of 440 Hz in 16 kHz samples relative to their level (1 for a
// pure tone, near 0 for anything else).
double toneShare(const std::vector<float> &s)
{
    // Too short to judge. The check also keeps size - 800 below from wrapping around.
    if (s.size() < 1600)
        return 0;
    double re = 0, im = 0, energy = 0;
    // Leaves out 0.05 s at each end, where encoders and resamplers distort the tone.
    const std::size_t from = 800, to = s.size() - 800;
    for (std::size_t i = from; i < to; ++i) {
        const double phase = 2 * std::numbers::pi * 440 * double(i) / 16000;
        re += double(s[i]) * std::cos(phase);
        im += double(s[i]) * std::sin(phase);
        energy += double(s[i]) * double(s[i]);
    }
    const double n = double(to - from);
    // For a pure tone of amplitude A over n samples, re² + im² is (A·n/2)² and the energy is
    // A²·n/2, so the quotient comes to 1 whatever the level or phase. Silence has no energy and
    // gives 0 instead of a division by zero.
    return energy > 0 ? 2 * (re * re + im * im) / (n * energy) : 0;
}

int filesIn(const QString &dir)
{
    return int(QDir(dir).entryList(QDir::Files).size());
}

struct FormatRow {
    const char *name;
    const char *extension;
    // Extra encoder arguments; when empty, ffmpeg picks the encoder from the extension.
    QStringList codec;
};
void PrintTo(const FormatRow &row, std::ostream *os) { *os << row.name; }

class AudioFileDecoderFormats : public testing::TestWithParam<FormatRow> {};

} // namespace

TEST_P(AudioFileDecoderFormats, DecodesToSixteenKilohertzMono)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir source, out;
    const QString path = source.path() + "/tone." + GetParam().extension;
    ASSERT_TRUE(makeTone(path, 2, GetParam().codec));
    std::vector<double> progress;
    // A limit of 0 means none: the 2 s tone is decoded in full.
    const auto result = AudioFileDecoder::decodeTo16kMonoWav(path, 0, [] { return false; },
                                                             [&](double s) { progress.push_back(s); }, out.path());
    ASSERT_TRUE(std::holds_alternative<AudioFileDecoder::Decoded>(result));
    const auto decoded = std::get<AudioFileDecoder::Decoded>(result);
    // Lossy formats may pad the sound, hence the tolerance of 0.1 s.
    EXPECT_NEAR(double(decoded.frameCount) / 16000, 2.0, 0.1);
    EXPECT_EQ(QFileInfo(decoded.wavPath).dir().path(), out.path());
    // A 44-byte header and two bytes per mono sample: 32000 frames make 64044 bytes.
    EXPECT_EQ(QFileInfo(decoded.wavPath).size(), 44 + 2 * decoded.frameCount);
    const std::vector<float> samples = AudioFloatConverter::floatsFromWav(decoded.wavPath);
    EXPECT_EQ(std::int64_t(samples.size()), decoded.frameCount);
    EXPECT_GT(toneShare(samples), 0.9);
    // Progress once per whole second crossed, the first after the first piece.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_GT(progress.front(), 0);
    EXPECT_LT(progress.front(), 1);
    // For 2 s that is one report after the first piece, one at second 1 and perhaps one at second
    // 2, depending on whether the sound reaches it.
    EXPECT_LE(progress.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AudioFileDecoderFormats,
    testing::Values(FormatRow{"Wav", "wav", {}}, FormatRow{"Flac", "flac", {}},
                    FormatRow{"Mp3", "mp3", {"-c:a", "libmp3lame"}}, FormatRow{"OggVorbis", "ogg", {"-c:a", "libvorbis"}},
                    FormatRow{"M4a", "m4a", {"-c:a", "aac"}}, FormatRow{"Opus", "opus", {"-c:a", "libopus"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AudioFileDecoder, ReadsTheAudioOfAVideoAndRefusesOneWithout)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir source, out;
    const QString withAudio = source.path() + "/clip.mkv";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=1", "-shortest", "-c:v", "ffv1", withAudio}));
    // Both callbacks may be left empty.
    const auto decoded = AudioFileDecoder::decodeTo16kMonoWav(withAudio, 0, {}, {}, out.path());
    ASSERT_TRUE(std::holds_alternative<AudioFileDecoder::Decoded>(decoded));
    EXPECT_NEAR(double(std::get<AudioFileDecoder::Decoded>(decoded).frameCount), 16000, 800);

    const QString silentFilm = source.path() + "/silent.mkv";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-c:v", "ffv1", silentFilm}));
    const auto none = AudioFileDecoder::decodeTo16kMonoWav(silentFilm, 0, {}, {}, out.path());
    ASSERT_TRUE(std::holds_alternative<AudioFileDecoder::Failure>(none));
    EXPECT_EQ(std::get<AudioFileDecoder::Failure>(none).kind, Kind::NoAudioTrack);
    // The one file is the WAV of the first clip; the refused film added none.
    EXPECT_EQ(filesIn(out.path()), 1);
}

struct BadRow {
    const char *name;
    // Creates the bad file in dir and returns its path. It is also given a valid tone, for rows
    // whose file refers to another one.
    std::function<QString(const QString &dir, const QString &tone)> make;
    Kind kind;
};
void PrintTo(const BadRow &row, std::ostream *os) { *os << row.name; }

class AudioFileDecoderRefusals : public testing::TestWithParam<BadRow> {};

TEST_P(AudioFileDecoderRefusals, FailsWithoutLeavingAFile)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir source, out;
    const QString tone = source.path() + "/tone.wav";
    // The tone is real and readable, so a list naming it is refused for being a list and not
    // because its target is missing.
    ASSERT_TRUE(makeTone(tone, 2));
    const QString path = GetParam().make(source.path(), tone);
    const auto result = AudioFileDecoder::decodeTo16kMonoWav(path, 0, {}, {}, out.path());
    ASSERT_TRUE(std::holds_alternative<AudioFileDecoder::Failure>(result));
    EXPECT_EQ(std::get<AudioFileDecoder::Failure>(result).kind, GetParam().kind);
    EXPECT_EQ(filesIn(out.path()), 0);
}

namespace {
QString writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The file is closed when f goes out of scope, so the text is on disk before the decoder opens
    // it.
    f.write(text);
    return path;
}
} // namespace

// CannotRead covers input that is not accepted as a sound file at all; NoAudio covers a file
// without a single sample, whether it has zero bytes or a correct WAV header announcing no data.
INSTANTIATE_TEST_SUITE_P(
    Rows, AudioFileDecoderRefusals,
    testing::Values(
        BadRow{"TextFile",
               [](const QString &dir, const QString &) {
                   return writeText(dir + "/notes.txt", "These are not sounds, only words on a page.\n");
               },
               Kind::CannotRead},
        BadRow{"Missing", [](const QString &dir, const QString &) { return dir + "/absent.mp3"; }, Kind::CannotRead},
        BadRow{"NamedPipe",
               [](const QString &dir, const QString &) {
                   // Opening a named pipe for reading normally waits for a writer, and none ever
                   // comes here. The decoder has to refuse it without waiting, or the test would
                   // hang.
                   const QString p = dir + "/pipe.wav";
                   ::mkfifo(QFile::encodeName(p).constData(), 0600);
                   return p;
               },
               Kind::CannotRead},
        BadRow{"PlaylistNamingAnotherFile",
               [](const QString &dir, const QString &tone) {
                   // A playlist is plain text that makes a media library open other files.
                   // Decoding must not follow it, even though the tone it names would play.
                   return writeText(dir + "/list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n"
                                                            + QFile::encodeName(tone)
                                                            + "\n#EXT-X-ENDLIST\n");
               },
               Kind::CannotRead},
        BadRow{"ConcatListNamingAnotherFile",
               [](const QString &dir, const QString &tone) {
                   return writeText(dir + "/list.ffconcat",
                                    "ffconcat version 1.0\nfile '" + QFile::encodeName(tone) + "'\n");
               },
               Kind::CannotRead},
        BadRow{"ZeroBytes", [](const QString &dir, const QString &) { return writeText(dir + "/silent.m4a", ""); },
               Kind::NoAudio},
        BadRow{"HeaderOnlyWav",
               [](const QString &dir, const QString &) { return writeText(dir + "/empty.wav", WavHeader::bytes(0)); },
               Kind::NoAudio}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AudioFileDecoder, ATruncatedFileGivesWhatItHolds)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir source, out;
    for (const QString ext : {"wav", "mp3"}) {
        const QString tone = source.path() + "/tone." + ext;
        ASSERT_TRUE(makeTone(tone, 2));
        QFile f(tone);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Half of a 2 s file holds about 1 s of sound, while the WAV header still announces the
        // full length. The decoder keeps what it could read and does not fail.
        ASSERT_TRUE(f.resize(f.size() / 2));
        f.close();
        const auto result = AudioFileDecoder::decodeTo16kMonoWav(tone, 0, {}, {}, out.path());
        ASSERT_TRUE(std::holds_alternative<AudioFileDecoder::Decoded>(result)) << ext.toStdString();
        const auto decoded = std::get<AudioFileDecoder::Decoded>(result);
        EXPECT_NEAR(double(decoded.frameCount) / 16000, 1.0, 0.15) << ext.toStdString();
    }
}

TEST(AudioFileDecoder, LimitsAndCancellation)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir source, out;
    const QString tone = source.path() + "/tone.flac";
    ASSERT_TRUE(makeTone(tone, 3));

    const auto declared = AudioFileDecoder::decodeTo16kMonoWav(tone, 1, {}, {}, out.path());
    ASSERT_TRUE(std::holds_alternative<AudioFileDecoder::Failure>(declared));
    const auto tooLong = std::get<AudioFileDecoder::Failure>(declared);
    EXPECT_EQ(tooLong.kind, Kind::TooLong);
    // The failure reports the file's full declared length, 3 s, not the point where the limit was
    // passed.
    EXPECT_NEAR(tooLong.seconds, 3, 0.05);
    EXPECT_EQ(tooLong.limit, 1);
    EXPECT_TRUE(tooLong.isRecoverableByTheUser());

    // A raw stream declares no duration: the limit holds while reading.
    const QString raw = source.path() + "/tone.adts";
    ASSERT_TRUE(makeTone(raw, 3, {"-c:a", "aac", "-f", "adts"}));
    const auto whileReading = AudioFileDecoder::decodeTo16kMonoWav(raw, 1, {}, {}, out.path());
    ASSERT_TRUE(std::holds_alternative<AudioFileDecoder::Failure>(whileReading));
    EXPECT_EQ(std::get<AudioFileDecoder::Failure>(whileReading).kind, Kind::TooLong);
    // Here the length is unknown, so seconds can only say that more than the allowed 1 s had been
    // read.
    EXPECT_GT(std::get<AudioFileDecoder::Failure>(whileReading).seconds, 1);

    int asked = 0;
    // Answers no three times and yes from the fourth question on, so the decode is stopped after
    // it has begun. It also requires the decoder to ask at least four times for a 3 s file.
    const auto cancelled = AudioFileDecoder::decodeTo16kMonoWav(tone, 0, [&] { return ++asked > 3; }, {}, out.path());
    ASSERT_TRUE(std::holds_alternative<AudioFileDecoder::Failure>(cancelled));
    EXPECT_EQ(std::get<AudioFileDecoder::Failure>(cancelled).kind, Kind::Cancelled);
    EXPECT_FALSE(std::get<AudioFileDecoder::Failure>(cancelled).isRecoverableByTheUser());
    // Covers both TooLong cases and the cancellation: partly written output must be gone after
    // each.
    EXPECT_EQ(filesIn(out.path()), 0);

    // A missing output directory is reported as CannotWrite; the decoder does not create it.
    const auto noRoom = AudioFileDecoder::decodeTo16kMonoWav(tone, 0, {}, {}, out.path() + "/absent");
    ASSERT_TRUE(std::holds_alternative<AudioFileDecoder::Failure>(noRoom));
    EXPECT_EQ(std::get<AudioFileDecoder::Failure>(noRoom).kind, Kind::CannotWrite);
}
