#pragma once

#include <QString>

#include <functional>

namespace ferrick::stt {

/// The on-device clean-up of a recognised text as dictation applies it: takes
/// the text and returns the text to use (the input itself when the clean-up
/// did not apply). Blocks; runs off the main thread. An empty function means no
/// clean-up is configured.
using DictationTidy = std::function<QString(const QString &text)>;

} // namespace ferrick::stt
