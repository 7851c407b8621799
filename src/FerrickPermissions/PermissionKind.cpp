/*
 * Answers fixed questions about a kind without keeping any state. Raw values and display names
 * come from the EnumTraits table in the header, while feature lists, reasons and settings anchors
 * are switches here, so a new kind needs an entry in both places. The switches have no default,
 * which lets a compiler warn about an unhandled kind; the empty string after them is reached only
 * by a value outside the enum.
 */
#include "FerrickPermissions/PermissionKind.h"

namespace ferrick::permissions {

std::vector<PermissionKind> allPermissionKinds()
{
    return core::allCases<PermissionKind>();
}

QString rawValue(PermissionKind kind)
{
    return core::rawValue(kind);
}

std::optional<PermissionKind> permissionKindFromRaw(QStringView raw)
{
    return core::fromRaw<PermissionKind>(raw);
}

QString displayName(PermissionKind kind)
{
    return core::displayName(kind);
}

QString feature(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::Accessibility:
        return QStringLiteral("Dictation \u00B7 Dock previews \u00B7 Auto-switch");
    case PermissionKind::ScreenRecording:
        return QStringLiteral("Dock previews");
    case PermissionKind::InputMonitoring:
        return QStringLiteral("Keyboard auto-switch");
    case PermissionKind::Microphone:
        return QStringLiteral("Dictation");
    case PermissionKind::Calendar:
        return QStringLiteral("Focus \u00B7 Calendar");
    case PermissionKind::AudioCapture:
        return QStringLiteral("Audio mixer");
    }
    return {};
}

QString spokenFeature(PermissionKind kind)
{
    // The replacement edits the temporary string and covers every separator: "Focus · Calendar"
    // becomes "Focus and Calendar", and the three Accessibility features are joined by two "and"s.
    // A single feature passes through unchanged.
    return feature(kind).replace(QStringLiteral(" \u00B7 "), QStringLiteral(" and "));
}

QString whyCopy(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::Accessibility:
        return QStringLiteral("Lets the dictation shortcut work in every app and types dictated text where you are; "
                              "also Dock previews and auto-language-switch.");
    case PermissionKind::ScreenRecording:
        return QStringLiteral("Lets Ondrel capture window thumbnails for Dock previews.");
    case PermissionKind::InputMonitoring:
        return QStringLiteral("Lets Ondrel watch keystrokes to auto-switch your keyboard layout.");
    case PermissionKind::Microphone:
        return QStringLiteral("Lets Ondrel hear you for on-device dictation.");
    case PermissionKind::Calendar:
        return QStringLiteral("Lets Ondrel show today's events and your next meeting.");
    case PermissionKind::AudioCapture:
        return QStringLiteral("Lets Ondrel mix audio from other apps.");
    }
    return {};
}

QString settingsAnchor(PermissionKind kind)
{
    // The anchors can't be derived from the raw values: screenRecording maps to
    // Privacy_ScreenCapture, inputMonitoring to Privacy_ListenEvent, and calendar to a plural
    // form.
    switch (kind) {
    case PermissionKind::Accessibility:
        return QStringLiteral("Privacy_Accessibility");
    case PermissionKind::ScreenRecording:
        return QStringLiteral("Privacy_ScreenCapture");
    case PermissionKind::InputMonitoring:
        return QStringLiteral("Privacy_ListenEvent");
    case PermissionKind::Microphone:
        return QStringLiteral("Privacy_Microphone");
    case PermissionKind::Calendar:
        return QStringLiteral("Privacy_Calendars");
    case PermissionKind::AudioCapture:
        return QStringLiteral("Privacy_AudioCapture");
    }
    return {};
}

bool isPreflightable(PermissionKind kind)
{
    // The policy does not consult this; it reacts to the Unknown state instead.
    return kind != PermissionKind::AudioCapture;
}

bool requiresRelaunch(PermissionKind kind)
{
    // This is a fixed trait of the kind and holds whatever its state is. Whether a restart is due
    // now is told by GrantedPendingRelaunch.
    return kind == PermissionKind::ScreenRecording;
}

} // namespace ferrick::permissions
