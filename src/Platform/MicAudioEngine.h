#pragma once

#include "Platform/AudioPcmBuffer.h"

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace ferrick::platform {

/// The sample rate and channel count an input delivers (32-bit float).
struct MicStreamFormat {
    double sampleRate = 0;
    int channels = 0;
    bool operator==(const MicStreamFormat &) const = default;
};

/// A failed configuration or start step of an input engine: which step, and the
/// sound server's status when it gave one (none for a failed check).
struct MicEngineFailure : std::runtime_error {
    MicEngineFailure(QString operation, std::optional<int> status = std::nullopt);
    QString operation;
    std::optional<int> status;
    /// "input validation: <operation>" without a status, else
    /// "input <operation>: status <n>".
    QString description() const;
    bool operator==(const MicEngineFailure &other) const
    {
        return operation == other.operation && status == other.status;
    }
};

/// A microphone input engine: opens one source at its own rate and channel
/// count and hands every captured slice to a tap. Devices are named by the
/// sound server's persistent source names.
class MicAudioEngine
{
public:
    /// Called on the engine's own audio thread for every captured slice; the
    /// buffer is only valid during the call.
    using Tap = std::function<void(const AudioPcmBuffer &)>;

    virtual ~MicAudioEngine() = default;

    virtual bool isRunning() const = 0;
    /// The format the tap receives; empty until a device is configured.
    virtual MicStreamFormat format() const = 0;
    /// Configures the engine for `source` (throws MicEngineFailure; the engine is
    /// reset first and again on failure).
    virtual void setDevice(const QString &source) = 0;
    /// The source that stands for the system input (`systemInputSource`:
    /// never a sink's monitor); nothing when the server has no microphone.
    /// Throws MicEngineFailure when the server cannot be asked.
    virtual std::optional<QString> defaultInput() = 0;
    /// The source the engine is on; empty when unknown.
    virtual QString currentDevice() const = 0;
    /// The configured source's own format (throws MicEngineFailure).
    virtual MicStreamFormat hardwareFormat() = 0;
    /// Keeps `tap` when `format` equals format(); otherwise keeps none.
    virtual void installTap(const MicStreamFormat &format, Tap tap) = 0;
    virtual void removeTap() = 0;
    /// Starts recording and checks that the stream runs on the configured source
    /// in its format (throws MicEngineFailure).
    virtual void start() = 0;
    virtual void stop() = 0;
    /// Back to unconfigured: stopped, no device, no tap, empty format.
    virtual void reset() = 0;
    /// Called on the engine's thread when a running input ends by itself (the
    /// source was removed or the server went away).
    virtual void setOnInputLost(std::function<void()> callback) = 0;
};

} // namespace ferrick::platform
