#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickSTT/DictationDelivery.h"
#include "FerrickSTT/DictationDictionary.h"
#include "FerrickSTT/DictationInputChoice.h"
#include "FerrickSTT/DictationSnippets.h"
#include "FerrickSTT/DictationStopOutcome.h"
#include "FerrickSTT/DictationTriggerMode.h"
#include "FerrickSTT/STTEngine.h"
#include "FerrickSTT/TranscriptionModelID.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::stt {

/// The user's dictation preferences. Every property is read from its own
/// defaults key once, at construction (a missing, mistyped or unrecognised
/// value gives the property's default silently and is not written back), and
/// written to that key on every assignment, equal or not; there is no save
/// step. Observers hear of an assignment only when the value changed; an edit
/// through edit…() always counts as a change. The object never re-reads the
/// defaults. Main thread only.
class DictationSettings final
{
public:
    enum class Property {
        TriggerMode,
        Delivery,
        InputChoice,
        KeepsHistory,
        PlaysSounds,
        HistoryRetentionDays,
        PausesMedia,
        ModelID,
        LanguageCode,
        RemovesFillerWords,
        PressesReturnAfterPaste,
        UsesBuiltInLanguageHint,
        CleanupEnabled,
        CorrectsProductNames,
        Dictionary,
        Snippets,
    };

    /// The retention periods the settings page offers, in days; 0 is no age limit.
    static constexpr std::array<qint64, 4> retentionChoices = {0, 7, 30, 90};
    /// The most dictations the history keeps.
    static constexpr int historyLimit = 50;

    static QString triggerModeKey() { return QStringLiteral("ferrick.stt.triggerMode"); }
    static QString pastesAtCursorKey() { return QStringLiteral("ferrick.stt.pastesAtCursor"); }
    static QString keepsInClipboardKey() { return QStringLiteral("ferrick.stt.keepsInClipboard"); }
    /// Earlier form of the delivery: "clipboardOnly" or anything else. Read only
    /// while the two keys above are not both stored; never written.
    static QString legacyOutputModeKey() { return QStringLiteral("ferrick.stt.outputMode"); }
    static QString inputChoiceKey() { return QStringLiteral("ferrick.stt.inputChoice"); }
    static QString keepsHistoryKey() { return QStringLiteral("ferrick.stt.keepsHistory"); }
    static QString playsSoundsKey() { return QStringLiteral("ferrick.stt.sounds"); }
    static QString historyRetentionDaysKey() { return QStringLiteral("ferrick.stt.historyRetentionDays"); }
    static QString pausesMediaKey() { return QStringLiteral("ferrick.stt.pausesMedia"); }
    static QString modelKey() { return QStringLiteral("ferrick.stt.model"); }
    static QString languageKey() { return QStringLiteral("ferrick.stt.language"); }
    static QString removesFillerWordsKey() { return QStringLiteral("ferrick.stt.removesFillerWords"); }
    static QString pressesReturnAfterPasteKey() { return QStringLiteral("ferrick.stt.pressesReturnAfterPaste"); }
    static QString usesBuiltInLanguageHintKey() { return QStringLiteral("ferrick.stt.usesBuiltInLanguageHint"); }
    static QString cleanupEnabledKey() { return QStringLiteral("ferrick.stt.cleanupEnabled"); }
    static QString correctsProductNamesKey() { return QStringLiteral("ferrick.stt.correctsProductNames"); }
    static QString dictionaryKey() { return QStringLiteral("ferrick.stt.dictionary"); }
    static QString snippetsKey() { return QStringLiteral("ferrick.stt.snippets"); }

    /// Reads every key; writes nothing.
    explicit DictationSettings(platform::DefaultsStore &defaults);
    DictationSettings(const DictationSettings &) = delete;
    DictationSettings &operator=(const DictationSettings &) = delete;

    DictationTriggerMode triggerMode() const { return m_triggerMode; }
    const DictationDelivery &delivery() const { return m_delivery; }
    const DictationInputChoice &inputChoice() const { return m_inputChoice; }
    bool keepsHistory() const { return m_keepsHistory; }
    bool playsSounds() const { return m_playsSounds; }
    /// Days; 0 is no age limit. Negative only after such an assignment in this
    /// run (it reads back as 0 at the next start); the history store takes any
    /// value below 1 as no age limit.
    qint64 historyRetentionDays() const { return m_historyRetentionDays; }
    bool pausesMedia() const { return m_pausesMedia; }
    /// None: no model chosen.
    const std::optional<TranscriptionModelID> &modelID() const { return m_modelID; }
    /// None: detect the language. A Whisper code such as "en" otherwise.
    const std::optional<QString> &languageCode() const { return m_languageCode; }
    bool removesFillerWords() const { return m_removesFillerWords; }
    bool pressesReturnAfterPaste() const { return m_pressesReturnAfterPaste; }
    bool usesBuiltInLanguageHint() const { return m_usesBuiltInLanguageHint; }
    bool cleanupEnabled() const { return m_cleanupEnabled; }
    bool correctsProductNames() const { return m_correctsProductNames; }
    const DictationDictionary &dictionary() const { return m_dictionary; }
    const DictationSnippets &snippets() const { return m_snippets; }

    void setTriggerMode(DictationTriggerMode value);
    /// Writes the two delivery keys (paste first); the legacy key is left alone.
    void setDelivery(DictationDelivery value);
    void setInputChoice(DictationInputChoice value);
    void setKeepsHistory(bool value);
    void setPlaysSounds(bool value);
    /// Stored as given, without clamping.
    void setHistoryRetentionDays(qint64 value);
    void setPausesMedia(bool value);
    /// None removes the key.
    void setModelID(std::optional<TranscriptionModelID> value);
    /// None removes the key.
    void setLanguageCode(std::optional<QString> value);
    void setRemovesFillerWords(bool value);
    void setPressesReturnAfterPaste(bool value);
    void setUsesBuiltInLanguageHint(bool value);
    void setCleanupEnabled(bool value);
    void setCorrectsProductNames(bool value);
    void setDictionary(DictationDictionary value);
    void setSnippets(DictationSnippets value);

    /// Makes `installed` the chosen model unless a chosen model exists and
    /// `isInstalled` says it is installed.
    void adoptInstalledModelIfNoneChosen(const TranscriptionModelID &installed,
                                         const std::function<bool(const TranscriptionModelID &)> &isInstalled);

    /// In-place edits: run `edit` on the value, then notify and write once.
    void editDelivery(const std::function<void(DictationDelivery &)> &edit);
    void editDictionary(const std::function<void(DictationDictionary &)> &edit);
    void editSnippets(const std::function<void(DictationSnippets &)> &edit);

    /// The user's corrections, followed by the built-in name corrections while
    /// correctsProductNames is on (so a user pair wins a tie).
    DictationDictionary effectiveDictionary() const;
    /// The pinned language when `engine` offers it, else automatic detection.
    STTLanguage resolvedLanguage(STTEngine engine) const;

    /// Called after a property changed.
    [[nodiscard]] core::Subscription observe(std::function<void(Property)> handler)
    {
        return m_changed.connect(std::move(handler));
    }

private:
    template<typename T>
    void assign(T &member, T value, Property property);
    void write(Property property);

    platform::DefaultsStore &m_defaults;
    DictationTriggerMode m_triggerMode;
    DictationDelivery m_delivery;
    DictationInputChoice m_inputChoice;
    bool m_keepsHistory;
    bool m_playsSounds;
    qint64 m_historyRetentionDays;
    bool m_pausesMedia;
    std::optional<TranscriptionModelID> m_modelID;
    std::optional<QString> m_languageCode;
    bool m_removesFillerWords;
    bool m_pressesReturnAfterPaste;
    bool m_usesBuiltInLanguageHint;
    bool m_cleanupEnabled;
    bool m_correctsProductNames;
    DictationDictionary m_dictionary;
    DictationSnippets m_snippets;
    core::Signal<Property> m_changed;
};

} // namespace ferrick::stt
