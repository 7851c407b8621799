/*
 * Builds small WAV files in memory and checks what voxworker::readWav makes of them. The helpers
 * write a header field by field, so a test can alter one property, slip in another chunk or
 * misstate the data size. One test expects the same two samples from three layouts; the other
 * walks a table of unusable files and expects a particular error for each.
 */
#include "voxworker/WavReading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using voxworker::WavReadError;

// Low byte first, as RIFF stores numbers: 16000 (0x3E80) becomes 80 3E.
void put16(std::string &out, unsigned value)
{
    out += char(value & 0xff);
    out += char((value >> 8) & 0xff);
}

void put32(std::string &out, std::uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

struct Format {
    unsigned encoding = 1;
    unsigned channels = 1;
    std::uint32_t rate = 16000;
    unsigned bits = 16;
};

// `before` goes between the format and data chunks and must be a whole chunk, padding included.
// `dataSize` replaces the true sample byte count in the data header only; the RIFF size still
// follows the real body.
std::string wav(const std::string &samples, Format format = {}, std::string before = {},
                std::optional<std::uint32_t> dataSize = std::nullopt)
{
    std::string body = "WAVEfmt ";
    put32(body, 16);
    put16(body, format.encoding);
    put16(body, format.channels);
    put32(body, format.rate);
    // Byte rate and block size stay those of 16-bit mono whatever `format` says.
    put32(body, format.rate * 2);
    put16(body, 2);
    put16(body, format.bits);
    body += before;
    body += "data";
    put32(body, dataSize.value_or(std::uint32_t(samples.size())));
    body += samples;
    std::string file = "RIFF";
    put32(file, std::uint32_t(body.size()));
    return file + body;
}

struct Read {
    WavReadError error;
    std::vector<float> samples;
    std::int32_t rate = 0;
};

Read read(const std::string &bytes)
{
    Read result;
    result.error = voxworker::readWav(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                                      result.samples, result.rate);
    return result;
}

// Little-endian 0x4000 is 16384 / 32768 = 0.5, and 0x8000 is -32768 / 32768 = -1. The explicit
// length keeps the zero bytes, which would otherwise end the string.
const std::string twoSamples("\x00\x40\x00\x80", 4); // 0.5 and -1

} // namespace

TEST(WavReading, ReadsPcmMono16AfterOtherChunksAndWhatIsThereOfAStaleDataSize)
{
    // The LIST chunk holds three bytes plus a pad byte to an even length. The last file has five
    // data bytes, so its odd one must be dropped.
    for (const std::string &file : {wav(twoSamples), wav(twoSamples, {}, std::string("LIST\x03\0\0\0abc\0", 12)),
                                     wav(twoSamples + "\x01", {}, {}, 0xffffffffu)}) {
        const Read got = read(file);
        EXPECT_EQ(got.error, WavReadError::None);
        EXPECT_EQ(got.rate, 16000);
        EXPECT_EQ(got.samples, (std::vector<float> {0.5f, -1.0f}));
    }
}

TEST(WavReading, RefusesWhatIsNotAPcmMono16WavWithAudio)
{
    // The data chunk starts at byte 36, so cutting there removes it whole; cutting at 30 leaves 10
    // of the 16 format bytes.
    const struct {
        const char *name;
        std::string bytes;
        WavReadError error;
    } rows[] = {
        {"Empty", "", WavReadError::NotWav},
        {"NotRiff", "RIFX" + wav(twoSamples).substr(4), WavReadError::NotWav},
        {"Stereo", wav(twoSamples, {1, 2}), WavReadError::NotPcmMono16},
        {"Float", wav(twoSamples, {3}), WavReadError::NotPcmMono16},
        {"EightBit", wav(twoSamples, {1, 1, 16000, 8}), WavReadError::NotPcmMono16},
        {"ZeroRate", wav(twoSamples, {1, 1, 0}), WavReadError::NoAudio},
        {"RateBeyond31Bits", wav(twoSamples, {1, 1, 0x80000000u}), WavReadError::NoAudio},
        {"NoData", wav(twoSamples).substr(0, 36), WavReadError::NoAudio},
        {"FormatCutShort", wav(twoSamples).substr(0, 30), WavReadError::NoAudio},
    };
    for (const auto &row : rows) {
        // Marker values show that a refused file leaves both outputs untouched.
        std::vector<float> samples {9.0f};
        std::int32_t rate = 7;
        EXPECT_EQ(voxworker::readWav(reinterpret_cast<const unsigned char *>(row.bytes.data()), row.bytes.size(),
                                     samples, rate),
                  row.error)
            << row.name;
        EXPECT_EQ(samples, std::vector<float> {9.0f}) << row.name;
        EXPECT_EQ(rate, 7) << row.name;
    }
}
