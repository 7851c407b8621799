#pragma once

namespace ferrick::design {
class DSMenuChip;
class DSSettingsChoice;
} // namespace ferrick::design

namespace ferrick::settings {

/// How a settings page's choice lists open.
namespace SettingsChoiceMenu {

/// Makes the chip's list open on the current choice (its checked entry), so
/// Down then Return chooses the entry after it, as a pop-up list does; with
/// no checked entry the list opens with nothing highlighted.
void opensOnCurrentChoice(design::DSMenuChip *chip);
void opensOnCurrentChoice(design::DSSettingsChoice *choice);

} // namespace SettingsChoiceMenu
} // namespace ferrick::settings
