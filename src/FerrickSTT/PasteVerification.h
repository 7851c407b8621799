#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace ferrick::stt {

/// When to look at the focused field after a paste, and what counts as arrived.
namespace PasteVerification {

/// Seconds after the paste keystroke at which the field is read: 0.15, 0.35, 1.0.
const std::vector<double> &checkDelaysSeconds();

/// True for an empty text; false when the field could not be read afterwards
/// or did not change; else whether the field now contains the text
/// (plain, case-sensitive).
bool confirmed(const QString &delivered, const std::optional<QString> &before, const std::optional<QString> &after);

} // namespace PasteVerification

} // namespace ferrick::stt
