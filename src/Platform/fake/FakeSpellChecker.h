#pragma once

#include "Platform/SpellChecker.h"

#include <QRegularExpression>

#include <map>
#include <set>

namespace ferrick::platform {

/// A spell checker over word lists: `words[tag]` holds the known words of each
/// dictionary tag (compared in lower case); the tags are `availableLanguages`.
/// Words are runs of letters. Counts its checks.
class FakeSpellChecker final : public SpellChecker
{
public:
    QStringList availableLanguages() override
    {
        QStringList tags;
        for (const auto &[tag, known] : words)
            tags.append(tag);
        return tags;
    }
    std::optional<TextRange> firstMisspelling(const QString &text, qsizetype from, const QString &language) override
    {
        ++checks;
        const std::optional<QString> tag = matchingLanguage(availableLanguages(), language);
        if (!tag)
            return std::nullopt;
        static const QRegularExpression word(QStringLiteral("\\p{L}[\\p{L}\\p{M}']*"));
        for (auto it = word.globalMatch(text, from); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (!words[*tag].count(match.captured().toLower()))
                return TextRange{match.capturedStart(), match.capturedLength()};
        }
        return std::nullopt;
    }
    QStringList suggestions(const QString &, const QString &) override { return {}; }

    std::map<QString, std::set<QString>> words;
    int checks = 0;
};

} // namespace ferrick::platform
