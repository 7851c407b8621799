/*
 * Turns the sound server's source list into selectable inputs and maps a dictation choice onto one
 * of them. The functions taking a directory ask it for its sources on every call and keep nothing,
 * while resolve() works purely on a list the caller already has. An empty result from resolve()
 * means following the system input, not an error.
 */
#include "FerrickSTT/AudioInputDevices.h"

#include "Platform/AudioSourceDirectory.h"

namespace ferrick::stt::AudioInputDevices {

namespace {

// Steps in only when the system default is a Bluetooth device. With a headset as default and a
// built-in microphone present, the microphone is returned. With a USB default, no known default,
// or no built-in input, the result is empty and the system input is followed.
std::optional<AudioInputDevice> automaticDevice(const QList<AudioInputDevice> &devices)
{
    const auto isDefault = std::find_if(devices.begin(), devices.end(),
                                        [](const AudioInputDevice &d) { return d.isSystemDefault; });
    if (isDefault == devices.end() || !isDefault->isBluetooth)
        return std::nullopt;
    for (const AudioInputDevice &d : devices) {
        if (d.isBuiltIn)
            return d;
    }
    return std::nullopt;
}

} // namespace

QList<AudioInputDevice> all(platform::AudioSourceDirectory &directory)
{
    const auto sources = directory.sources();
    if (!sources)
        return {};
    const auto defaultName = directory.defaultSource();
    QList<AudioInputDevice> devices;
    for (const platform::AudioSourceInfo &s : *sources) {
        if (s.isMonitor || s.channels < 1 || s.name.isEmpty())
            continue;
        AudioInputDevice d;
        d.id = s.name;
        d.name = s.description.isEmpty() ? s.name : s.description;
        d.isBuiltIn = s.formFactor == QLatin1String("internal");
        d.isBluetooth = s.bus == QLatin1String("bluetooth");
        // When the default is unknown no device is marked, and the automatic choice then has
        // nothing to replace.
        d.isSystemDefault = defaultName && *defaultName == s.name;
        devices.append(d);
    }
    return devices;
}

std::optional<QString> defaultInputDeviceID(platform::AudioSourceDirectory &directory)
{
    const auto sources = directory.sources();
    if (!sources)
        return std::nullopt;
    return platform::systemInputSource(*sources, directory.defaultSource());
}

std::optional<AudioInputDevice> resolve(const DictationInputChoice &choice, const QList<AudioInputDevice> &devices)
{
    switch (choice.kind) {
    case DictationInputChoice::Kind::Automatic:
        return automaticDevice(devices);
    case DictationInputChoice::Kind::SystemDefault:
        return std::nullopt;
    case DictationInputChoice::Kind::BuiltIn:
        for (const AudioInputDevice &d : devices) {
            if (d.isBuiltIn)
                return d;
        }
        return std::nullopt;
    // A chosen device that is no longer present falls back to the automatic rule rather than
    // straight to the system input, so a Bluetooth default is still avoided where possible.
    case DictationInputChoice::Kind::Device:
        for (const AudioInputDevice &d : devices) {
            if (d.id == choice.uid)
                return d;
        }
        return automaticDevice(devices);
    }
    return std::nullopt;
}

std::optional<QString> deviceID(platform::AudioSourceDirectory &directory, const QString &uid)
{
    const auto sources = directory.sources();
    if (!sources)
        return std::nullopt;
    for (const platform::AudioSourceInfo &s : *sources) {
        if (s.name == uid)
            return s.name;
    }
    return std::nullopt;
}

// The list may be older than the call, so the resolved id goes through lookup before it is opened.
// The caller gets the same empty result whether nothing was resolved or the device has gone.
std::optional<QString> deviceToOpen(const DictationInputChoice &choice, const QList<AudioInputDevice> &devices,
                                    const std::function<std::optional<QString>(const QString &)> &lookup)
{
    const auto device = resolve(choice, devices);
    if (!device)
        return std::nullopt;
    return lookup(device->id);
}

double nominalSampleRate(platform::AudioSourceDirectory &directory, const QString &id)
{
    const auto sources = directory.sources();
    if (!sources)
        return 0;
    // Matches by name without filtering, so a monitor's rate can be read as well.
    for (const platform::AudioSourceInfo &s : *sources) {
        if (s.name == id)
            return s.sampleRate;
    }
    return 0;
}

} // namespace ferrick::stt::AudioInputDevices
