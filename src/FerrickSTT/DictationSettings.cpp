/*
 * Keeps the dictation preferences in memory and mirrors them to a defaults store. The constructor
 * reads each key through a fallback, so the object starts with usable values whatever the store
 * holds. Setters go through assign and in-place edits through the edit methods; both change the
 * member first, then call write, which reads the member, and then notify observers. Two queries
 * derive values from the stored ones: the merged dictionary and the language an engine can take.
 */
#include "FerrickSTT/DictationSettings.h"

#include "FerrickSTT/BuiltInDictationNames.h"
#include "FerrickSTT/WhisperLanguageCatalog.h"
#include "Platform/DefaultsStore.h"
#include "Platform/Logger.h"

namespace ferrick::stt {

namespace {

// A missing value and one that fromRaw does not recognise both end as Toggle.
DictationTriggerMode readTriggerMode(const platform::DefaultsStore &defaults)
{
    const auto stored = defaults.stringValue(DictationSettings::triggerModeKey());
    if (!stored)
        return DictationTriggerMode::Toggle;
    return core::fromRaw<DictationTriggerMode>(*stored).value_or(DictationTriggerMode::Toggle);
}

// Tries the two current keys, then the legacy mode, then the default of pasting without keeping
// the text in the clipboard. With only the paste key stored as false and no legacy value, the
// result is therefore still {true, false}.
DictationDelivery readDelivery(const platform::DefaultsStore &defaults)
{
    const auto pastes = defaults.boolValue(DictationSettings::pastesAtCursorKey());
    const auto keeps = defaults.boolValue(DictationSettings::keepsInClipboardKey());
    if (pastes && keeps)
        return {*pastes, *keeps};
    // One new key alone does not count: the pair is written together, so a
    // lone key is not a choice the user made.
    if (defaults.stringValue(DictationSettings::legacyOutputModeKey()) == QLatin1String("clipboardOnly"))
        return {false, true};
    return {true, false};
}

// Separates a missing key, which falls back quietly, from a key that is present but does not read
// as a switch, which falls back with a log entry.
bool readSwitch(const platform::DefaultsStore &defaults, const QString &key, bool fallback)
{
    const std::optional<bool> stored = defaults.boolValue(key);
    if (!stored && defaults.contains(key)) {
        // A number or text where a switch belongs is not a choice the person
        // made; it reads as the default, and the log says so (once: the
        // settings are read once per run).
        static const platform::Logger log(QStringLiteral("app.ferrick.stt"), QStringLiteral("settings"));
        log.error(QStringLiteral("the preference %1 holds a %2, not a switch; it reads as %3")
                      .arg(key, QString::fromLatin1(defaults.value(key).typeName()),
                           fallback ? QStringLiteral("on") : QStringLiteral("off")));
    }
    return stored.value_or(fallback);
}

} // namespace

// The initialisers read from the parameter and the static key functions, not from other members,
// so they do not depend on one another. Nothing is written or emitted here.
DictationSettings::DictationSettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_triggerMode(readTriggerMode(defaults))
    , m_delivery(readDelivery(defaults))
    , m_inputChoice(DictationInputChoice::fromStorage(defaults.stringValue(inputChoiceKey())))
    , m_keepsHistory(readSwitch(defaults, keepsHistoryKey(), false))
    , m_playsSounds(readSwitch(defaults, playsSoundsKey(), false))
    , m_historyRetentionDays(std::max<qint64>(0, defaults.integerValue(historyRetentionDaysKey()).value_or(0)))
    , m_pausesMedia(readSwitch(defaults, pausesMediaKey(), false))
    , m_modelID([&]() -> std::optional<TranscriptionModelID> {
        const auto stored = defaults.stringValue(modelKey());
        return stored ? TranscriptionModelID::fromStorageKey(*stored) : std::nullopt;
    }())
    , m_languageCode(defaults.stringValue(languageKey()))
    , m_removesFillerWords(readSwitch(defaults, removesFillerWordsKey(), true))
    , m_pressesReturnAfterPaste(readSwitch(defaults, pressesReturnAfterPasteKey(), false))
    , m_usesBuiltInLanguageHint(readSwitch(defaults, usesBuiltInLanguageHintKey(), false))
    , m_cleanupEnabled(readSwitch(defaults, cleanupEnabledKey(), true))
    , m_correctsProductNames(readSwitch(defaults, correctsProductNamesKey(), true))
    , m_dictionary([&] {
        const auto data = defaults.dataValue(dictionaryKey());
        // Data that does not decode gives an empty dictionary, the same as no data. The stored
        // bytes stay until the next write of this property replaces them.
        return data ? DictationDictionary::decode(*data).value_or(DictationDictionary{}) : DictationDictionary{};
    }())
    , m_snippets([&] {
        const auto data = defaults.dataValue(snippetsKey());
        return data ? DictationSnippets::decode(*data).value_or(DictationSnippets{}) : DictationSnippets{};
    }())
{
}

// The common path of the setters. T is deduced from both the member and the value, so a setter has
// to pass exactly the member's type.
template<typename T>
void DictationSettings::assign(T &member, T value, Property property)
{
    // Has to be worked out before the move below, which replaces the old value and empties the new
    // one.
    const bool changed = !(member == value);
    member = std::move(value);
    // Runs even for an equal value, which puts a default into the store once it is assigned
    // explicitly. It also comes before the signal, so an observer finds both the member and the
    // store up to date.
    write(property);
    if (changed)
        m_changed.emit(property);
}

// Stores the current member for one property and takes no value itself, so callers must update the
// member first. The switch has no default: a new Property needs its own case here, or its changes
// last only for this run.
void DictationSettings::write(Property property)
{
    switch (property) {
    case Property::TriggerMode:
        m_defaults.setValue(triggerModeKey(), core::rawValue(m_triggerMode));
        return;
    case Property::Delivery:
        // Both keys are written each time, because readDelivery ignores one without the other.
        m_defaults.setValue(pastesAtCursorKey(), m_delivery.pastesAtCursor);
        m_defaults.setValue(keepsInClipboardKey(), m_delivery.keepsInClipboard);
        return;
    case Property::InputChoice:
        m_defaults.setValue(inputChoiceKey(), m_inputChoice.rawValue());
        return;
    case Property::KeepsHistory:
        m_defaults.setValue(keepsHistoryKey(), m_keepsHistory);
        return;
    case Property::PlaysSounds:
        m_defaults.setValue(playsSoundsKey(), m_playsSounds);
        return;
    case Property::HistoryRetentionDays:
        m_defaults.setValue(historyRetentionDaysKey(), m_historyRetentionDays);
        return;
    case Property::PausesMedia:
        m_defaults.setValue(pausesMediaKey(), m_pausesMedia);
        return;
    case Property::ModelID:
        // No choice is stored as an absent key, which the constructor reads back as none.
        if (m_modelID)
            m_defaults.setValue(modelKey(), m_modelID->storageKey());
        else
            m_defaults.removeValue(modelKey());
        return;
    case Property::LanguageCode:
        if (m_languageCode)
            m_defaults.setValue(languageKey(), *m_languageCode);
        else
            m_defaults.removeValue(languageKey());
        return;
    case Property::RemovesFillerWords:
        m_defaults.setValue(removesFillerWordsKey(), m_removesFillerWords);
        return;
    case Property::PressesReturnAfterPaste:
        m_defaults.setValue(pressesReturnAfterPasteKey(), m_pressesReturnAfterPaste);
        return;
    case Property::UsesBuiltInLanguageHint:
        m_defaults.setValue(usesBuiltInLanguageHintKey(), m_usesBuiltInLanguageHint);
        return;
    case Property::CleanupEnabled:
        m_defaults.setValue(cleanupEnabledKey(), m_cleanupEnabled);
        return;
    case Property::CorrectsProductNames:
        m_defaults.setValue(correctsProductNamesKey(), m_correctsProductNames);
        return;
    case Property::Dictionary:
        m_defaults.setValue(dictionaryKey(), m_dictionary.encode());
        return;
    case Property::Snippets:
        m_defaults.setValue(snippetsKey(), m_snippets.encode());
        return;
    }
}

void DictationSettings::setTriggerMode(DictationTriggerMode value) { assign(m_triggerMode, value, Property::TriggerMode); }
void DictationSettings::setDelivery(DictationDelivery value) { assign(m_delivery, value, Property::Delivery); }
void DictationSettings::setInputChoice(DictationInputChoice value)
{
    assign(m_inputChoice, std::move(value), Property::InputChoice);
}
void DictationSettings::setKeepsHistory(bool value) { assign(m_keepsHistory, value, Property::KeepsHistory); }
void DictationSettings::setPlaysSounds(bool value) { assign(m_playsSounds, value, Property::PlaysSounds); }
void DictationSettings::setHistoryRetentionDays(qint64 value)
{
    assign(m_historyRetentionDays, value, Property::HistoryRetentionDays);
}
void DictationSettings::setPausesMedia(bool value) { assign(m_pausesMedia, value, Property::PausesMedia); }
void DictationSettings::setModelID(std::optional<TranscriptionModelID> value)
{
    assign(m_modelID, std::move(value), Property::ModelID);
}
void DictationSettings::setLanguageCode(std::optional<QString> value)
{
    assign(m_languageCode, std::move(value), Property::LanguageCode);
}
void DictationSettings::setRemovesFillerWords(bool value)
{
    assign(m_removesFillerWords, value, Property::RemovesFillerWords);
}
void DictationSettings::setPressesReturnAfterPaste(bool value)
{
    assign(m_pressesReturnAfterPaste, value, Property::PressesReturnAfterPaste);
}
void DictationSettings::setUsesBuiltInLanguageHint(bool value)
{
    assign(m_usesBuiltInLanguageHint, value, Property::UsesBuiltInLanguageHint);
}
void DictationSettings::setCleanupEnabled(bool value) { assign(m_cleanupEnabled, value, Property::CleanupEnabled); }
void DictationSettings::setCorrectsProductNames(bool value)
{
    assign(m_correctsProductNames, value, Property::CorrectsProductNames);
}
void DictationSettings::setDictionary(DictationDictionary value)
{
    assign(m_dictionary, std::move(value), Property::Dictionary);
}
void DictationSettings::setSnippets(DictationSnippets value) { assign(m_snippets, std::move(value), Property::Snippets); }

// Keeps the present choice only if there is one, a check was passed in and that check confirms it.
// A chosen model that is no longer installed is replaced, and so is any choice when isInstalled is
// an empty function. Going through setModelID stores and announces the result like a user's
// choice.
void DictationSettings::adoptInstalledModelIfNoneChosen(
    const TranscriptionModelID &installed, const std::function<bool(const TranscriptionModelID &)> &isInstalled)
{
    if (m_modelID && isInstalled && isInstalled(*m_modelID))
        return;
    setModelID(installed);
}

// The callback works directly on the member, so there is no old value to compare with and
// observers are notified even if it changed nothing. The edit function must not be empty, since
// calling an empty std::function throws.
void DictationSettings::editDelivery(const std::function<void(DictationDelivery &)> &edit)
{
    edit(m_delivery);
    write(Property::Delivery);
    m_changed.emit(Property::Delivery);
}

void DictationSettings::editDictionary(const std::function<void(DictationDictionary &)> &edit)
{
    edit(m_dictionary);
    write(Property::Dictionary);
    m_changed.emit(Property::Dictionary);
}

void DictationSettings::editSnippets(const std::function<void(DictationSnippets &)> &edit)
{
    edit(m_snippets);
    write(Property::Snippets);
    m_changed.emit(Property::Snippets);
}

// Returns a copy, so the built-in pairs never get into m_dictionary or the store. With 2 user
// pairs and 10 built-in ones the result holds 12, the user's first.
DictationDictionary DictationSettings::effectiveDictionary() const
{
    if (!m_correctsProductNames)
        return m_dictionary;
    DictationDictionary result = m_dictionary;
    const auto &builtIn = BuiltInDictationNames::replacements();
    result.replacements.insert(result.replacements.end(), builtIn.begin(), builtIn.end());
    return result;
}

// Checks the pinned code against the languages of the given engine at each call. A code the engine
// lacks gives automatic detection but stays in m_languageCode, so it applies again with an engine
// that offers it.
STTLanguage DictationSettings::resolvedLanguage(STTEngine engine) const
{
    if (!m_languageCode)
        return STTLanguage::automatic();
    for (const WhisperLanguage &language : availableLanguages(engine)) {
        if (language.code == *m_languageCode)
            return STTLanguage::fromCode(*m_languageCode);
    }
    return STTLanguage::automatic();
}

} // namespace ferrick::stt
