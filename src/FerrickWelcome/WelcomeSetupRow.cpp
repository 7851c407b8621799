/*
 * Turns a setup row into its identifier, its label and the grant it asks for, and lists the rows
 * in order. The functions keep no state beyond one constant list, and the lookups switch over the
 * enum without a default, so a compiler can warn when a new row lacks a case.
 */
#include "FerrickWelcome/WelcomeSetupRow.h"

namespace ferrick::welcome {

using permissions::PermissionKind;

const std::vector<WelcomeSetupRow> &allWelcomeSetupRows()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<WelcomeSetupRow> rows {WelcomeSetupRow::Accessibility, WelcomeSetupRow::Microphone,
                                                    WelcomeSetupRow::SpeechModel, WelcomeSetupRow::Calendar,
                                                    WelcomeSetupRow::ScreenRecording};
    return rows;
}

QString rawValue(WelcomeSetupRow row)
{
    switch (row) {
    case WelcomeSetupRow::Accessibility: return QStringLiteral("accessibility");
    case WelcomeSetupRow::Microphone: return QStringLiteral("microphone");
    case WelcomeSetupRow::SpeechModel: return QStringLiteral("speechModel");
    case WelcomeSetupRow::Calendar: return QStringLiteral("calendar");
    case WelcomeSetupRow::ScreenRecording: return QStringLiteral("screenRecording");
    }
    // Reached only by a value outside the enum, which yields a null string.
    return {};
}

QString displayName(WelcomeSetupRow row)
{
    switch (row) {
    case WelcomeSetupRow::Accessibility: return QStringLiteral("Accessibility");
    case WelcomeSetupRow::Microphone: return QStringLiteral("Microphone");
    case WelcomeSetupRow::SpeechModel: return QStringLiteral("Speech model");
    case WelcomeSetupRow::Calendar: return QStringLiteral("Calendar");
    case WelcomeSetupRow::ScreenRecording: return QStringLiteral("Screen Recording");
    }
    return {};
}

std::optional<PermissionKind> permissionKind(WelcomeSetupRow row)
{
    switch (row) {
    case WelcomeSetupRow::Accessibility: return PermissionKind::Accessibility;
    case WelcomeSetupRow::Microphone: return PermissionKind::Microphone;
    // The row has no system grant, so callers must handle an empty optional before they use the
    // kind.
    case WelcomeSetupRow::SpeechModel: return std::nullopt;
    case WelcomeSetupRow::Calendar: return PermissionKind::Calendar;
    case WelcomeSetupRow::ScreenRecording: return PermissionKind::ScreenRecording;
    }
    return std::nullopt;
}

} // namespace ferrick::welcome
