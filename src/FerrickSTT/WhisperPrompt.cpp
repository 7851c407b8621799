/*
 * Prepares the word hints sent to Whisper as a prompt and judges what comes back. User words are
 * collected from the dictionary and snippets, optionally topped up with built-in words by plan(),
 * and joined into the prompt by text(). Afterwards transcriptOutcome() turns missing, empty or
 * echoed text into silence, and cyrillicShare() supplies the measure that runWhisper() uses to
 * decide on a retry. The remaining helpers format the log line and read the detected language from
 * the engine's error output.
 */
#include "FerrickSTT/WhisperPrompt.h"

#include "Platform/Logger.h"

#include <QRegularExpression>
#include <QSet>

namespace ferrick::stt {

namespace WhisperPrompt {

namespace {

/// Appends each trimmed, non-empty word not yet in `seen`.
void appendDistinct(QStringList &result, QSet<QString> &seen, const QStringList &words)
{
    for (const QString &word : words) {
        const QString trimmed = word.trimmed();
        // The comparison is case-sensitive, so "Zoom" and "zoom" are both kept.
        if (trimmed.isEmpty() || seen.contains(trimmed))
            continue;
        seen.insert(trimmed);
        result.append(trimmed);
    }
}

QStringList writtenWords(const DictationDictionary &dictionary)
{
    QStringList written;
    for (const auto &replacement : dictionary.replacements)
        written.append(replacement.written);
    return written;
}

} // namespace

QStringList hintWords(const DictationDictionary &dictionary)
{
    QStringList result;
    QSet<QString> seen;
    appendDistinct(result, seen, writtenWords(dictionary));
    return result;
}

QStringList hintWords(const DictationDictionary &dictionary, const DictationSnippets &snippets)
{
    QStringList result;
    QSet<QString> seen;
    // Dictionary words go first because text() cuts the list at maxWords, so snippet triggers are
    // dropped before them. Sharing `seen` drops a trigger that repeats a dictionary word.
    appendDistinct(result, seen, writtenWords(dictionary));
    appendDistinct(result, seen, snippets.triggers());
    return result;
}

std::optional<QString> text(const QStringList &words)
{
    QStringList kept;
    for (const QString &word : words) {
        const QString trimmed = word.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    if (kept.isEmpty())
        return std::nullopt;
    // Blank entries were removed before the cut, so they use up no places: " Zoom ", "" and "Jira"
    // give "Zoom, Jira".
    return kept.mid(0, maxWords).join(QStringLiteral(", "));
}

// Splits lower-cased text at every character that is neither a letter nor a number, so "GitHub's
// v2!" gives "github", "s" and "v2". Prompt and transcript can then be compared regardless of case
// and punctuation.
QStringList normalisedWords(const QString &text)
{
    QStringList words;
    QString current;
    const QString lower = text.toLower();
    for (auto it = lower.cbegin(); it != lower.cend(); ++it) {
        char32_t scalar = it->unicode();
        int units = 1;
        // Letters outside the basic plane take two UTF-16 units and must be classified as one
        // character. An unpaired surrogate is no letter and ends the word.
        if (it->isHighSurrogate() && it + 1 != lower.cend() && (it + 1)->isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(*it, *(it + 1));
            units = 2;
        }
        if (QChar::isLetterOrNumber(scalar)) {
            current.append(QString(it, units));
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
        // Steps over the second unit of a pair; the loop's own increment covers the first.
        it += units - 1;
    }
    if (!current.isEmpty())
        words.append(current);
    return words;
}

bool isEcho(const QString &transcript, const std::optional<QString> &prompt)
{
    if (!prompt)
        return false;
    const QStringList t = normalisedWords(transcript);
    const QStringList p = normalisedWords(*prompt);
    // A single word is not enough evidence, since the speaker may really have said one of the
    // hinted words. The check also keeps the divisions below away from zero.
    if (t.size() < 2 || p.isEmpty())
        return false;
    if (t == p)
        return true;
    // Catches a transcript that repeats just the end of the prompt, such as "Jira GitHub" after
    // "Zoom, Jira, GitHub". The size test must come first to keep the start index from going
    // negative.
    if (p.size() >= t.size() && p.mid(p.size() - t.size()) == t)
        return true;
    const QSet<QString> tSet(t.cbegin(), t.cend());
    const QSet<QString> pSet(p.cbegin(), p.cend());
    const double shared = static_cast<double>(QSet<QString>(tSet).intersect(pSet).size());
    // Order and repeats no longer matter here. For a prompt of 10 distinct words, a transcript
    // made of 8 of them scores 1.0 and 0.8 and is an echo; one made of 6 scores 1.0 and 0.6 and
    // passes.
    return shared / tSet.size() >= 0.9 && shared / pSet.size() >= 0.7;
}

} // namespace WhisperPrompt

namespace BuiltInLanguageHint {

// The order is a priority: plan() takes words from the front until the limit is reached.
const QStringList &words()
{
    static const QStringList list = {
        QStringLiteral("sprint"),      QStringLiteral("standup"),  QStringLiteral("Zoom"),
        QStringLiteral("Jira"),        QStringLiteral("GitHub"),   QStringLiteral("merge"),
        QStringLiteral("hotfix"),      QStringLiteral("onboarding"), QStringLiteral("kickoff"),
        QStringLiteral("stakeholder"), QStringLiteral("frontend"), QStringLiteral("spreadsheet"),
        QStringLiteral("hola"),        QString::fromUtf8("adiós"), QString::fromUtf8("reunión"),
        QStringLiteral("trabajo"),     QStringLiteral("siesta"),   QStringLiteral("amigo"),
    };
    return list;
}

bool applies(std::optional<WhisperModelID> model, const STTLanguage &language, bool enabled)
{
    if (!enabled || !model || (*model != WhisperModelID::Small && *model != WhisperModelID::LargeV3Turbo))
        return false;
    // The automatic case is tested first, so the code is read only when a language was chosen.
    return language.isAuto() || *language.code == QLatin1String("ru");
}

// Adds built-in words behind the user's own, within maxWords. When the hint does not apply, the
// user's words are returned exactly as given. The flag in the result is true only if at least one
// built-in word was added.
WhisperHint plan(const QStringList &userWords, std::optional<WhisperModelID> model, const STTLanguage &language,
                 bool enabled)
{
    if (!applies(model, language, enabled))
        return {userWords, false};
    QStringList result;
    QSet<QString> seen;
    for (const QString &word : userWords) {
        const QString trimmed = word.trimmed();
        if (trimmed.isEmpty())
            continue;
        result.append(trimmed);
        // Stored in lower case, so a user's "zoom" keeps the built-in "Zoom" out. Repeats among
        // the user's own words are kept.
        seen.insert(trimmed.toLower());
    }
    const qsizetype userCount = result.size();
    qsizetype taken = 0;
    for (const QString &word : words()) {
        // With room for three and "sprint" already given by the user, "standup", "Zoom" and "Jira"
        // are added. A skipped word does not use up room.
        if (userCount > WhisperPrompt::maxWords || taken >= WhisperPrompt::maxWords - userCount)
            break;
        if (seen.contains(word.toLower()))
            continue;
        seen.insert(word.toLower());
        result.append(word);
        ++taken;
    }
    return {result, taken > 0};
}

} // namespace BuiltInLanguageHint

namespace CodeSwitchSafetyNet {

std::optional<double> cyrillicShare(const QString &text)
{
    int letters = 0;
    int cyrillic = 0;
    // Works on whole code points, so a surrogate pair counts as one letter.
    const auto scalars = text.toUcs4();
    for (const char32_t scalar : scalars) {
        // Digits, spaces and punctuation do not dilute the share: "Привет Zoom 5" has 6 Cyrillic
        // letters out of 10, which is 0.6.
        if (!QChar::isLetter(scalar))
            continue;
        ++letters;
        if (scalar >= 0x0400 && scalar <= 0x052F)
            ++cyrillic;
    }
    // No letters means no share, which differs from 0.0; a zero would make runWhisper() retry a
    // text made only of digits.
    if (letters == 0)
        return std::nullopt;
    return static_cast<double>(cyrillic) / letters;
}

} // namespace CodeSwitchSafetyNet

namespace WhisperHintLog {

// Reports only the number of hint words, not the words themselves, for example "code-switch hint:
// builtin=yes words=18 retry=no".
QString line(bool builtInSent, int wordCount, bool retried)
{
    return QStringLiteral("code-switch hint: builtin=%1 words=%2 retry=%3")
        .arg(builtInSent ? QStringLiteral("yes") : QStringLiteral("no"))
        .arg(wordCount)
        .arg(retried ? QStringLiteral("yes") : QStringLiteral("no"));
}

} // namespace WhisperHintLog

namespace WhisperStderr {

std::optional<QString> detectedLanguage(const QString &errorOutput)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
    static const QString marker = QStringLiteral("auto-detected language: ");
    std::optional<QString> found;
    for (const QString &line : errorOutput.split(breaks, Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(marker);
        if (at < 0)
            continue;
        qsizetype end = at + marker.size();
        // The code ends at the first character that is not a letter, so "auto-detected language:
        // en (p = 0.97)" gives "en".
        while (end < line.size() && line.at(end).isLetter())
            ++end;
        const QString code = line.mid(at + marker.size(), end - at - marker.size());
        // Later lines overwrite earlier ones, so the last detection wins. A marker with no letters
        // after it leaves the earlier result alone.
        if (!code.isEmpty())
            found = code;
    }
    return found;
}

} // namespace WhisperStderr

DictationStopOutcome transcriptOutcome(const std::optional<QString> &text, const std::optional<QString> &prompt)
{
    if (!text)
        return DictationStopOutcome::silence();
    if (WhisperPrompt::isEcho(*text, prompt)) {
        platform::Logger(QStringLiteral("app.ferrick.stt"), QStringLiteral("reader"))
            .info(QStringLiteral("transcript echoed the prompt — treated as no speech"));
        return DictationStopOutcome::silence();
    }
    // Keeps a transcript outcome from ever carrying empty text.
    if (text->isEmpty())
        return DictationStopOutcome::silence();
    return DictationStopOutcome::transcript(*text);
}

} // namespace ferrick::stt
