/*
 * Decides from the preference and the current focus, permission and paste key whether dictated
 * text is pasted, and converts the preference to and from JSON.
 */
#include "FerrickSTT/DictationDelivery.h"

namespace ferrick::stt {

namespace {
const QString pastesKey = QStringLiteral("pastesAtCursor");
const QString keepsKey = QStringLiteral("keepsInClipboard");
} // namespace

DictationDeliveryOutcome DictationDelivery::plan(FocusedTextTarget focus, bool canPostKeystrokes,
                                                 bool pasteKeyFound) const
{
    using Reason = DictationDeliveryOutcome::Reason;
    // The order decides which reason is reported: with pasting off and no permission, it is
    // PastingOff.
    if (!pastesAtCursor)
        return DictationDeliveryOutcome::leftOnClipboard(Reason::PastingOff);
    if (!canPostKeystrokes)
        return DictationDeliveryOutcome::leftOnClipboard(Reason::NoAccessibility);
    if (focus == FocusedTextTarget::NotWritable)
        return DictationDeliveryOutcome::leftOnClipboard(Reason::NowhereToPaste);
    if (pasteKeyFound)
        return DictationDeliveryOutcome::pastedAtCursor();
    return DictationDeliveryOutcome::leftOnClipboard(Reason::NoPasteKey);
}

QJsonObject DictationDelivery::toJson() const
{
    return QJsonObject{{pastesKey, pastesAtCursor}, {keepsKey, keepsInClipboard}};
}

std::optional<DictationDelivery> DictationDelivery::fromJson(const QJsonObject &object)
{
    const QJsonValue pastes = object.value(pastesKey);
    const QJsonValue keeps = object.value(keepsKey);
    // A missing key gives an undefined value, which isBool also rejects, so no default is filled
    // in.
    if (!pastes.isBool() || !keeps.isBool())
        return std::nullopt;
    // Positional, so it depends on the order of the struct's fields.
    return DictationDelivery{pastes.toBool(), keeps.toBool()};
}

} // namespace ferrick::stt
