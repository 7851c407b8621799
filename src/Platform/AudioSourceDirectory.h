#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ferrick::platform {

/// A capture source as the sound server describes it.
struct AudioSourceInfo {
    /// Persistent name (the id a stored choice keeps).
    QString name;
    /// Human-readable description; may be empty.
    QString description;
    /// A sink's monitor, not a microphone.
    bool isMonitor = false;
    int channels = 0;
    double sampleRate = 0;
    /// The source's "device.bus" and "device.form_factor" properties.
    QString bus;
    QString formFactor;
    bool operator==(const AudioSourceInfo &) const = default;
};

/// The source that stands for the system input: the server's default source
/// when it is a microphone, else the first microphone listed; nothing without
/// one. A sink's monitor never counts: with no input device the server makes
/// the speakers' monitor its default, and recording that would take down what
/// the computer plays.
inline std::optional<QString> systemInputSource(const QList<AudioSourceInfo> &sources,
                                                const std::optional<QString> &defaultSource)
{
    const auto isInput = [](const AudioSourceInfo &s) { return !s.isMonitor && s.channels >= 1 && !s.name.isEmpty(); };
    std::optional<QString> first;
    for (const AudioSourceInfo &s : sources) {
        if (!isInput(s))
            continue;
        if (defaultSource && s.name == *defaultSource)
            return s.name;
        if (!first)
            first = s.name;
    }
    return first;
}

/// The sound server's capture sources, read afresh at every call.
class AudioSourceDirectory
{
public:
    virtual ~AudioSourceDirectory() = default;
    /// Every source in the server's order; nothing when the server cannot be asked.
    virtual std::optional<QList<AudioSourceInfo>> sources() = 0;
    /// The server's default source name; nothing when unknown.
    virtual std::optional<QString> defaultSource() = 0;
};

} // namespace ferrick::platform
