/*
 * Stands in for the microphone in tests. A test adds samples with hear(), and the code under test
 * collects them through the drain calls, which share one read position in the heard audio. Each
 * successful start resets the audio and that position. The remaining setters store what they were
 * given, so a test can inspect it or call the stored callbacks itself.
 */
#pragma once

#include "FerrickSTT/MicCapturer.h"
#include "FerrickSTT/SpooledRecording.h"

#include <stdexcept>

namespace ferrick::stt::fakes {

/// A capturer fed by the test: `audio` is what the microphone heard so far
/// (16 kHz mono); the drains hand it out as the real capturer would.
class FakeAudioCapturer final : public AudioCapturing
{
public:
    void start() override
    {
        // Counts attempts, including those that throw. A throwing start leaves the running flag
        // and the buffers as they were.
        ++starts;
        if (noMicrophone)
            throw MicCapturer::StartFailure(MicCapturer::StartFailure::Kind::NoMicrophone);
        if (failStart)
            throw std::runtime_error("the input could not start");
        running = true;
        audio.clear();
        drainedSoFar.clear();
        drainedUpTo = 0;
    }
    std::vector<float> drainNewFloats() override { return take(); }
    std::vector<float> stopAndDrainFloats() override
    {
        running = false;
        // Must come before take(), which appends the new samples to drainedSoFar. With 5 samples
        // heard and 3 drained, this returns the 3 and then the remaining 2, none twice.
        std::vector<float> all = std::move(drainedSoFar);
        const auto rest = take();
        all.insert(all.end(), rest.begin(), rest.end());
        drainedSoFar.clear();
        return all;
    }
    std::vector<float> stopAndDrainRemainingFloats() override
    {
        running = false;
        drainedSoFar.clear();
        return take();
    }
    void setSpool(std::shared_ptr<SpooledRecording> recording) override
    {
        // The old recording receives all audio heard since the start, and only at the moment it is
        // swapped out.
        if (spool && !audio.empty())
            spool->append(audio);
        spool = std::move(recording);
    }
    void setReleaseSuppressed(bool suppressed) override { releaseSuppressed = suppressed; }
    // Only recorded: start() does not look at this count or the next one, and fails solely through
    // failStart and noMicrophone.
    void setFailNextStarts(int count) override { failNextStarts = count; }
    void setSwallowNextStarts(int count) override { swallowNextStarts = count; }
    std::optional<MicInputObservation> latestInputObservation() const override { return observation; }
    void setOnSilentStart(std::function<void()> callback) override
    {
        ++silentStartHandlersSet;
        onSilentStart = std::move(callback);
    }
    void setOnInputLost(std::function<void()> callback) override { onInputLost = std::move(callback); }

    void hear(const std::vector<float> &frames) { audio.insert(audio.end(), frames.begin(), frames.end()); }

    std::vector<float> audio;
    std::vector<float> drainedSoFar;
    // Index of the first sample not yet handed out; it must not exceed audio.size().
    std::size_t drainedUpTo = 0;
    std::shared_ptr<SpooledRecording> spool;
    bool running = false;
    bool failStart = false;
    /// The start fails as on a sound server without a microphone.
    bool noMicrophone = false;
    int starts = 0;
    bool releaseSuppressed = false;
    int failNextStarts = 0;
    int swallowNextStarts = 0;
    int silentStartHandlersSet = 0;
    std::optional<MicInputObservation> observation;
    std::function<void()> onSilentStart;
    std::function<void()> onInputLost;

private:
    // Hands out each sample once, so a second call with nothing new heard returns an empty vector.
    std::vector<float> take()
    {
        std::vector<float> fresh(audio.begin() + std::ptrdiff_t(drainedUpTo), audio.end());
        drainedUpTo = audio.size();
        drainedSoFar.insert(drainedSoFar.end(), fresh.begin(), fresh.end());
        return fresh;
    }
};

} // namespace ferrick::stt::fakes
