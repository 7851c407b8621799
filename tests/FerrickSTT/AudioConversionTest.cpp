/*
 * Checks how recorded audio becomes 16 kHz mono floats, and the rules applied to it: silence
 * detection, length limits and the length warning. Conversion is tested whole, through a WAV file,
 * and piece by piece, where a streaming converter holds samples back until finish(). Results are
 * compared with a computed sine wave, since a resampler does not give exact values. The two sine
 * helpers share amplitude and phase, so a converted buffer can be measured directly against the
 * ideal.
 */
#include "FerrickSTT/AudioFloatConverter.h"
#include "FerrickSTT/AudioSilenceGate.h"
#include "FerrickSTT/RecordingLengthWarningEdge.h"
#include "FerrickSTT/STTRecordingPolicy.h"
#include "FerrickSTT/StreamingFloatConverter.h"
#include "FerrickSTT/WavWriter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace ferrick::stt;
using ferrick::platform::AudioPcmBuffer;

namespace {

// A sine at `hz`, `frames` long, the same in every channel.
AudioPcmBuffer sine(double rate, int channels, int frames, double hz, int offset = 0)
{
    AudioPcmBuffer b{rate, channels, {}};
    b.samples.reserve(std::size_t(frames * channels));
    // Samples are interleaved, so the outer loop runs over frames and the inner one over channels.
    for (int f = 0; f < frames; ++f) {
        // The offset continues the phase of an earlier piece, so pieces cut from one wave join
        // without a jump.
        const float v = float(0.5 * std::sin(2 * std::numbers::pi * hz * double(f + offset) / rate));
        for (int c = 0; c < channels; ++c)
            b.samples.push_back(v);
    }
    return b;
}

// The largest deviation from a 16 kHz sine of `hz` (phase from the start),
// ignoring `edge` samples at both ends where a resampler's filter settles.
double deviationFromSine(const std::vector<float> &s, double hz, std::size_t edge)
{
    double worst = 0;
    // Written as i + edge < size because size - edge would wrap around for short input. With 2 *
    // edge samples or fewer nothing is compared and the result is 0, so callers check the length
    // as well.
    for (std::size_t i = edge; i + edge < s.size(); ++i) {
        const double want = 0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / 16000.0);
        worst = std::max(worst, std::fabs(double(s[i]) - want));
    }
    return worst;
}

} // namespace

TEST(AudioFloatConverter, ResamplesAndDownmixesWholeBuffers)
{
    // 4800 frames at 48 kHz are 0.1 s, or 1600 samples at 16 kHz; the filter may shift that by a
    // sample or two.
    const std::vector<float> out = AudioFloatConverter::floats(sine(48000, 2, 4800, 440));
    EXPECT_NEAR(double(out.size()), 1600, 2);
    EXPECT_LT(deviationFromSine(out, 440, 64), 0.02);

    const AudioPcmBuffer target = sine(16000, 1, 321, 440);
    // Input already at 16 kHz mono must come back bit for bit, hence the exact comparison.
    EXPECT_EQ(AudioFloatConverter::floats(target), target.samples);
    EXPECT_TRUE(AudioFloatConverter::floats(AudioPcmBuffer{48000, 2, {}}).empty());

    // Opposite channels cancel: stereo is averaged, not just the left channel taken.
    AudioPcmBuffer opposite{16000, 2, {0.5f, -0.5f, 0.25f, -0.25f}};
    EXPECT_EQ(AudioFloatConverter::floats(opposite), (std::vector<float>{0.0f, 0.0f}));
}

TEST(AudioFloatConverter, ReadsWavFiles)
{
    QTemporaryDir dir;
    const std::vector<float> samples(16000, 0.25f);
    const QString path = WavWriter::write16kMonoWav(samples, dir.path());
    const std::vector<float> back = AudioFloatConverter::floatsFromWav(path);
    ASSERT_EQ(back.size(), samples.size());
    EXPECT_NEAR(back[100], 0.25f, 1e-3);
    // A file that cannot be opened gives an empty result.
    EXPECT_TRUE(AudioFloatConverter::floatsFromWav(dir.path() + "/absent.wav").empty());
}

TEST(StreamingFloatConverter, PiecesJoinLikeOneWholeConversion)
{
    StreamingFloatConverter streaming;
    std::vector<float> joined;
    for (int piece = 0; piece < 10; ++piece) {
        // Ten pieces of 441 frames make 4410 frames at 44.1 kHz, again 0.1 s and 1600 samples.
        const std::vector<float> part = streaming.append(sine(44100, 2, 441, 300, piece * 441));
        joined.insert(joined.end(), part.begin(), part.end());
    }
    // Must follow the last append: it releases the samples the resampler still holds and drops the
    // converter, so a second finish() has nothing to give.
    const std::vector<float> tail = streaming.finish();
    joined.insert(joined.end(), tail.begin(), tail.end());
    EXPECT_NEAR(double(joined.size()), 1600, 2);
    // No clicks or gaps at the seams: the whole stream follows the sine.
    EXPECT_LT(deviationFromSine(joined, 300, 64), 0.02);
    EXPECT_FALSE(streaming.hasConverter());
    EXPECT_TRUE(streaming.finish().empty());
}

TEST(StreamingFloatConverter, FormatChangeFlushesTheOldStreamFirstAndTargetPassesThrough)
{
    StreamingFloatConverter streaming;
    const std::vector<float> first = streaming.append(sine(44100, 1, 4410, 300));
    const std::vector<float> second = streaming.append(sine(48000, 1, 4800, 300));
    // Both pieces together make 0.2 s at 16 kHz: the first stream's tail came
    // out ahead of the new format's samples.
    EXPECT_NEAR(double(first.size() + second.size() + streaming.finish().size()), 3200, 4);

    const AudioPcmBuffer target = sine(16000, 1, 160, 300);
    // The finish() above has ended the previous stream. Target-format input then goes straight
    // through and sets up neither a converter nor a source format.
    EXPECT_EQ(streaming.append(target), target.samples);
    EXPECT_FALSE(streaming.hasConverter());
    EXPECT_FALSE(streaming.hasSourceFormat());
    EXPECT_TRUE(streaming.append(AudioPcmBuffer{44100, 2, {}}).empty());
}

struct SilenceRow {
    const char *name;
    std::vector<float> samples;
    bool silent;
};
void PrintTo(const SilenceRow &row, std::ostream *os) { *os << row.name; }

class AudioSilenceGateTable : public testing::TestWithParam<SilenceRow> {};

TEST_P(AudioSilenceGateTable, TellsSilenceFromSpeech)
{
    EXPECT_EQ(AudioSilenceGate::isSilent(GetParam().samples), GetParam().silent);
}

namespace {
std::vector<float> click()
{
    // One second of zeros with a single loud sample.
    std::vector<float> s(16000, 0.0f);
    s[5000] = 0.5f;
    return s;
}
} // namespace

// A steady level of 0.01 counts as sound although WindowMetrics below finds no voiced window in
// it, while 0.005 is silence. A lone click is enough to keep a recording, and no samples at all
// count as silence.
INSTANTIATE_TEST_SUITE_P(Rows, AudioSilenceGateTable,
                         testing::Values(SilenceRow{"Empty", {}, true},
                                         SilenceRow{"SteadyHumAtOneHundredth", std::vector<float>(1000, 0.01f), false},
                                         SilenceRow{"SteadyHumAtHalfHundredth", std::vector<float>(1000, 0.005f), true},
                                         SilenceRow{"OneLoudClick", click(), false},
                                         SilenceRow{"Speech", sine(16000, 1, 16000, 200).samples, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AudioSilenceGate, WindowMetrics)
{
    const auto m = AudioSilenceGate::windowMetrics(std::vector<float>(1000, 0.01f), 683);
    EXPECT_EQ(m.voicedWindowCount, 0);
    EXPECT_NEAR(m.maxWindowRMS, 0.01f, 1e-6);
    const auto clickMetrics = AudioSilenceGate::windowMetrics(click(), 683);
    EXPECT_EQ(clickMetrics.voicedWindowCount, 1);
    // One sample of 0.5 in a window of 683 gives an RMS of 0.5 / sqrt(683), about 0.0191.
    EXPECT_NEAR(clickMetrics.maxWindowRMS, 0.019f, 0.001f);
    // A window length of 0 or 1 makes one-sample windows.
    EXPECT_EQ(AudioSilenceGate::windowMetrics({0.5f, 0.5f, 0.0f}, 0).voicedWindowCount, 2);
}

TEST(STTRecordingPolicy, LimitsAndDeadlines)
{
    const STTRecordingPolicy p = STTRecordingPolicy::defaultPolicy();
    EXPECT_EQ(p.warningSeconds(), 285);
    // 4,800,000 frames at 16 kHz are 300 s, so the warning at 285 s leaves 15 s. A rate of zero or
    // below gives 0 frames.
    EXPECT_EQ(p.maxFrameCount(16000), 4800000);
    EXPECT_EQ(p.maxFrameCount(48000), 14400000);
    EXPECT_EQ(p.maxFrameCount(0), 0);
    EXPECT_EQ(p.maxFrameCount(-1), 0);
    STTRecordingPolicy small = p;
    // 0.001 s at 16 kHz is 16 frames: 16 samples pass whole and the 17th is cut.
    small.maxRecordingSeconds = 0.001;
    EXPECT_EQ(small.cappedFrames(std::vector<float>(16), 16000).size(), 16u);
    EXPECT_EQ(small.cappedFrames(std::vector<float>(17), 16000).size(), 16u);
    STTRecordingPolicy unlimited = p;
    // Zero means no limit here, not a limit of no frames.
    unlimited.maxRecordingSeconds = 0;
    EXPECT_EQ(unlimited.cappedFrames(std::vector<float>(99), 16000).size(), 99u);
    // 10 s of audio gets 30 s and 30 s gets 90 s, three times the length in both cases. Without a
    // usable rate the deadline is 30 s.
    EXPECT_EQ(p.whisperDeadlineSeconds(160000, 16000), 30);
    EXPECT_EQ(p.whisperDeadlineSeconds(480000, 16000), 90);
    EXPECT_EQ(p.whisperDeadlineSeconds(480000, 0), 30);
}

TEST(RecordingLengthWarning, FiresOncePerCrossing)
{
    RecordingLengthWarningEdge edge(285);
    EXPECT_FALSE(edge.fired(284));
    EXPECT_TRUE(edge.fired(285));
    EXPECT_FALSE(edge.fired(286));
    RecordingLengthWarningEdge again(285);
    // The first value seen may already be past the limit and still fires. Falling back to 10
    // re-arms the edge, so 290 fires again.
    EXPECT_TRUE(again.fired(286));
    EXPECT_FALSE(again.fired(10));
    EXPECT_TRUE(again.fired(290));
    EXPECT_EQ(RecordingLengthWarningMessage::text(15),
              QString::fromUtf8("Recording stops in 15s \u2014 the rest won't be transcribed"));
}
