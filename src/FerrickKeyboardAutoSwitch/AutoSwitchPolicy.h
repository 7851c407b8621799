#pragma once

#include "FerrickKeyboardAutoSwitch/KeyEvent.h"
#include "FerrickKeyboardAutoSwitch/SystemWordRecognizer.h"
#include "FerrickKeyboardAutoSwitch/WrongLayoutHeuristic.h"

#include <limits>

namespace ferrick::autoswitch {

/// The decision core of the auto-switch: collects the letters of the word being
/// typed and, at the key that ends it, decides to do nothing, to switch the
/// layout, or to switch it and rewrite the word. It performs nothing itself.
/// Times are seconds on one monotonic clock. Main thread only.
class AutoSwitchPolicy final
{
public:
    struct Config {
        WrongLayoutHeuristic heuristic;
        double cooldown = 1.0;
        double typoFixMinConfidence = 0.5;
        int dictMinLength = 2;
        WordCheck isRealWord;
        /// Whether a word typed in `language` can be acted on now: the layout
        /// in use types that language and a layout of the other one exists.
        /// Unset: always.
        std::function<bool(LayoutLanguage language)> canSwitchFrom;
    };

    AutoSwitchPolicy(Config config, bool enabled, bool typoFixEnabled, LayoutLanguage currentLanguage);

    bool enabled() const { return m_enabled; }
    bool typoFixEnabled() const { return m_typoFixEnabled; }
    LayoutLanguage currentLanguage() const { return m_currentLanguage; }
    const QString &buffer() const { return m_buffer; }
    std::optional<LayoutLanguage> lastAutoFlipOrigin() const { return m_lastAutoFlipOrigin; }

    /// Empties the word and forgets the last automatic flip.
    void setEnabled(bool enabled);
    void setTypoFixEnabled(bool enabled) { m_typoFixEnabled = enabled; }
    /// A switch the person made: a cooldown from `now`, an empty word, no undo.
    void noteManualSwitch(double now);
    /// Empties the word.
    void setCurrentLanguage(LayoutLanguage language);
    /// The language before the last automatic flip, once.
    std::optional<LayoutLanguage> undoLastAutoFlip();
    void reset() { m_buffer.clear(); }

    AutoSwitchDecision ingest(const KeyEvent &event, double now);
    AutoSwitchDecision ingest(const QString &character, double now) { return ingest(KeyEvent::typing(character), now); }

private:
    AutoSwitchDecision evaluateBoundary(const QString &boundary, double now, bool rewriteForbidden);

    Config m_config;
    bool m_enabled;
    bool m_typoFixEnabled;
    LayoutLanguage m_currentLanguage;
    QString m_buffer;
    double m_cooldownUntil = std::numeric_limits<double>::lowest();
    std::optional<LayoutLanguage> m_lastAutoFlipOrigin;
    qint32 m_wordStartPID = 0;
    quint64 m_wordStartFocusGeneration = 0;
};

} // namespace ferrick::autoswitch
