#pragma once

#include "FerrickKeyboardAutoSwitch/LayoutLanguage.h"

#include <functional>

namespace ferrick::platform {
class SpellChecker;
}

namespace ferrick::autoswitch {

/// Whether a word is a real word of a language. May be called from any thread.
using WordCheck = std::function<bool(const QString &word, LayoutLanguage language)>;

namespace SystemWordRecognizer {
/// Asks `checker` (which must outlive the function): false when no dictionary
/// of the language is available ("en" matches "en", "en_…", "en-…"); else true
/// when every word of `word` passes the dictionary.
WordCheck using_(platform::SpellChecker &checker);
/// Like using_, but what can take long (loading the spelling providers,
/// listing the dictionaries, opening one) is done once on a thread of its own,
/// started now; the answers are then lookups in an open dictionary. Until a
/// language's dictionary is open, its words count as unknown, as without one.
WordCheck prepared(platform::SpellChecker &checker);
} // namespace SystemWordRecognizer

/// One rewrite of a mistyped word: Backspaces for the word and the boundary
/// typed after it, then the corrected word and the boundary.
struct TypoFixPlan {
    int backspaceCount = 0;
    QString reinjectString;

    static TypoFixPlan make(const QString &wrongWord, const QString &boundary);
    friend bool operator==(const TypoFixPlan &, const TypoFixPlan &) = default;
};

} // namespace ferrick::autoswitch
