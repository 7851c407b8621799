// sherpa-onnx-offline: recognises one WAV file with an offline transducer model
// and prints the result as one JSON object line with a "text" member. Takes
// exactly seven arguments: --encoder=, --decoder=, --joiner=, --tokens=,
// --model-type=, --num-threads= and the WAV file's path last.

#include "voxworker/SherpaOnnxCApi.h"
#include "voxworker/WavReading.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int exitUsage = 64;
constexpr int exitBadAudio = 65;
// Covers both a library of the wrong version and a recognizer that could not be created.
constexpr int exitNoRecognizer = 3;

constexpr const char usageText[] =
    "usage: sherpa-onnx-offline --encoder=\u2026 --decoder=\u2026 --joiner=\u2026 --tokens=\u2026 "
    "--model-type=\u2026 --num-threads=N file.wav\n";

// Returns a pointer into the argument itself, so nothing is copied. The value may be empty:
// "--tokens=" gives an empty string, not null. Testing for '=' right after the name keeps
// "--encoders=x" from matching "--encoder".
const char *valueOf(const char *argument, std::string_view name)
{
    const std::string_view text(argument);
    if (text.size() > name.size() && text.substr(0, name.size()) == name && text[name.size()] == '=')
        return argument + name.size() + 1;
    return nullptr;
}

/// Reads a 16-bit PCM mono WAV; false (with a reason on standard error) for
/// anything else.
bool readWav(const char *path, std::vector<float> &samples, std::int32_t &sampleRate)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "sherpa-onnx-offline: cannot open %s\n", path);
        return false;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    switch (voxworker::readWav(bytes.data(), bytes.size(), samples, sampleRate)) {
    // Also returned for a data chunk without samples, which main handles by skipping the decoding.
    case voxworker::WavReadError::None:
        return true;
    case voxworker::WavReadError::NotWav:
        std::fprintf(stderr, "sherpa-onnx-offline: %s is not a WAV file\n", path);
        return false;
    case voxworker::WavReadError::NotPcmMono16:
        std::fprintf(stderr, "sherpa-onnx-offline: only 16-bit PCM mono is read\n");
        return false;
    case voxworker::WavReadError::NoAudio:
        break;
    }
    std::fprintf(stderr, "sherpa-onnx-offline: %s holds no audio\n", path);
    return false;
}

// Returns the text with its surrounding quotes; null becomes an empty JSON string.
std::string jsonString(const char *text)
{
    std::string out = "\"";
    // The bytes are taken as unsigned so that those of a multi-byte UTF-8 character, 0x80 and up,
    // do not turn negative and pass for control characters below. They are copied unchanged.
    for (const unsigned char c : std::string_view(text ? text : "")) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

} // namespace

int main(int argc, char **argv)
{
    // Seven arguments plus the program name.
    if (argc != 8) {
        std::fputs(usageText, stderr);
        return exitUsage;
    }
    // Each option is looked for at one fixed position, so the same options in another order end in
    // the usage text.
    const char *encoder = valueOf(argv[1], "--encoder");
    const char *decoder = valueOf(argv[2], "--decoder");
    const char *joiner = valueOf(argv[3], "--joiner");
    const char *tokens = valueOf(argv[4], "--tokens");
    const char *modelType = valueOf(argv[5], "--model-type");
    const char *threads = valueOf(argv[6], "--num-threads");
    const char *wav = argv[7];
    // A leading '-' means an option stands where the path belongs.
    if (!encoder || !decoder || !joiner || !tokens || !modelType || !threads || wav[0] == '-') {
        std::fputs(usageText, stderr);
        return exitUsage;
    }
    // Has to precede the use of any record, since their layout holds for this one release.
    const char *version = sherpa::SherpaOnnxGetVersionStr();
    if (!version || std::strcmp(version, sherpa::kSherpaOnnxVersion) != 0) {
        std::fprintf(stderr, "sherpa-onnx-offline: needs the sherpa-onnx library %s, found %s\n",
                     sherpa::kSherpaOnnxVersion, version ? version : "none");
        return exitNoRecognizer;
    }

    std::vector<float> samples;
    std::int32_t sampleRate = 0;
    // Reading the audio first means a bad file is reported without the cost of loading a model.
    if (!readWav(wav, samples, sampleRate))
        return exitBadAudio;

    // The braces zero each field, so those not set below ask for the library's defaults.
    sherpa::OfflineRecognizerConfig config {};
    config.feat_config.sample_rate = 16000;
    config.feat_config.feature_dim = 80;
    config.model_config.transducer.encoder = encoder;
    config.model_config.transducer.decoder = decoder;
    config.model_config.transducer.joiner = joiner;
    config.model_config.tokens = tokens;
    // atoi gives 0 for text such as "abc", and max raises that, or a negative number, to 1.
    config.model_config.num_threads = std::max(1, std::atoi(threads));
    config.model_config.provider = "cpu";
    config.model_config.model_type = modelType;
    config.decoding_method = "greedy_search";
    const sherpa::OfflineRecognizer *recognizer = sherpa::SherpaOnnxCreateOfflineRecognizer(&config);
    if (!recognizer) {
        std::fputs("sherpa-onnx-offline: could not create the recognizer\n", stderr);
        return exitNoRecognizer;
    }

    std::string text;
    // Decoding empty audio aborts inside the library: an empty file has no words.
    if (!samples.empty()) {
        const sherpa::OfflineStream *stream = sherpa::SherpaOnnxCreateOfflineStream(recognizer);
        // Passes the file's own rate, which need not be the 16000 set for the features.
        sherpa::SherpaOnnxAcceptWaveformOffline(stream, sampleRate, samples.data(),
                                                static_cast<std::int32_t>(samples.size()));
        sherpa::SherpaOnnxDecodeOfflineStream(recognizer, stream);
        const sherpa::OfflineRecognizerResult *result = sherpa::SherpaOnnxGetOfflineStreamResult(stream);
        // The text is copied into the string because the next step frees the result it belongs to.
        if (result && result->text)
            text = result->text;
        if (result)
            sherpa::SherpaOnnxDestroyOfflineRecognizerResult(result);
        sherpa::SherpaOnnxDestroyOfflineStream(stream);
    }
    sherpa::SherpaOnnxDestroyOfflineRecognizer(recognizer);
    // Audio without words still prints a full line, with an empty "text".
    std::printf("{\"text\": %s}\n", jsonString(text.c_str()).c_str());
    // Buffered output may fail only when it is flushed, for example on a full disk, so that
    // failure becomes exit status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
