/*
 * Collects typed characters into a word and judges it when a boundary character ends it. ingest
 * drops the word on shortcuts, navigation, excluded targets, digits and focus changes, and passes
 * it to evaluateBoundary on whitespace or punctuation. There a word known in the current language
 * is left alone; otherwise a dictionary hit for its transposition, or failing that the heuristic,
 * can decide a switch. A decided switch starts a cooldown and records the language it left, which
 * undoLastAutoFlip hands out.
 */
#include "FerrickKeyboardAutoSwitch/AutoSwitchPolicy.h"

#include "FerrickCore/Graphemes.h"
#include "FerrickKeyboardAutoSwitch/LayoutTransposition.h"

namespace ferrick::autoswitch {

namespace {

bool isLineBreak(char32_t scalar)
{
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

bool isPunctuationOrSymbol(QChar::Category category)
{
    // The ranges rely on the order of QChar::Category, where the punctuation values stand together
    // and so do the symbol values.
    return (category >= QChar::Punctuation_Connector && category <= QChar::Punctuation_Other)
           || (category >= QChar::Symbol_Math && category <= QChar::Symbol_Other);
}

bool isWhitespace(char32_t scalar)
{
    return QChar::isSpace(scalar) || isLineBreak(scalar);
}

} // namespace

AutoSwitchPolicy::AutoSwitchPolicy(Config config, bool enabled, bool typoFixEnabled, LayoutLanguage currentLanguage)
    : m_config(std::move(config))
    , m_enabled(enabled)
    , m_typoFixEnabled(typoFixEnabled)
    , m_currentLanguage(currentLanguage)
{
}

void AutoSwitchPolicy::setEnabled(bool enabled)
{
    m_enabled = enabled;
    m_buffer.clear();
    m_lastAutoFlipOrigin.reset();
}

void AutoSwitchPolicy::noteManualSwitch(double now)
{
    m_cooldownUntil = now + m_config.cooldown;
    m_buffer.clear();
    m_lastAutoFlipOrigin.reset();
}

void AutoSwitchPolicy::setCurrentLanguage(LayoutLanguage language)
{
    // The undo origin is kept: the controller calls this while carrying out an automatic flip, and
    // the undo must outlast it.
    m_currentLanguage = language;
    m_buffer.clear();
}

std::optional<LayoutLanguage> AutoSwitchPolicy::undoLastAutoFlip()
{
    return std::exchange(m_lastAutoFlipOrigin, std::nullopt);
}

AutoSwitchDecision AutoSwitchPolicy::ingest(const KeyEvent &event, double now)
{
    if (!m_enabled || event.isAutoSwitchExcludedTarget || event.modifiers.isShortcut() || event.isNavigation()) {
        m_buffer.clear();
        return NoDecision{};
    }
    if (!m_buffer.isEmpty()
        && (event.frontmostPID != m_wordStartPID || event.focusGeneration != m_wordStartFocusGeneration))
        m_buffer.clear();
    if (!event.character || event.character->isEmpty())
        return NoDecision{};
    const QString &c = *event.character;
    // Read after the focus check above, so a press that follows a focus change records the start
    // of a new word.
    const bool wasEmpty = m_buffer.isEmpty();
    const char32_t first = c.toUcs4().value(0);
    if (first == 0x08 || first == 0x7F) {
        if (!m_buffer.isEmpty()) {
            // Takes off one whole grapheme: a letter with a combining accent is two UTF-16 units
            // and goes at once.
            const QStringList characters = core::graphemes(m_buffer);
            m_buffer.chop(characters.back().size());
        }
        return NoDecision{};
    }
    const QChar::Category category = QChar::category(first);
    const bool isLetter = category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other;
    // Characters of the ambiguous set join the word as letters do and never reach the boundary
    // test below.
    if (isLetter || (c.size() == 1 && LayoutTransposition::ambiguousBoundaryCharacters().contains(c[0]))) {
        if (wasEmpty) {
            m_wordStartPID = event.frontmostPID;
            m_wordStartFocusGeneration = event.focusGeneration;
        }
        m_buffer += c;
        return NoDecision{};
    }
    // A digit drops what came before it: "ab3cd" and a space judge only "cd".
    if (QChar::isNumber(first)) {
        m_buffer.clear();
        return NoDecision{};
    }
    if (isWhitespace(first) || isPunctuationOrSymbol(category)) {
        // Here the layout may still switch, but the word already typed is not rewritten.
        const bool rewriteForbidden = event.isHighRiskTarget || isLineBreak(first);
        const AutoSwitchDecision decision = evaluateBoundary(c, now, rewriteForbidden);
        m_buffer.clear();
        return decision;
    }
    return NoDecision{};
}

AutoSwitchDecision AutoSwitchPolicy::evaluateBoundary(const QString &boundary, double now, bool rewriteForbidden)
{
    // With a cooldown of 1.0, a switch at 10.0 leaves words ending before 11.0 unjudged.
    if (now < m_cooldownUntil || m_buffer.isEmpty())
        return NoDecision{};
    const QString &word = m_buffer;
    const LayoutLanguage current = m_currentLanguage;
    // A word that cannot be typed right (the layout in use types another
    // language, or no layout types the other one) is left alone entirely.
    if (m_config.canSwitchFrom && !m_config.canSwitchFrom(current))
        return NoDecision{};
    if (m_config.isRealWord && m_config.isRealWord(word, current))
        return NoDecision{};
    const QString transposed = LayoutTransposition::transposeWord(word);
    double confidence = 0;
    // A word shorter than dictMinLength, or one that transposition leaves the same apart from
    // case, goes to the heuristic instead.
    if (core::graphemeCount(word) >= m_config.dictMinLength && transposed.toLower() != word.toLower() && m_config.isRealWord
        && m_config.isRealWord(transposed, LayoutLanguages::other(current))) {
        confidence = 1.0;
    } else {
        const WrongLayoutVerdict verdict = m_config.heuristic.verdict(word, current);
        const auto *switchLayout = std::get_if<SwitchLayout>(&verdict);
        if (!switchLayout)
            return NoDecision{};
        confidence = switchLayout->confidence;
    }
    m_cooldownUntil = now + m_config.cooldown;
    m_lastAutoFlipOrigin = current;
    const LayoutLanguage target = LayoutLanguages::other(current);
    // A dictionary hit has confidence 1.0. With a minimum of 0.5, a heuristic verdict of 0.5 still
    // rewrites and one of 0.4 only switches.
    if (m_typoFixEnabled && confidence >= m_config.typoFixMinConfidence && !rewriteForbidden)
        return FlipAndFix{target, word, boundary};
    return Flip{target};
}

} // namespace ferrick::autoswitch
