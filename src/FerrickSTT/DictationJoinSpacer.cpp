/*
 * Decides whether a dictation needs a space before it and keeps the memory that decision rests on.
 * deliver() calls prefix() with the last insertion, sends the joined text through the caller's
 * function and then replaces or clears the memory by the outcome. prefix() is a chain of early
 * returns that reaches the space only when no rule objects: first the memory and the new text are
 * tested, then the character before the caret.
 */
#include "FerrickSTT/DictationJoinSpacer.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace ferrick::stt {

namespace {

QList<uint> scalarsOf(const QString &character)
{
    // UCS-4 joins surrogate pairs, so characters above 0xFFFF can be compared with the ranges as
    // single numbers.
    return character.toUcs4();
}

uint firstScalar(const QString &character)
{
    const QList<uint> scalars = scalarsOf(character);
    // An empty string gives 0, which is neither letter, number nor space.
    return scalars.isEmpty() ? 0 : scalars.constFirst();
}

bool isOpening(const QString &character)
{
    for (const uint scalar : scalarsOf(character)) {
        const QChar::Category category = QChar::category(char32_t(scalar));
        if (category == QChar::Punctuation_Open || category == QChar::Punctuation_InitialQuote)
            return true;
    }
    return false;
}

bool hasScalarIn(const QString &character, std::initializer_list<std::pair<uint, uint>> ranges)
{
    for (const uint scalar : scalarsOf(character)) {
        for (const auto &[low, high] : ranges) {
            // Both bounds belong to the range, and one matching code point is enough for the whole
            // grapheme.
            if (scalar >= low && scalar <= high)
                return true;
        }
    }
    return false;
}

bool isIdeographic(const QString &character)
{
    return hasScalarIn(character, {{0x3040, 0x30FF},
                                   {0x31F0, 0x31FF},
                                   {0x3400, 0x4DBF},
                                   {0x4E00, 0x9FFF},
                                   {0xF900, 0xFAFF},
                                   {0x20000, 0x2FA1F}});
}

QString firstGrapheme(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // The finder returns -1 when there is no further boundary, and the whole text is then taken.
    const qsizetype end = graphemes.toNextBoundary();
    return text.left(end < 0 ? text.size() : end);
}

QString lastGrapheme(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.toEnd();
    const qsizetype start = graphemes.toPreviousBoundary();
    return text.mid(start < 0 ? 0 : start);
}

} // namespace

const QStringList &DictationJoinSpacer::joiningEnds()
{
    static const QStringList ends{QStringLiteral("-"), QString(QChar(0x2010)), QString(QChar(0x2011)),
                                  QStringLiteral("/"), QStringLiteral("\\"),   QStringLiteral("@"),
                                  QStringLiteral("#")};
    return ends;
}

QString DictationJoinSpacer::prefix(const QString &text, const std::optional<DictationInsertion> &after, double now,
                                    const std::optional<QString> &app, const CaretProvider &caret)
{
    // An unknown application on either side counts as a different one, so two unknowns do not
    // join.
    if (!after || !after->app || !app || *after->app != *app || text.isEmpty())
        return {};
    const double elapsed = now - after->at;
    // A clock set back makes the difference negative and ends the joining. 179.9 seconds still
    // joins, 180 does not.
    if (elapsed < 0 || elapsed >= window)
        return {};
    const QString first = firstGrapheme(text);
    const uint firstCode = firstScalar(first);
    // The straight quote is tested by itself because Unicode does not class it as opening
    // punctuation. A text starting with a comma or a space stops here.
    if (!QChar::isLetter(char32_t(firstCode)) && !QChar::isNumber(char32_t(firstCode)) && firstCode != '"'
        && !isOpening(first))
        return {};

    const CaretNeighbor neighbor = caret ? caret() : CaretNeighbor::unknown();
    QString before;
    if (std::holds_alternative<CaretNeighbor::FieldStart>(neighbor.value))
        return {};
    // What stands at the caret now wins over the memory, since the user may have moved or typed;
    // the memory serves when the neighbour is unknown.
    if (const auto *character = std::get_if<CaretNeighbor::Character>(&neighbor.value))
        before = character->character;
    else
        before = after->lastCharacter;

    // The "\n" remembered after Return counts as a space, so a new line starts without a prefix.
    if (before.isEmpty() || QChar::isSpace(char32_t(firstScalar(before))))
        return {};
    if (joiningEnds().contains(before))
        return {};
    if (isOpening(before))
        return {};
    if (hasScalarIn(before, {{0x3000, 0x303F}, {0xFF00, 0xFFEF}}))
        return {};
    // Both sides must match: an ideograph next to a Latin letter still gets the space.
    if (isIdeographic(before) && isIdeographic(first))
        return {};
    return QStringLiteral(" ");
}

DictationDeliveryOutcome DictationJoinSpacer::deliver(const QString &text, double now,
                                                      const std::optional<QString> &app, bool pastesAtCursor,
                                                      bool returnFollows, const CaretProvider &caret,
                                                      const Delivering &using_)
{
    if (!pastesAtCursor) {
        m_lastInsertion.reset();
        return using_(text);
    }
    // prefix() must read the memory before the outcome below overwrites it.
    const QString full = prefix(text, m_lastInsertion, now, app, caret) + text;
    const DictationDeliveryOutcome outcome = using_(full);
    if (full.isEmpty())
        return outcome;
    // The whole grapheme is remembered, so a final letter with combining marks stays in one piece
    // for the next comparison.
    if (outcome.isPastedAtCursor())
        m_lastInsertion = DictationInsertion{returnFollows ? QStringLiteral("\n") : lastGrapheme(full), now, app};
    else
        m_lastInsertion.reset();
    return outcome;
}

} // namespace ferrick::stt
