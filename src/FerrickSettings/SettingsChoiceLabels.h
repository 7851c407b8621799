#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ferrick::settings {

/// The texts the dictation settings page shows for its microphone and
/// language choices. Pure; the page converts its own device and language
/// values into the small inputs below.
namespace SettingsChoiceLabels {

/// The dictation microphone choice: automatic, the desktop's default input,
/// this computer's own microphone, or one device by its persistent id.
struct MicrophoneChoice {
    enum class Kind { Automatic, SystemDefault, BuiltIn, Device };
    Kind kind = Kind::Automatic;
    QString uid; ///< only for Kind::Device

    static MicrophoneChoice automatic() { return {Kind::Automatic, {}}; }
    static MicrophoneChoice systemDefault() { return {Kind::SystemDefault, {}}; }
    static MicrophoneChoice builtIn() { return {Kind::BuiltIn, {}}; }
    static MicrophoneChoice device(QString uid) { return {Kind::Device, std::move(uid)}; }
    bool operator==(const MicrophoneChoice &) const = default;
};

/// An input device as the labels need it.
struct InputDevice {
    QString id;
    QString name;
    bool operator==(const InputDevice &) const = default;
};

/// A recognition language as the labels need it.
struct Language {
    QString code;
    QString displayName;
    bool operator==(const Language &) const = default;
};

/// One option of the microphone menu; the page identifies rows by `choice`.
struct MicrophoneRow {
    MicrophoneChoice choice;
    QString title;
    bool operator==(const MicrophoneRow &) const = default;
};

/// The value text of a microphone choice: a device's name (the first device
/// with that id), or "A microphone that is not connected" when none has it.
QString microphone(const MicrophoneChoice &choice, const QList<InputDevice> &devices);
/// The three fixed choices, then one row per device in the given order, each
/// titled by microphone() over the same list.
QList<MicrophoneRow> microphoneRows(const QList<InputDevice> &devices);
/// "Auto-detect" for a missing or empty code; else the first language with
/// exactly that code's name; else the code itself.
QString language(const std::optional<QString> &code, const QList<Language> &choices);

} // namespace SettingsChoiceLabels

} // namespace ferrick::settings
