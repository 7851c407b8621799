/*
 * Swaps characters between the two layouts through tables built once, on first use. The two-way
 * table is derived from the one-way table, and words are transposed one UTF-16 unit at a time.
 */
#include "FerrickKeyboardAutoSwitch/LayoutTransposition.h"

namespace ferrick::autoswitch::LayoutTransposition {

const QHash<QChar, QChar> &usToRu()
{
    static const QHash<QChar, QChar> map = [] {
        const QString us = QStringLiteral("qwertyuiop[]asdfghjkl;'zxcvbnm,.");
        const QString ru = QStringLiteral("йцукенгшщзхъфывапролджэячсмитьбю");
        QHash<QChar, QChar> result;
        // Keys pair by position, so both strings must keep the same length and order: index 0
        // pairs q with й, index 31 pairs the full stop with ю.
        for (qsizetype i = 0; i < us.size(); ++i)
            result.insert(us[i], ru[i]);
        return result;
    }();
    return map;
}

const QHash<QChar, QChar> &bidirectional()
{
    static const QHash<QChar, QChar> map = [] {
        QHash<QChar, QChar> result = usToRu();
        for (auto it = usToRu().constBegin(); it != usToRu().constEnd(); ++it)
            result.insert(it.value(), it.key());
        return result;
    }();
    return map;
}

const QSet<QChar> &ambiguousBoundaryCharacters()
{
    static const QSet<QChar> set{u';', u'\'', u'[', u']', u',', u'.'};
    return set;
}

std::optional<QChar> transpose(QChar c)
{
    const auto &map = bidirectional();
    if (const auto it = map.constFind(c); it != map.constEnd())
        return *it;
    // The table holds lower case only. Ж is looked up as ж and gives ;, which has no upper case,
    // so transposing back gives ж.
    if (c.isUpper())
        if (const auto it = map.constFind(c.toLower()); it != map.constEnd())
            return it->toUpper();
    return std::nullopt;
}

QString transposeWord(const QString &word)
{
    QString result = word;
    for (QChar &c : result)
        if (const std::optional<QChar> other = transpose(c))
            c = *other;
    return result;
}

} // namespace ferrick::autoswitch::LayoutTransposition
