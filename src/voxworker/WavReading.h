#pragma once

// The WAV reading of sherpa-onnx-offline: the C++ standard library only, as
// the program links nothing else.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voxworker {

enum class WavReadError { None, NotWav, NotPcmMono16, NoAudio };

/// The samples (scaled to [-1, 1)) and sample rate of a 16-bit PCM mono WAV
/// held in `bytes`. A data chunk whose size runs past the end (a recording
/// still being written) gives the samples that are there. On failure the
/// error says why and `samples` is left as it was.
WavReadError readWav(const unsigned char *bytes, std::size_t size, std::vector<float> &samples,
                     std::int32_t &sampleRate);

} // namespace voxworker
