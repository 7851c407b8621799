#pragma once

#include "Platform/MicAudioEngine.h"

#include <atomic>
#include <memory>

struct pa_stream;

namespace ferrick::platform {

class PulseConnection;

/// Microphone input on a PulseAudio record stream: the chosen source at its own
/// rate and channel count as 32-bit float, fragments of about 20 ms, and a
/// stream the server may not move to another source (a removed source ends the
/// input instead of silently recording something else). The tap runs on the
/// connection's loop thread.
class PulseMicAudioEngine final : public MicAudioEngine
{
public:
    /// `server` empty: the default server.
    explicit PulseMicAudioEngine(QString server = {});
    ~PulseMicAudioEngine() override;

    bool isRunning() const override { return m_running.load(); }
    MicStreamFormat format() const override { return m_format; }
    void setDevice(const QString &source) override;
    std::optional<QString> defaultInput() override;
    QString currentDevice() const override;
    MicStreamFormat hardwareFormat() override;
    void installTap(const MicStreamFormat &format, Tap tap) override;
    void removeTap() override;
    void start() override;
    void stop() override;
    void reset() override;
    void setOnInputLost(std::function<void()> callback) override;

private:
    struct SourceFormat;
    SourceFormat querySource(const QString &source, int *error);
    static void onStreamState(pa_stream *stream, void *self);
    static void onStreamRead(pa_stream *stream, std::size_t bytes, void *self);
    void inputEnded();

    const QString m_server;
    std::unique_ptr<PulseConnection> m_connection;
    QString m_source;
    MicStreamFormat m_format;
    // Read and written with the loop's lock held.
    pa_stream *m_stream = nullptr;
    Tap m_tap;
    std::function<void()> m_onInputLost;
    bool m_stopping = false;
    AudioPcmBuffer m_slice;
    std::atomic<bool> m_running{false};
};

} // namespace ferrick::platform
