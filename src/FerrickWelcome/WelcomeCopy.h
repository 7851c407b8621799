#pragma once

#include "FerrickWelcome/WelcomeSetupRow.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ferrick::welcome {

/// The four shortcuts as the welcome prints them, in key names
/// ("Ctrl+Alt+D", "Shift+Super+V", "Alt+Super+N", "Alt+Tab").
struct WelcomeShortcutLabels {
    QString dictation;
    QString clipboard;
    QString notes;
    QString switcher;

    /// The labels until the application supplies its own.
    static WelcomeShortcutLabels defaults();
    bool operator==(const WelcomeShortcutLabels &) const = default;
};

/// Whether the welcome may switch Dock previews on for this showing: only for
/// a person who never stored a Dock previews choice and keeps the previews
/// module on once past the modules page. A stored choice is never overridden.
struct WelcomeDockPreviews {
    bool chosenBeforeTheWelcome = false;
    bool turnedOnByTheWelcome = false;

    /// Steps 4 to 12: every step after the modules page.
    static bool isPastTheModulesPage(int step);
    /// At a step change: updates the flags and says whether Dock previews
    /// must be switched on now.
    bool shouldTurnOnAt(int step, bool previewsEnabled);
    bool operator==(const WelcomeDockPreviews &) const = default;
};

/// The welcome's composed texts. What a row prints and what it speaks come
/// from the same rules; action words equal the words on the row's button.
namespace WelcomeCopy {

/// "Not on yet: A, B. Ondrel will ask again when you use each of them."; none without names.
std::optional<QString> notOnYetLine(const QStringList &names);
/// The switcher try-it instruction; `fixedSwitcherLabel` is the printed form
/// of the application's fixed switcher binding.
QString switcherInstruction(const WelcomeShortcutLabels &labels, const QString &fixedSwitcherLabel);
/// The heading of a try-it page (and of the "And also" page); empty for any other step.
QString title(int step);
/// The button word of a row in a state; none where the row has no button.
std::optional<QString> actionTitle(WelcomeSetupRow row, SetupRowState state);
/// The status line under a row; none where there is none.
std::optional<QString> rowStatus(WelcomeSetupRow row, SetupRowState state);
/// The spoken label: the name, the state phrase and, where there is one, the action.
QString rowSpeech(WelcomeSetupRow row, SetupRowState state);
/// Where the Accessibility grant lives in Ondrel: "Settings › Permissions › Accessibility".
QString accessibilityPath();
/// The line the clipboard try-it page shows and copies; the probe compares with it.
QString clipboardSampleLine();

} // namespace WelcomeCopy

} // namespace ferrick::welcome
