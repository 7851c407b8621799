#pragma once

#include <QString>

#include <optional>

namespace ferrick::stt {

/// The notice after a paste that did not arrive.
namespace PasteFailureCard {
/// `textIsInClipboard`: whether the clipboard still holds the text; none
/// when that could not be found out.
QString message(std::optional<bool> textIsInClipboard);
} // namespace PasteFailureCard

} // namespace ferrick::stt
