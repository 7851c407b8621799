#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace ferrick::textcheck {

/// A stretch of a text in UTF-16 code units (as QString counts).
struct TextSpan {
    std::int64_t location = 0;
    std::int64_t length = 0;

    std::int64_t upperBound() const { return location + length; }
    /// True when the two share a unit; touching spans do not overlap, and an
    /// empty span overlaps only a span it lies strictly inside.
    bool overlaps(const TextSpan &other) const
    {
        return location < other.upperBound() && other.location < upperBound();
    }
    friend bool operator==(const TextSpan &, const TextSpan &) = default;
    /// Orders by `location` only.
    friend bool operator<(const TextSpan &a, const TextSpan &b) { return a.location < b.location; }
};

/// The kind of a problem, in the order findings at one place are listed.
enum class FindingClass {
    spelling,
    sentenceCaseStart,
    properNounLowercase,
    doubledWord,
    filler,
    punctuation,
    numbers,
    homophone,
    grammar,
};

const std::vector<FindingClass> &allFindingClasses();
QString rawValue(FindingClass klass);
std::optional<FindingClass> findingClassFromRaw(const QString &raw);

/// Equality under Unicode canonical equivalence.
bool canonicallyEqual(QStringView a, QStringView b);

/// The text `span` denotes in `text`: none when a field is negative, the span
/// ends past the text, or either end falls inside a user-perceived character.
std::optional<QStringView> locate(const TextSpan &span, const QString &text);

/// One problem found in a text, with its optional fix.
struct TextFinding {
    TextSpan span;
    FindingClass klass = FindingClass::spelling;
    QString message;
    /// Absent: no fix. Empty: the fix deletes the span.
    std::optional<QString> replacement;
    /// The source or rule that made it; left out of equality.
    QString source;
    /// The text under `span` when the finding was made.
    QString matchedText;

    /// The span can be located in `text` and still reads `matchedText`.
    bool isStillValid(const QString &text) const;
    /// `text` with the span replaced; none without a replacement or when the finding is no longer valid.
    std::optional<QString> apply(const QString &text) const;
    /// A copy moved by `offset` units.
    TextFinding offsetBy(std::int64_t offset) const;

    friend bool operator==(const TextFinding &a, const TextFinding &b);
};

/// One whitespace-delimited word as written, punctuation included.
struct Token {
    QString text;
    TextSpan span;

    /// The word without leading and trailing punctuation and symbols.
    QString bareText() const;
    /// The bare text in lower case, decomposed: equal for words that are
    /// canonically equal in lower case.
    QString foldedText() const;
    friend bool operator==(const Token &a, const Token &b)
    {
        return a.span == b.span && canonicallyEqual(a.text, b.text);
    }
};

namespace Tokenizer {
/// The words of `text`: runs between tabs, line feeds, carriage returns and spaces.
std::vector<Token> words(const QString &text);
} // namespace Tokenizer

} // namespace ferrick::textcheck
