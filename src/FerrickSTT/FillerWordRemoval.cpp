/*
 * Strips hesitation words from a recognised text. remove() joins the universal list with the one
 * for the language, deletes each as a whole word, and only then closes the gaps this leaves and
 * trims the ends.
 */
#include "FerrickSTT/FillerWordRemoval.h"

#include <QRegularExpression>

namespace ferrick::stt::FillerWordRemoval {

const QStringList &universalFillerWords()
{
    static const QStringList words = {
        QStringLiteral("uh"),  QStringLiteral("uhm"), QStringLiteral("umm"), QStringLiteral("uhh"),
        QStringLiteral("uhhh"), QStringLiteral("ehh"), QStringLiteral("ehm"), QStringLiteral("ahm"),
        QStringLiteral("hmm"), QStringLiteral("hm"),  QStringLiteral("mmm"), QString::fromUtf8("хм"),
        QString::fromUtf8("ммм"),
    };
    return words;
}

QStringList languageFillerWords(const std::optional<QString> &languageCode)
{
    // Without a language code only the universal words are removed.
    if (!languageCode)
        return {};
    QString language;
    // Takes the first non-empty part, so "en-US" gives "en". The comparisons below are
    // case-sensitive: "EN" adds no words.
    for (const QString &part : languageCode->split(QLatin1Char('-'))) {
        if (!part.isEmpty()) {
            language = part;
            break;
        }
    }
    if (language == QLatin1String("en"))
        return {QStringLiteral("um"), QStringLiteral("ah"), QStringLiteral("eh"), QStringLiteral("ha")};
    if (language == QLatin1String("de"))
        return {QString::fromUtf8("äh"), QString::fromUtf8("ähm")};
    if (language == QLatin1String("fr"))
        return {QStringLiteral("euh")};
    return {};
}

QString remove(const QString &text, const std::optional<QString> &languageCode)
{
    // Unicode properties make \b and \s see Cyrillic letters and non-ASCII space.
    constexpr auto options = QRegularExpression::UseUnicodePropertiesOption;
    QString result = text;
    for (const QString &word : universalFillerWords() + languageFillerWords(languageCode)) {
        // The word boundaries keep "hm" from matching inside "hmm". One comma or full stop after
        // the word goes too: "Well, uh, yes" becomes "Well,  yes", and the space run is closed
        // below.
        const QRegularExpression pattern(
            QStringLiteral("\\b") + QRegularExpression::escape(word) + QStringLiteral("\\b[,.]?"),
            options | QRegularExpression::CaseInsensitiveOption);
        result.replace(pattern, QString());
    }
    // Line breaks count as space here, so a blank line becomes one space, while a single line
    // break between words stays.
    static const QRegularExpression spaceRuns(QStringLiteral("\\s{2,}"), options);
    result.replace(spaceRuns, QStringLiteral(" "));

    // Trims spaces and tabs only; a lone line break at either end is kept.
    const auto isEdge = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = result.size();
    while (begin < end && isEdge(result.at(begin)))
        ++begin;
    while (end > begin && isEdge(result.at(end - 1)))
        --end;
    return result.mid(begin, end - begin);
}

} // namespace ferrick::stt::FillerWordRemoval
