// The audio decoding module: FFmpeg reads the file AudioFileDecoder has
// checked. Built as a module of its own so that the program does not load
// FFmpeg and its many libraries at start.
#include "FerrickSTT/AudioFileDecoding.h"

#include "FerrickSTT/WavStreamWriter.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <memory>
#include <type_traits>

namespace ferrick::stt::AudioFileDecoder {

namespace {

using Kind = Failure::Kind;

Failure cannotRead(const QString &detail)
{
    return Failure{Kind::CannotRead, detail, 0, 0};
}

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Demuxers that read other files or addresses named inside the file.
bool isReferenceDemuxer(const char *name)
{
    // FFmpeg may give one demuxer several comma-separated names, so each is compared whole:
    // "mov,mp4,m4a" is split into three, none matches, and the result is false. A null name
    // becomes an empty list and matches nothing.
    static const char *const blocked[] = {"hls", "applehttp", "concat", "dash", "image2", "imf", "webm_dash_manifest"};
    const QByteArray names(name ? name : "");
    for (const QByteArray &n : names.split(',')) {
        for (const char *b : blocked) {
            if (n == b)
                return true;
        }
    }
    return false;
}

// Every nested open (segments, referenced media, data references) is refused.
int refuseNestedOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    return AVERROR(EPERM);
}

// FFmpeg's free functions take the address of a pointer and null it. Each closer passes the
// address of its own parameter, so unique_ptr can own these objects and release them on every
// return path.
struct FormatCloser {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct SwrCloser {
    void operator()(SwrContext *c) const { swr_free(&c); }
};
struct PacketCloser {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameCloser {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct IoCloser {
    void operator()(AVIOContext *io) const { avio_closep(&io); }
};

// Carries decoded samples to the WAV writer and applies the rules that depend on the running
// length: cancellation, limit and progress. It keeps references to the two callbacks, not copies,
// so both must outlive it. m_writer has to be set before the first write().
class Run
{
public:
    Run(double maxSeconds, const std::function<bool()> &isCancelled, const std::function<void(double)> &onProgress)
        : m_maxSeconds(maxSeconds)
        , m_isCancelled(isCancelled)
        , m_onProgress(onProgress)
        , m_frameLimit(maxSeconds > 0 ? std::int64_t(maxSeconds * targetSampleRate) : 0)
    {
    }

    // Polls for cancellation, appends, then checks the limit against the new total, so the piece
    // that crosses the limit is already in the file when TooLong is returned. Nothing is cleaned
    // up here: the caller must abandon the writer on any failure.
    std::optional<Failure> write(const float *samples, int count)
    {
        if (count <= 0)
            return std::nullopt;
        if (m_isCancelled && m_isCancelled())
            return Failure{Kind::Cancelled, {}, 0, 0};
        if (!m_writer->append(samples, std::size_t(count)))
            return Failure{Kind::CannotWrite, {}, 0, 0};
        const std::int64_t frames = m_writer->frameCount();
        if (m_frameLimit > 0 && frames > m_frameLimit)
            return Failure{Kind::TooLong, {}, double(frames) / targetSampleRate, m_maxSeconds};
        if (m_onProgress) {
            // Integer division gives the whole seconds written. Starting from -1, totals of 4000,
            // 8000 and 16100 frames give 0, 0 and 1, so progress is reported as 0.25, skipped,
            // then reported as 1.00625.
            const std::int64_t whole = frames / std::int64_t(targetSampleRate);
            if (whole != m_lastSecond) {
                m_lastSecond = whole;
                m_onProgress(double(frames) / targetSampleRate);
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<WavStreamWriter> m_writer;

private:
    double m_maxSeconds;
    const std::function<bool()> &m_isCancelled;
    const std::function<void(double)> &m_onProgress;
    // The limit in output frames, where 0 means none: 1.5 seconds becomes 24000.
    std::int64_t m_frameLimit;
    std::int64_t m_lastSecond = -1;
};

} // namespace

// Works in two stages. Up to the creation of the writer, problems return directly because no WAV
// exists yet. From there on, failures go through fail(), which abandons the output, until finish()
// closes it. Packets flow from the demuxer through the decoder and resampler into Run::write. The
// caller must already have checked that the path is a regular, non-empty file.
Result decodeRegularFile(const QString &path, double maxSeconds, const std::function<bool()> &isCancelled,
                         const std::function<void(double)> &onProgress, const QString &temporaryDirectory,
                         const std::function<void(const QString &)> &logError)
{
    const QString name = QFileInfo(path).fileName();
    auto readFailure = [&](const QString &detail) -> Result {
        logError(QStringLiteral("cannot read %1: %2").arg(name, detail));
        return cannotRead(detail);
    };

    // The explicit prefix keeps FFmpeg from taking a colon in the path as the end of a protocol
    // name: a relative path such as "http:x.mp3" would otherwise be read as an address.
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(path);
    AVDictionary *ioOptions = nullptr;
    av_dict_set(&ioOptions, "protocol_whitelist", "file", 0);
    AVIOContext *rawIo = nullptr;
    const int ioStatus = avio_open2(&rawIo, url.constData(), AVIO_FLAG_READ, nullptr, &ioOptions);
    av_dict_free(&ioOptions);
    if (ioStatus < 0)
        return readFailure(avError(ioStatus));
    std::unique_ptr<AVIOContext, IoCloser> io(rawIo);

    const AVInputFormat *format = nullptr;
    // The format is detected separately from the opening, so that a refused demuxer is turned away
    // before it can parse the file and act on names inside it.
    const int probe = av_probe_input_buffer2(io.get(), &format, url.constData(), nullptr, 0, 0);
    if (probe < 0 || !format)
        return readFailure(probe < 0 ? avError(probe) : QStringLiteral("unknown format"));
    if (isReferenceDemuxer(format->name))
        return readFailure(QStringLiteral("a playlist or list of other files is not read"));

    AVFormatContext *rawFormat = avformat_alloc_context();
    if (!rawFormat)
        return readFailure(QStringLiteral("out of memory"));
    // The context borrows this I/O object. AVFMT_FLAG_CUSTOM_IO stops FFmpeg from closing it, both
    // on a failed open and in avformat_close_input, which leaves the unique_ptr as sole owner.
    // Without the flag it would be closed twice.
    rawFormat->pb = io.get();
    rawFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    rawFormat->io_open = refuseNestedOpen;
    av_opt_set(rawFormat, "protocol_whitelist", "file", 0);
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int openStatus = avformat_open_input(&rawFormat, url.constData(), format, &options);
    av_dict_free(&options);
    if (openStatus < 0) // avformat_open_input frees the context on failure
        return readFailure(avError(openStatus));
    // Declared after io, so it is destroyed first and the demuxer never outlives the I/O object it
    // reads from.
    std::unique_ptr<AVFormatContext, FormatCloser> ctx(rawFormat);

    if (avformat_find_stream_info(ctx.get(), nullptr) < 0) {
        // Some files still decode without complete stream information.
    }

    int streamIndex = -1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            streamIndex = int(i);
            break;
        }
    }
    if (streamIndex < 0)
        return Failure{Kind::NoAudioTrack, {}, 0, 0};
    AVStream *stream = ctx->streams[streamIndex];
    // Lets the demuxer drop packets of video and further audio tracks early. The read loop still
    // compares the stream index, so it does not depend on this.
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (int(i) != streamIndex)
            ctx->streams[i]->discard = AVDISCARD_ALL;
    }

    // The track's own duration comes first, the container's second. 1440000 units at a time base
    // of 1/48000 are 30 seconds; the container counts in units of 1/AV_TIME_BASE. If neither is
    // known, declared stays 0 and only the count in Run::write enforces the limit.
    double declared = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        declared = double(stream->duration) * av_q2d(stream->time_base);
    else if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
        declared = double(ctx->duration) / AV_TIME_BASE;
    if (std::isfinite(declared) && declared > 0 && maxSeconds > 0 && declared > maxSeconds)
        return Failure{Kind::TooLong, {}, declared, maxSeconds};

    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return readFailure(QStringLiteral("no decoder for this audio"));
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return readFailure(QStringLiteral("the decoder refused 16 kHz mono output"));
    decoder->pkt_timebase = stream->time_base;
    if (const int s = avcodec_open2(decoder.get(), codec, nullptr); s < 0)
        return readFailure(avError(s));

    // The output file is created only now, after the checks on format, track, declared length and
    // decoder, so none of those failures has a file to remove.
    Run run(maxSeconds, isCancelled, onProgress);
    run.m_writer = WavStreamWriter::create(temporaryDirectory);
    if (!run.m_writer)
        return Failure{Kind::CannotWrite, {}, 0, 0};
    auto fail = [&](const Failure &f) -> Result {
        run.m_writer->abandon();
        return f;
    };

    // Left empty until the first decoded frame, which tells the real sample format, rate and
    // channel layout.
    std::unique_ptr<SwrContext, SwrCloser> swr;
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    if (!packet || !frame)
        return fail(cannotRead(QStringLiteral("out of memory")));
    std::vector<float> converted;

    // Resamples one frame to 16 kHz mono float and writes it. A null frame instead draws out the
    // samples the resampler still holds, which is allowed only once swr exists, because setting it
    // up reads the frame.
    auto convert = [&](const AVFrame *in) -> std::optional<Failure> {
        if (!swr) {
            AVChannelLayout inLayout{};
            // A frame may give a channel count without saying which channels they are. The default
            // layout for that count is then used, such as stereo for 2, with a count of at least
            // 1.
            if (in->ch_layout.nb_channels > 0 && in->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_copy(&inLayout, &in->ch_layout);
            else
                av_channel_layout_default(&inLayout, std::max(1, in->ch_layout.nb_channels));
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            SwrContext *raw = nullptr;
            const int s = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, int(targetSampleRate), &inLayout,
                                              AVSampleFormat(in->format), in->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&inLayout);
            swr.reset(raw);
            if (s < 0 || !swr || swr_init(swr.get()) < 0)
                return cannotRead(QStringLiteral("the decoder refused 16 kHz mono output"));
        }
        // An upper bound that includes samples kept back from earlier calls. The real number is
        // what swr_convert returns, and only that many are written.
        const int capacity = swr_get_out_samples(swr.get(), in ? in->nb_samples : 0);
        if (capacity <= 0)
            return std::nullopt;
        converted.resize(std::size_t(capacity));
        auto *out = reinterpret_cast<std::uint8_t *>(converted.data());
        // Mono interleaved output needs a single plane, hence the one pointer. extended_data is
        // used for the input because it also covers planar audio with more channels than the
        // frame's fixed data array holds.
        const int produced = swr_convert(swr.get(), &out, capacity, in ? const_cast<const std::uint8_t **>(in->extended_data) : nullptr,
                                         in ? in->nb_samples : 0);
        if (produced < 0)
            return cannotRead(QStringLiteral("the decode stopped partway"));
        return run.write(converted.data(), produced);
    };

    // Takes out every frame the decoder has ready, since one packet can yield none or several.
    // EAGAIN means it wants another packet, EOF that it has been fully drained; neither is a
    // failure.
    auto drainFrames = [&]() -> std::optional<Failure> {
        for (;;) {
            const int r = avcodec_receive_frame(decoder.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return std::nullopt;
            if (r < 0)
                return std::nullopt; // a damaged frame: skip it
            auto failure = convert(frame.get());
            // Released before the failure is looked at, so both outcomes give the frame's buffers
            // back.
            av_frame_unref(frame.get());
            if (failure)
                return failure;
        }
    };

    if (isCancelled && isCancelled())
        return fail(Failure{Kind::Cancelled, {}, 0, 0});

    int readError = 0;
    for (;;) {
        const int r = av_read_frame(ctx.get(), packet.get());
        if (r == AVERROR_EOF)
            break;
        if (r < 0) {
            // Remembered, not returned, because the decoder and resampler may still hold good
            // samples. After both are flushed, AVERROR_INVALIDDATA with 5000 frames written still
            // succeeds; with 0 frames, or with another error, the decode fails.
            readError = r;
            break;
        }
        if (packet->stream_index == streamIndex) {
            // Polled for each packet as well as in Run::write, so cancelling also works while
            // packets yield no samples.
            if (isCancelled && isCancelled()) {
                av_packet_unref(packet.get());
                return fail(Failure{Kind::Cancelled, {}, 0, 0});
            }
            const int s = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            // AVERROR_INVALIDDATA concerns this packet only, so the loop goes on with the next
            // one.
            if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_INVALIDDATA)
                return fail(cannotRead(avError(s)));
            if (auto failure = drainFrames())
                return fail(*failure);
        } else {
            av_packet_unref(packet.get());
        }
    }
    // A null packet puts the decoder into draining mode, so it gives up the frames it has delayed.
    // The order matters: these frames must pass through the resampler before the resampler itself
    // is flushed, or the end of the audio would be lost.
    avcodec_send_packet(decoder.get(), nullptr);
    if (auto failure = drainFrames())
        return fail(*failure);
    if (swr) {
        if (auto failure = convert(nullptr))
            return fail(*failure);
    }
    // Damaged data at the end of a cut-off file still leaves what came before
    // it; any other read error fails the decode.
    if (readError != 0 && (readError != AVERROR_INVALIDDATA || run.m_writer->frameCount() == 0))
        return fail(cannotRead(QStringLiteral("the decode stopped partway")));

    // Read before finish(), so that an empty path can be told apart: no frames means the track
    // held no audio, otherwise the file could not be completed.
    const std::int64_t frames = run.m_writer->frameCount();
    const QString wav = run.m_writer->finish();
    if (wav.isEmpty())
        return Failure{frames == 0 ? Kind::NoAudio : Kind::CannotWrite, {}, 0, 0};
    return Decoded{wav, frames};
}

} // namespace ferrick::stt::AudioFileDecoder

// C linkage keeps the symbol name unmangled and default visibility exports it. The name must stay
// equal to AudioFileDecoding::entryName, which is looked up as text at run time.
extern "C" __attribute__((visibility("default"))) ferrick::stt::AudioFileDecoder::Result
ferrick_stt_decode_regular_file(const QString &path, double maxSeconds, const std::function<bool()> &isCancelled,
                                const std::function<void(double)> &onProgress, const QString &temporaryDirectory,
                                const std::function<void(const QString &)> &logError)
{
    return ferrick::stt::AudioFileDecoder::decodeRegularFile(path, maxSeconds, isCancelled, onProgress,
                                                             temporaryDirectory, logError);
}

// The loading side casts a plain pointer, where the compiler cannot compare signatures, so a
// changed parameter is caught here at build time. The name is not covered.
static_assert(std::is_same_v<decltype(&ferrick_stt_decode_regular_file), ferrick::stt::AudioFileDecoding::Entry>);
