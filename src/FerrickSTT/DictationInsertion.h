#pragma once

#include <QString>

#include <optional>

namespace ferrick::stt {

/// The last dictation the joining space remembers.
struct DictationInsertion {
    /// Its last character (one grapheme); "\n" when Return followed it.
    QString lastCharacter;
    /// When it was inserted, seconds since 1970.
    double at = 0;
    /// The receiving application's identifier; none when unknown.
    std::optional<QString> app;

    friend bool operator==(const DictationInsertion &, const DictationInsertion &) = default;
};

} // namespace ferrick::stt
