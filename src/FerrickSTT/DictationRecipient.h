#pragma once

#include <QString>

#include <optional>

namespace ferrick::stt {

namespace DictationRecipient {
/// Ondrel's own identifier when one of its text views has the keyboard, else
/// the front application's.
std::optional<QString> bundleID(bool ownEditorIsKey, const std::optional<QString> &ownBundleID,
                                const std::optional<QString> &frontmost);
} // namespace DictationRecipient

} // namespace ferrick::stt
