#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <variant>

namespace ferrick::stt {

/// Turns an audio or video file into a 16 kHz mono 16-bit WAV file for the
/// one-shot engines (FFmpeg). Only the file itself is read: the file protocol
/// alone, no playlist or concatenation demuxers, and no demuxer may open any
/// other file or address it names.
namespace AudioFileDecoder {

constexpr double targetSampleRate = 16000;

struct Decoded {
    QString wavPath;
    std::int64_t frameCount = 0;
    bool operator==(const Decoded &) const = default;
};

struct Failure {
    enum class Kind { CannotRead, TooLong, NoAudioTrack, NoAudio, CannotWrite, Cancelled };
    Kind kind = Kind::CannotRead;
    /// CannotRead: what went wrong.
    QString detail;
    /// TooLong: the declared duration or the audio decoded so far, and the limit.
    double seconds = 0;
    double limit = 0;

    bool isRecoverableByTheUser() const { return kind != Kind::CannotWrite && kind != Kind::Cancelled; }
    bool operator==(const Failure &) const = default;
};

using Result = std::variant<Decoded, Failure>;

/// Decodes the first audio track of `path` into a new "ferrick-stt-<UUID>.wav"
/// in `temporaryDirectory` (which belongs to the caller on success). Blocks:
/// call it from a worker. `maxSeconds` <= 0 means no limit. `isCancelled` is
/// polled before each piece is written; `onProgress` gets the seconds written,
/// at most once per whole second. No failure leaves a file behind.
Result decodeTo16kMonoWav(const QString &path, double maxSeconds, const std::function<bool()> &isCancelled,
                          const std::function<void(double)> &onProgress, const QString &temporaryDirectory);

} // namespace AudioFileDecoder

} // namespace ferrick::stt
