// The speech worker's frames: any text as the worker's reply lines (each read
// as a reply, its text cleaned as a transcript), and any bytes as samples for a
// request frame, whose length must be exact.
#include "FuzzInput.h"

#include "FerrickSTT/ResidentParakeetWire.h"
#include "FerrickSTT/TranscriptCleaner.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace ferrick::stt;
    const QStringList lines = fuzz::text(data, size).split(u'\n');
    for (const QString &line : lines) {
        if (const auto reply = ResidentParakeetWire::reply(line))
            (void)TranscriptCleaner::clean(reply->text);
    }
    std::vector<float> samples(size / sizeof(float));
    if (!samples.empty())
        std::memcpy(samples.data(), data, samples.size() * sizeof(float));
    const QByteArray frame = ResidentParakeetWire::request(std::uint32_t(size), samples);
    if (std::size_t(frame.size()) != 8 + 4 * samples.size())
        __builtin_trap();
    return 0;
}
