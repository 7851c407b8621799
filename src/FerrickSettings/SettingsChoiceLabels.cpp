/*
 * Turns stored microphone and language choices into the names shown for them, working only from
 * the arguments. microphoneRows() names each choice through microphone(), so a list row and the
 * label of the same choice read alike.
 */
#include "FerrickSettings/SettingsChoiceLabels.h"

namespace ferrick::settings::SettingsChoiceLabels {

QString microphone(const MicrophoneChoice &choice, const QList<InputDevice> &devices)
{
    switch (choice.kind) {
    case MicrophoneChoice::Kind::Automatic:
        return QStringLiteral("Automatic (prefer built-in)");
    case MicrophoneChoice::Kind::SystemDefault:
        return QStringLiteral("System default");
    case MicrophoneChoice::Kind::BuiltIn:
        return QStringLiteral("This computer's own microphone");
    case MicrophoneChoice::Kind::Device:
        break;
    }
    for (const InputDevice &device : devices) {
        if (device.id == choice.uid)
            return device.name;
    }
    // Reached when no listed device has the stored id, so the choice still gets a readable name.
    return QStringLiteral("A microphone that is not connected");
}

QList<MicrophoneRow> microphoneRows(const QList<InputDevice> &devices)
{
    QList<MicrophoneChoice> choices{MicrophoneChoice::automatic(), MicrophoneChoice::systemDefault(),
                                    MicrophoneChoice::builtIn()};
    // Devices follow the three fixed choices in the order given; two devices make five rows.
    for (const InputDevice &device : devices)
        choices.append(MicrophoneChoice::device(device.id));
    QList<MicrophoneRow> rows;
    rows.reserve(choices.size());
    for (const MicrophoneChoice &choice : choices)
        rows.append({choice, microphone(choice, devices)});
    return rows;
}

QString language(const std::optional<QString> &code, const QList<Language> &choices)
{
    if (!code || code->isEmpty())
        return QStringLiteral("Auto-detect");
    for (const Language &language : choices) {
        if (language.code == *code)
            return language.displayName;
    }
    // A code without an entry in `choices` is shown as it is.
    return *code;
}

} // namespace ferrick::settings::SettingsChoiceLabels
