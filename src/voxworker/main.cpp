// voxworker: keeps one offline transducer recogniser loaded and answers frames
// of audio read from standard input with one line of text each on standard
// output, until its input ends. A single sequential loop; no threads, files or
// configuration of its own beyond the command line.

#include "voxworker/SherpaOnnxCApi.h"

#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t maxSamplesPerFrame = 960000; // 60 s at 16 kHz
constexpr std::uint32_t minRecognisedSamples = 400;  // 25 ms; shorter frames get the empty reply
constexpr std::int32_t sampleRateHz = 16000;
constexpr std::size_t headerBytes = 8;
constexpr std::size_t stdoutBufferBytes = 65536;

constexpr int exitEndOfInput = 0;
constexpr int exitProtocolFault = 2;
constexpr int exitNoRecognizer = 3;
constexpr int exitUsage = 64;

constexpr const char noRecognizerText[] = "could not create the recognizer\n";

constexpr const char usageText[] =
    "usage: voxworker --encoder=\u2026 --decoder=\u2026 --joiner=\u2026 --tokens=\u2026 [--num-threads=N]\n";

/// The value of the first argument spelled "<name>=<value>", or null.
const char *optionValue(int argc, char **argv, std::string_view name)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.size() > name.size() && argument.substr(0, name.size()) == name && argument[name.size()] == '=')
            return argv[i] + name.size() + 1;
    }
    return nullptr;
}

/// Reads up to `size` bytes from standard input, accumulating partial reads.
/// Returns how many arrived before the end of input or a read error.
std::size_t readInput(void *buffer, std::size_t size)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(STDIN_FILENO, bytes + done, size - done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return done;
}

/// Writes a whole message to standard error with write(2) alone, so that it
/// can be called from an exit or terminate handler.
void writeError(const char *text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= std::size_t(n);
    }
}

// While the model loads, the library reports some malformed files by throwing
// (ONNX Runtime's exceptions, which would end the worker through
// std::terminate with SIGABRT) and others by calling exit(-1) itself. Either
// way the model cannot be loaded, and the client must see exactly that status.
volatile std::sig_atomic_t loadingModel = 0;

[[noreturn]] void endAsUnloadable()
{
    writeError(noRecognizerText);
    ::_exit(exitNoRecognizer);
}

} // namespace

// The speech library ends the whole process with _Exit(-1) on some malformed
// models (a missing metadata value, a tokens file one line short), which no
// handler sees. This definition takes those calls: the executable's symbols
// come first when the dynamic linker resolves the library's references. While
// the model loads, such an end becomes the status of a model that cannot be
// loaded; at any other time the process ends as asked.
extern "C" [[noreturn]] void _Exit(int status) noexcept
{
    if (loadingModel) {
        writeError(noRecognizerText);
        status = exitNoRecognizer;
    }
    ::syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

namespace {

void exitWhileLoading()
{
    if (loadingModel)
        endAsUnloadable();
}

void abortWhileLoading(int)
{
    // Only async-signal-safe calls: the abort may come from anywhere inside the library.
    endAsUnloadable();
}

/// Checks one model file before the library sees it: it must be a non-empty
/// regular file that can be read. Opened without blocking, so a named pipe
/// cannot hold the worker before "READY". Returns an error text, or null.
std::string checkModelFile(const char *option, const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::string("voxworker: ") + option + " " + path + ": " + std::strerror(errno) + "\n";
    struct stat info {};
    const bool statted = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!statted || !S_ISREG(info.st_mode))
        return std::string("voxworker: ") + option + " " + path + ": not a regular file\n";
    if (info.st_size == 0)
        return std::string("voxworker: ") + option + " " + path + ": empty file\n";
    return {};
}

/// Creates the recognizer; null when the library refuses the configuration or
/// the model files cannot be loaded, however the library reports that.
const sherpa::OfflineRecognizer *createRecognizer(const sherpa::OfflineRecognizerConfig &config)
{
    loadingModel = 1;
    std::atexit(exitWhileLoading);
    const std::terminate_handler previousTerminate = std::set_terminate(endAsUnloadable);
    struct sigaction onAbort {}, previousAbort {};
    onAbort.sa_handler = abortWhileLoading;
    sigemptyset(&onAbort.sa_mask);
    ::sigaction(SIGABRT, &onAbort, &previousAbort);

    const sherpa::OfflineRecognizer *recognizer = nullptr;
    try {
        recognizer = sherpa::SherpaOnnxCreateOfflineRecognizer(&config);
    } catch (const std::exception &error) {
        writeError("voxworker: ");
        writeError(error.what());
        writeError("\n");
    } catch (...) {
        writeError("voxworker: the speech library failed while loading the model\n");
    }

    ::sigaction(SIGABRT, &previousAbort, nullptr);
    std::set_terminate(previousTerminate);
    loadingModel = 0;
    return recognizer;
}

std::uint32_t littleEndian32(const unsigned char *bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
        | std::uint32_t(bytes[3]) << 24;
}

/// Writes "<id>\t<text>\n" and flushes it. TAB, LF and CR inside the text become
/// spaces so that a reply is always exactly one line with exactly one TAB.
void writeReply(std::uint32_t id, const char *text)
{
    std::string line = std::to_string(id);
    line += '\t';
    if (text) {
        for (const char *c = text; *c; ++c)
            line += (*c == '\t' || *c == '\n' || *c == '\r') ? ' ' : *c;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const char *encoder = optionValue(argc, argv, "--encoder");
    const char *decoder = optionValue(argc, argv, "--decoder");
    const char *joiner = optionValue(argc, argv, "--joiner");
    const char *tokens = optionValue(argc, argv, "--tokens");
    const char *threads = optionValue(argc, argv, "--num-threads");
    if (!encoder || !decoder || !joiner || !tokens) {
        std::fputs(usageText, stderr);
        return exitUsage;
    }

    // The record layouts above are those of one release; any other library
    // would read them wrongly, so refuse to go on.
    const char *version = sherpa::SherpaOnnxGetVersionStr();
    if (!version || std::strcmp(version, sherpa::kSherpaOnnxVersion) != 0) {
        std::fprintf(stderr, "voxworker: needs the sherpa-onnx library %s, found %s\n", sherpa::kSherpaOnnxVersion,
                     version ? version : "(none)");
        return exitNoRecognizer;
    }

    const std::pair<const char *, const char *> modelFiles[] = {
        {"--encoder", encoder}, {"--decoder", decoder}, {"--joiner", joiner}, {"--tokens", tokens}};
    for (const auto &[option, path] : modelFiles) {
        const std::string problem = checkModelFile(option, path);
        if (!problem.empty()) {
            writeError(problem.c_str());
            writeError(noRecognizerText);
            return exitNoRecognizer;
        }
    }

    sherpa::OfflineRecognizerConfig config;
    std::memset(&config, 0, sizeof config);
    config.feat_config.sample_rate = sampleRateHz;
    config.feat_config.feature_dim = 80;
    config.model_config.transducer.encoder = encoder;
    config.model_config.transducer.decoder = decoder;
    config.model_config.transducer.joiner = joiner;
    config.model_config.tokens = tokens;
    config.model_config.num_threads = threads ? std::atoi(threads) : 4;
    config.model_config.provider = "cpu";
    config.model_config.model_type = "nemo_transducer";
    config.decoding_method = "greedy_search";

    // Owned, so that every way out of the loop (a protocol fault too) frees it.
    const std::unique_ptr<const sherpa::OfflineRecognizer, decltype(&sherpa::SherpaOnnxDestroyOfflineRecognizer)>
        recognizer(createRecognizer(config), &sherpa::SherpaOnnxDestroyOfflineRecognizer);
    if (!recognizer) {
        writeError(noRecognizerText);
        return exitNoRecognizer;
    }

    static char stdoutBuffer[stdoutBufferBytes];
    std::setvbuf(stdout, stdoutBuffer, _IOFBF, sizeof stdoutBuffer);
    std::fputs("READY\n", stdout);
    std::fflush(stdout);

    std::unique_ptr<float[]> samples;
    std::uint32_t capacity = 0;

    for (;;) {
        unsigned char header[headerBytes];
        const std::size_t headerRead = readInput(header, sizeof header);
        if (headerRead == 0)
            return exitEndOfInput;
        if (headerRead < sizeof header)
            return exitProtocolFault;

        const std::uint32_t id = littleEndian32(header);
        const std::uint32_t count = littleEndian32(header + 4);
        if (count > maxSamplesPerFrame)
            return exitProtocolFault;

        if (count > capacity) {
            samples.reset();
            samples.reset(new (std::nothrow) float[count]);
            if (!samples)
                return exitProtocolFault;
            capacity = count;
        }

        if (count == 0) {
            writeReply(id, nullptr);
            continue;
        }

        const std::size_t payloadBytes = std::size_t(count) * sizeof(float);
        if (readInput(samples.get(), payloadBytes) < payloadBytes)
            return exitProtocolFault;
        // Frames carry little-endian IEEE floats: this machine's own layout.
        static_assert(std::endian::native == std::endian::little && sizeof(float) == 4);

        // Short frames, and in particular empty ones, are never decoded: the
        // library aborts the whole process on a stream without samples.
        if (count < minRecognisedSamples) {
            writeReply(id, nullptr);
            continue;
        }

        const sherpa::OfflineStream *stream = sherpa::SherpaOnnxCreateOfflineStream(recognizer.get());
        sherpa::SherpaOnnxAcceptWaveformOffline(stream, sampleRateHz, samples.get(), static_cast<std::int32_t>(count));
        sherpa::SherpaOnnxDecodeOfflineStream(recognizer.get(), stream);
        const sherpa::OfflineRecognizerResult *result = sherpa::SherpaOnnxGetOfflineStreamResult(stream);
        if (result) {
            writeReply(id, result->text);
            sherpa::SherpaOnnxDestroyOfflineRecognizerResult(result);
        } else {
            writeReply(id, nullptr);
        }
        sherpa::SherpaOnnxDestroyOfflineStream(stream);
    }
}
