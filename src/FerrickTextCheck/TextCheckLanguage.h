#pragma once

#include "FerrickTextCheck/TextFinding.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace ferrick::platform {
class SpellChecker;
}

namespace ferrick::textcheck {

/// The languages text checking knows.
enum class TextCheckLanguage { en, es, de, ru, fr, pt };

QString rawValue(TextCheckLanguage language);
std::optional<TextCheckLanguage> textCheckLanguageFromRaw(const QString &raw);
/// The code handed to the spell checker; the raw value.
QString spellCheckerCode(TextCheckLanguage language);
const std::vector<TextCheckLanguage> &allTextCheckLanguages();
/// en, es, de, ru: offered on the settings page, on by default, the session's candidates.
const std::vector<TextCheckLanguage> &betaLanguages();
/// The beta languages, then fr and pt.
const std::vector<TextCheckLanguage> &releaseLanguages();

/// One stretch of a text and the language it is checked in.
struct TextLanguageSegment {
    TextSpan span;
    TextCheckLanguage language = TextCheckLanguage::en;
    friend bool operator==(const TextLanguageSegment &, const TextLanguageSegment &) = default;
};

/// Picks one of the candidates for a text, or none.
class LanguageDetecting
{
public:
    virtual ~LanguageDetecting() = default;
    virtual std::optional<TextCheckLanguage> detectLanguage(const QString &text,
                                                            const std::vector<TextCheckLanguage> &candidates) const = 0;
};

/// Cuts a text into language segments.
class LanguageSegmenting
{
public:
    virtual ~LanguageSegmenting() = default;
    virtual std::vector<TextLanguageSegment> segments(const QString &text,
                                                      const std::vector<TextCheckLanguage> &candidates) const = 0;
};

/// Chooses the candidate whose dictionary accepts the most words of the text
/// (words: segments holding a letter). A tie for the most, no word, no word
/// accepted, or no candidate with a dictionary gives none.
class DictionaryLanguageDetector final : public LanguageDetecting
{
public:
    explicit DictionaryLanguageDetector(platform::SpellChecker &checker);
    std::optional<TextCheckLanguage> detectLanguage(const QString &text,
                                                    const std::vector<TextCheckLanguage> &candidates) const override;

private:
    platform::SpellChecker &m_checker;
};

/// Splits a text into runs of Cyrillic and of other letters (neutral
/// characters join the run before them, or the first run); Cyrillic runs are
/// Russian, the others get the detector's Latin language (the first Latin
/// candidate when it has none).
class ScriptLanguageSegmenter final : public LanguageSegmenting
{
public:
    explicit ScriptLanguageSegmenter(std::shared_ptr<const LanguageDetecting> detector);
    std::vector<TextLanguageSegment> segments(const QString &text,
                                              const std::vector<TextCheckLanguage> &candidates) const override;

private:
    std::shared_ptr<const LanguageDetecting> m_detector;
};

/// The words of `text` as a spell checker sees them: word segments holding a letter.
std::vector<TextSpan> letterWords(const QString &text);

} // namespace ferrick::textcheck
