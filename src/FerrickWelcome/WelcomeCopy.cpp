/*
 * Composes the texts of the welcome and decides when it switches Dock previews on. The row
 * functions are pure mappings from a setup row and its state, and the spoken label takes its
 * action from the same function that names the button. The Dock previews decision is the one part
 * with memory: its two flags carry over from one step change to the next.
 */
#include "FerrickWelcome/WelcomeCopy.h"

#include "FerrickCore/ShortcutLabel.h"
#include "FerrickPermissions/StaleGrantPolicy.h"
#include "FerrickWelcome/WelcomeFlow.h"
#include "FerrickWelcome/WelcomeSetupModel.h"

namespace ferrick::welcome {

namespace {

// Turns a glyph chord into the key names that are printed, labelled as a global shortcut.
QString keys(const char *glyphs)
{
    return core::ShortcutLabel::fromGlyphs(QString::fromUtf8(glyphs), core::ShortcutScope::Global);
}

// The switcher's own chord; the glyph vocabulary has no name for the Tab arrow.
QString altTab()
{
    return core::ShortcutLabel::text(core::ModifierFlags::option, QStringLiteral("Tab"), core::ShortcutScope::Global);
}

} // namespace

WelcomeShortcutLabels WelcomeShortcutLabels::defaults()
{
    // The values fill the struct by position, in the order dictation, clipboard, notes, switcher.
    // All four are strings, so reordering the fields would swap labels without a compile error.
    return {keys("⌃⌥D"), keys("⇧⌘V"), keys("⌥⌘N"), altTab()};
}

bool WelcomeDockPreviews::isPastTheModulesPage(int step)
{
    return step >= WelcomeStep::setup && step <= WelcomeStep::done;
}

bool WelcomeDockPreviews::shouldTurnOnAt(int step, bool previewsEnabled)
{
    // Up to the modules page nothing is decided and the flags stay as they are.
    if (!isPastTheModulesPage(step))
        return false;
    // Finding the module off clears the flag, so switching it on again lets a later step answer
    // true once more. For example, step 4 with previews on gives true, step 5 gives false; a step
    // with previews off resets, and the next one with them on gives true again.
    if (!previewsEnabled) {
        turnedOnByTheWelcome = false;
        return false;
    }
    if (chosenBeforeTheWelcome || turnedOnByTheWelcome)
        return false;
    // Recorded before answering, so further steps don't ask for the switch again.
    turnedOnByTheWelcome = true;
    return true;
}

namespace WelcomeCopy {

std::optional<QString> notOnYetLine(const QStringList &names)
{
    // No names means no line at all, rather than a sentence with an empty list.
    if (names.isEmpty())
        return std::nullopt;
    return QStringLiteral("Not on yet: ") + names.join(QStringLiteral(", ")) + QStringLiteral(". Ondrel will ask again ")
        + (names.size() == 1 ? QStringLiteral("when you use it") : QStringLiteral("when you use each of them"))
        + QStringLiteral(".");
}

QString switcherInstruction(const WelcomeShortcutLabels &labels, const QString &fixedSwitcherLabel)
{
    // Either Alt+Tab label gets the hold-and-release wording; any other chord is named as it is
    // printed.
    if (labels.switcher == altTab() || labels.switcher == fixedSwitcherLabel)
        return QStringLiteral("Hold Alt and press Tab to flip through windows. Let go to switch.");
    return QStringLiteral("Press ") + labels.switcher + QStringLiteral(" to flip through windows. Let go to switch.");
}

QString title(int step)
{
    switch (step) {
    case WelcomeStep::hubProbe: return QStringLiteral("Hub");
    case WelcomeStep::dictationProbe: return QStringLiteral("Dictation");
    case WelcomeStep::clipboardProbe: return QStringLiteral("Clipboard");
    case WelcomeStep::switcherProbe: return QStringLiteral("Window switcher");
    case WelcomeStep::dockPreviewsProbe: return QStringLiteral("Dock previews");
    case WelcomeStep::notesProbe: return QStringLiteral("Notes");
    case WelcomeStep::also: return QStringLiteral("And also");
    // The introduction, modules, setup and last pages land here too, as do the retired steps.
    default: return QString();
    }
}

std::optional<QString> actionTitle(WelcomeSetupRow row, SetupRowState state)
{
    switch (state) {
    case SetupRowState::Idle:
        // Every grant is asked for in Ondrel's own dialog, so each idle grant row continues.
        return row == WelcomeSetupRow::SpeechModel ? QStringLiteral("Download") : QStringLiteral("Continue");
    case SetupRowState::Off:
    case SetupRowState::Stuck: return QStringLiteral("Open Settings");
    case SetupRowState::NeedsReopen: return QStringLiteral("Reopen Ondrel");
    case SetupRowState::Waiting:
    case SetupRowState::On:
    case SetupRowState::Unavailable: return std::nullopt;
    }
    // The switch has no default, so a compiler can warn when a new state is left out. This return
    // serves only values outside the enum.
    return std::nullopt;
}

std::optional<QString> rowStatus(WelcomeSetupRow row, SetupRowState state)
{
    switch (state) {
    case SetupRowState::Idle: return std::nullopt;
    case SetupRowState::Waiting:
        // Only the Accessibility row explains its wait; the others show no status line while
        // waiting.
        if (row == WelcomeSetupRow::Accessibility)
            return QStringLiteral("Turn on Ondrel in the list. This updates by itself.");
        return std::nullopt;
    case SetupRowState::On: return QStringLiteral("On");
    case SetupRowState::Off: return QStringLiteral("Off in Settings");
    case SetupRowState::Stuck: return permissions::StaleGrantCopy::alreadyOnLine();
    case SetupRowState::NeedsReopen: return QStringLiteral("Ondrel needs to reopen to finish");
    case SetupRowState::Unavailable: return permissions::unavailableLabel();
    }
    return std::nullopt;
}

QString rowSpeech(WelcomeSetupRow row, SetupRowState state)
{
    QString phrase;
    switch (state) {
    case SetupRowState::Idle:
    // A stuck row is spoken like an idle one, although its printed line differs. The action that
    // follows tells them apart.
    case SetupRowState::Stuck: phrase = QStringLiteral(", not on yet"); break;
    case SetupRowState::Waiting: phrase = QStringLiteral(", waiting"); break;
    case SetupRowState::On: phrase = QStringLiteral(", on"); break;
    case SetupRowState::Off: phrase = QStringLiteral(", off in Settings"); break;
    case SetupRowState::NeedsReopen: phrase = QStringLiteral(", needs Ondrel to reopen"); break;
    case SetupRowState::Unavailable: phrase = QStringLiteral(", ") + permissions::unavailableLabel().toLower(); break;
    }
    QString speech = displayName(row) + phrase;
    // Waiting, on and unavailable rows have no action, so their speech ends with the state. An
    // idle speech model row ends ", not on yet, Download".
    if (const auto action = actionTitle(row, state))
        speech += QStringLiteral(", ") + *action;
    return speech;
}

QString accessibilityPath()
{
    return QString::fromUtf8("Settings \u203a Permissions \u203a Accessibility");
}

QString clipboardSampleLine()
{
    return QStringLiteral("Ondrel keeps everything you copy.");
}

} // namespace WelcomeCopy

} // namespace ferrick::welcome
