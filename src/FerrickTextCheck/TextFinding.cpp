/*
 * Implements the values that text checking passes around: spans resolved against a text, findings
 * that can be validated, applied and shifted, and words split out with their positions. locate()
 * is the gate for using a span, and both validation and applying a fix go through it. Comparisons
 * use canonical equivalence, so composed and decomposed spellings of the same text count as equal.
 */
#include "FerrickTextCheck/TextFinding.h"

#include "FerrickCore/Graphemes.h"

#include <array>

namespace ferrick::textcheck {

namespace {

struct ClassName {
    FindingClass klass;
    const char16_t *raw;
};

// The single table behind the class list and both name conversions. A class missing here is absent
// from allFindingClasses() and gets an empty raw name. The array size must match the rows: a
// larger one would add entries that read as `spelling` with a null name.
constexpr std::array<ClassName, 9> classNames{{
    {FindingClass::spelling, u"spelling"},
    {FindingClass::sentenceCaseStart, u"sentenceCaseStart"},
    {FindingClass::properNounLowercase, u"properNounLowercase"},
    {FindingClass::doubledWord, u"doubledWord"},
    {FindingClass::filler, u"filler"},
    {FindingClass::punctuation, u"punctuation"},
    {FindingClass::numbers, u"numbers"},
    {FindingClass::homophone, u"homophone"},
    {FindingClass::grammar, u"grammar"},
}};

bool isPunctuationOrSymbol(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

const std::vector<FindingClass> &allFindingClasses()
{
    // Built once, on first use, and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<FindingClass> all = [] {
        std::vector<FindingClass> list;
        for (const ClassName &entry : classNames)
            list.push_back(entry.klass);
        return list;
    }();
    return all;
}

QString rawValue(FindingClass klass)
{
    for (const ClassName &entry : classNames)
        if (entry.klass == klass)
            return QString::fromUtf16(entry.raw);
    return {};
}

std::optional<FindingClass> findingClassFromRaw(const QString &raw)
{
    for (const ClassName &entry : classNames)
        if (raw == QString::fromUtf16(entry.raw))
            return entry.klass;
    return std::nullopt;
}

bool canonicallyEqual(QStringView a, QStringView b)
{
    // Identical code units are the common case and skip the two normalized copies.
    if (a == b)
        return true;
    return a.toString().normalized(QString::NormalizationForm_D) == b.toString().normalized(QString::NormalizationForm_D);
}

std::optional<QStringView> locate(const TextSpan &span, const QString &text)
{
    // An end equal to the text's size is allowed, so an empty span at the very end can be located.
    if (span.location < 0 || span.length < 0 || span.upperBound() > text.size())
        return std::nullopt;
    const auto start = static_cast<qsizetype>(span.location);
    const auto end = static_cast<qsizetype>(span.upperBound());
    // For "e" followed by a combining accent, the span 0–1 is refused because its end would
    // separate the two. The view returned below points into `text` and must not outlive it.
    if (!core::isGraphemeBoundary(text, start) || !core::isGraphemeBoundary(text, end))
        return std::nullopt;
    return QStringView(text).mid(start, end - start);
}

bool TextFinding::isStillValid(const QString &text) const
{
    const std::optional<QStringView> found = locate(span, text);
    return found && canonicallyEqual(*found, matchedText);
}

std::optional<QString> TextFinding::apply(const QString &text) const
{
    // Validation has to precede the edit: it proves that the span lies within this text, which the
    // replace call below relies on.
    if (!replacement || !isStillValid(text))
        return std::nullopt;
    QString result = text;
    result.replace(static_cast<qsizetype>(span.location), static_cast<qsizetype>(span.length), *replacement);
    return result;
}

TextFinding TextFinding::offsetBy(std::int64_t offset) const
{
    TextFinding moved = *this;
    // Only the position changes. `matchedText` stays as it was, so the moved finding is valid only
    // against the larger text that the offset refers to.
    moved.span.location += offset;
    return moved;
}

bool operator==(const TextFinding &a, const TextFinding &b)
{
    // Comparing the presence of the replacements here is what lets the next check dereference b's
    // after testing only a's.
    if (a.span != b.span || a.klass != b.klass || a.replacement.has_value() != b.replacement.has_value())
        return false;
    if (a.replacement && !canonicallyEqual(*a.replacement, *b.replacement))
        return false;
    return canonicallyEqual(a.message, b.message) && canonicallyEqual(a.matchedText, b.matchedText);
}

QString Token::bareText() const
{
    // Works on code points, because a symbol outside the basic plane takes two UTF-16 units, and
    // neither half has the symbol's category.
    const QList<uint> scalars = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = scalars.size();
    // Trims only the ends: "(don't)," becomes "don't". For a word made of punctuation alone,
    // `first` reaches `last`, the second loop does nothing and the result is empty.
    while (first < last && isPunctuationOrSymbol(scalars[first]))
        ++first;
    while (last > first && isPunctuationOrSymbol(scalars[last - 1]))
        --last;
    const QList<uint> kept = scalars.mid(first, last - first);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
}

QString Token::foldedText() const
{
    return bareText().toLower().normalized(QString::NormalizationForm_D);
}

namespace Tokenizer {

std::vector<Token> words(const QString &text)
{
    std::vector<Token> tokens;
    // -1 means that no word is open, which makes close() harmless on repeated separators. In "ab
    // c" the first space closes the span 0–2, the second adds nothing, and "c" opens at 4.
    qsizetype start = -1;
    const auto close = [&](qsizetype end) {
        if (start >= 0)
            tokens.push_back({text.mid(start, end - start), {start, end - start}});
        start = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == u' ')
            close(i);
        else if (start < 0)
            start = i;
    }
    // The last word has no separator after it, so the end of the text closes it.
    close(text.size());
    return tokens;
}

} // namespace Tokenizer

} // namespace ferrick::textcheck
