/*
 * Judges whether a typed word reads better on the other layout, by how many of its neighbouring
 * letter pairs are common in each language. verdict scores the word as typed in the current
 * language and its transposition in the other, then compares the two. Scores run from 0, where
 * every pair is known, down to -1, where none is.
 */
#include "FerrickKeyboardAutoSwitch/WrongLayoutHeuristic.h"

#include "FerrickCore/Graphemes.h"
#include "FerrickKeyboardAutoSwitch/LayoutTransposition.h"

#include <algorithm>

namespace ferrick::autoswitch {

namespace {

// Adds every consonant and vowel pair in both orders, such as "ba" and "ab", to the extras. Pairs
// of two vowels or two consonants count as known only when the extras list them.
QSet<QString> grid(const QString &vowels, const QString &consonants, const QStringList &extras)
{
    QSet<QString> result(extras.begin(), extras.end());
    for (const QChar c : consonants)
        for (const QChar v : vowels) {
            result.insert(QString(c) + v);
            result.insert(QString(v) + c);
        }
    return result;
}

} // namespace

const QSet<QString> &WrongLayoutHeuristic::enBigrams()
{
    static const QSet<QString> set = grid(
        QStringLiteral("aeiouy"), QStringLiteral("bcdfghjklmnpqrstvwxz"),
        QStringLiteral("th ch sh ph wh gh ck ng nk st sp sk sc sl sm sn sw tr tw dr br cr fr gr pr bl cl fl gl pl nt "
                       "nd nc mp mb ct pt ft lt ld lf lk lm lp rt rd rn rm rk rl rb rs rg rv wr kn qu dg tch ll ss ee "
                       "oo tt ff mm nn pp rr cc gg dd zz ea ai ou io ie ue ui oa au ay oy ey ia eo oi ao ue iu")
            .split(u' '));
    return set;
}

const QSet<QString> &WrongLayoutHeuristic::ruBigrams()
{
    static const QSet<QString> set = grid(
        QStringLiteral("аеёиоуыэюя"), QStringLiteral("бвгджзйклмнпрстфхцчшщ"),
        QStringLiteral("ть нь ль сь рь дь зь вь мь пь чь жь шь бь ъе ъя ъю ст сп ск сл см сн св сх сц тр др пр бр гр "
                       "кр вр фр хр пл кл гл бл вл сл мл нт нд нк нг мп рт рд рн рк рл рб рс рг рв рп рф рх чт чк чн "
                       "шк шн жд зд зн зв кт кс вс вз вн вш тв дв кв цв пс тс дн дм")
            .split(u' '));
    return set;
}

double WrongLayoutHeuristic::score(const QString &word, LayoutLanguage language)
{
    const QStringList characters = core::graphemes(word.toLower());
    const qsizetype n = characters.size();
    // A single character has no pairs; returning here also keeps the division by n - 1 below from
    // dividing by zero.
    if (n < 2)
        return 0;
    const QSet<QString> &pairs = language == LayoutLanguage::ru ? ruBigrams() : enBigrams();
    qsizetype misses = 0;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        // The sets hold composed forms: compare canonically equivalent pairs alike.
        const QString pair = (characters[i] + characters[i + 1]).normalized(QString::NormalizationForm_C);
        if (!pairs.contains(pair))
            ++misses;
    }
    // For "ghbdtn" in English, gh is known but hb, bd, dt and tn are not: 4 misses in 5 pairs give
    // -0.8.
    return -double(misses) / double(n - 1);
}

WrongLayoutVerdict WrongLayoutHeuristic::verdict(const QString &typed, LayoutLanguage current) const
{
    const QString lowered = typed.toLower();
    if (core::graphemeCount(lowered) < minLength)
        return Keep{};
    const QString transposed = LayoutTransposition::transposeWord(typed);
    // A word without mapped characters, such as "2024", transposes to itself, so switching would
    // change nothing.
    if (transposed.toLower() == lowered)
        return Keep{};
    const double currentScore = score(typed, current);
    const double otherScore = score(transposed, LayoutLanguages::other(current));
    // The gap alone does not decide: an unlikely other reading, or a current one that already
    // looks fine, keeps the layout.
    if (otherScore < plausibleFloor || currentScore > implausibleCeil)
        return Keep{};
    // "ghbdtn" scores -0.8 in English and its transposition "привет" scores 0 in Russian, a gap of
    // 0.8. The gap also becomes the value carried by the switch.
    const double gap = otherScore - currentScore;
    if (gap < margin)
        return Keep{};
    return SwitchLayout{std::min(gap, 1.0)};
}

} // namespace ferrick::autoswitch
