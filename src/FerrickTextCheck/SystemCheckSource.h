#pragma once

#include "FerrickTextCheck/TextChecker.h"

namespace ferrick::platform {
class SpellChecker;
}

namespace ferrick::textcheck {

/// The system spell checker as a source ("system"): every word holding a
/// letter that the dictionary of the language rejects is a "misspelled word"
/// without a replacement. The dictionary spells only: no grammar, no
/// corrections. A language without a dictionary gives nothing. The checker
/// serialises its own use, so overlapping checks in different languages are safe.
class SystemCheckSource final : public TextCheckSource
{
public:
    explicit SystemCheckSource(platform::SpellChecker &checker);

    QString name() const override { return QStringLiteral("system"); }
    std::vector<TextFinding> findings(const QString &text, TextCheckLanguage language) const override;

private:
    platform::SpellChecker &m_checker;
};

} // namespace ferrick::textcheck
