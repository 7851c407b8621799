#pragma once

#include "FerrickSTT/STTEngine.h"

#include <QString>

#include <optional>
#include <vector>

namespace ferrick::stt {

/// A language a Whisper engine can be told to expect.
struct WhisperLanguage {
    /// Two-letter code the engines take.
    QString code;
    /// English name shown to people.
    QString displayName;

    bool operator==(const WhisperLanguage &) const = default;
};

namespace WhisperLanguageCatalog {

/// The 57 languages, alphabetical by English name. Automatic detection is not a
/// row: it is the absence of a chosen language.
const std::vector<WhisperLanguage> &all();
/// The first row whose code equals `code` exactly.
std::optional<WhisperLanguage> language(const QString &code);
/// The code of the first row whose lower-cased name equals `name` lower-cased
/// (the server reports names such as "english").
std::optional<QString> codeForName(const QString &name);

} // namespace WhisperLanguageCatalog

/// The languages an engine offers: every row for Whisper, none for Parakeet.
std::vector<WhisperLanguage> availableLanguages(STTEngine engine);

} // namespace ferrick::stt
