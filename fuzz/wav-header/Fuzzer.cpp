// WAV headers: the one-shot recogniser's WAV reading over any bytes, and the
// canonical-header check the recording spool repairs by.
#include "FuzzInput.h"

#include "FerrickSTT/WavHeader.h"
#include "voxworker/WavReading.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<float> samples;
    std::int32_t rate = 0;
    if (voxworker::readWav(data, size, samples, rate) == voxworker::WavReadError::None) {
        if (rate <= 0 || samples.size() > size / 2)
            __builtin_trap();
        for (const float sample : samples)
            if (!(sample >= -1.0f && sample < 1.0f))
                __builtin_trap();
    }
    (void)ferrick::stt::WavHeader::hasCanonicalLayout(fuzz::bytes(data, size));
    return 0;
}
