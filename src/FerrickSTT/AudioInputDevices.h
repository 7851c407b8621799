#pragma once

#include "FerrickSTT/DictationInputChoice.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace ferrick::platform {
class AudioSourceDirectory;
}

namespace ferrick::stt {

/// An audio input a person can dictate into (never a sink's monitor).
struct AudioInputDevice {
    /// The source's persistent name.
    QString id;
    /// Its description, or the id when it has none.
    QString name;
    bool isBuiltIn = false;
    bool isBluetooth = false;
    bool isSystemDefault = false;
    bool operator==(const AudioInputDevice &) const = default;
};

/// The audio inputs present at each call, and which one a choice opens.
namespace AudioInputDevices {

/// Inputs in the server's order: sources with at least one channel that are not
/// monitors; empty when the server cannot be asked.
QList<AudioInputDevice> all(platform::AudioSourceDirectory &directory);

/// The source that stands for the system input (never a monitor: see
/// `platform::systemInputSource`); nothing when unknown or without a microphone.
std::optional<QString> defaultInputDeviceID(platform::AudioSourceDirectory &directory);

/// The device to open for `choice`, or nothing to follow the system input.
/// Automatic prefers the built-in microphone over a Bluetooth default.
std::optional<AudioInputDevice> resolve(const DictationInputChoice &choice, const QList<AudioInputDevice> &devices);

/// The id of the present source named `uid`, monitors included; nothing when absent.
std::optional<QString> deviceID(platform::AudioSourceDirectory &directory, const QString &uid);

/// resolve() then `lookup` of the resolved device's id.
std::optional<QString> deviceToOpen(const DictationInputChoice &choice, const QList<AudioInputDevice> &devices,
                                    const std::function<std::optional<QString>(const QString &)> &lookup);

/// The source's own sample rate; 0 when it cannot be read.
double nominalSampleRate(platform::AudioSourceDirectory &directory, const QString &id);

} // namespace AudioInputDevices

} // namespace ferrick::stt
