/*
 * Pins how DictationSettings turns values in a defaults store into typed settings and back. Each
 * settings test builds an in-memory store, empty or prefilled, puts DictationSettings over it, and
 * then reads through the getters or assigns through the setters and looks at the raw keys. The
 * store is the shared state: a second DictationSettings over the same store stands for a restart.
 * A table of stored values covers fallbacks for odd input, and later tests cover observers,
 * in-place edits, derived values, model adoption and the links that may outlive the settings.
 */
#include "FerrickSTT/BuiltInDictationNames.h"
#include "FerrickSTT/DictationSettings.h"
#include "FerrickSTT/DictationSettingsLinks.h"
#include "FerrickSTT/DictationShortcutReach.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace ferrick::stt;
using ferrick::platform::MemoryDefaultsStore;
using Property = DictationSettings::Property;

namespace {

// Every pair gets a fresh random id, so two calls with the same pairs give entries with different
// ids. A round-trip test therefore keeps the object it stored and compares the reloaded one with
// that.
DictationDictionary dictionaryOf(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    DictationDictionary d;
    for (const auto &[heard, written] : pairs)
        d.add({QUuid::createUuid(), QString::fromUtf8(heard), QString::fromUtf8(written)});
    return d;
}

} // namespace

TEST(DictationSettings, EmptyDefaultsGiveTheDocumentedDefaultsAndWriteNothing)
{
    MemoryDefaultsStore defaults;
    const DictationSettings s(defaults);
    EXPECT_EQ(s.triggerMode(), DictationTriggerMode::Toggle);
    // The first flag is pasting at the cursor, the second keeping the text in the clipboard, so
    // the default pastes and leaves the clipboard switch off.
    EXPECT_EQ(s.delivery(), (DictationDelivery{true, false}));
    EXPECT_EQ(s.inputChoice(), DictationInputChoice::automatic());
    EXPECT_FALSE(s.keepsHistory());
    EXPECT_EQ(s.historyRetentionDays(), 0);
    EXPECT_FALSE(s.playsSounds());
    EXPECT_FALSE(s.pausesMedia());
    EXPECT_EQ(s.modelID(), std::nullopt);
    EXPECT_EQ(s.languageCode(), std::nullopt);
    EXPECT_TRUE(s.removesFillerWords());
    EXPECT_FALSE(s.pressesReturnAfterPaste());
    EXPECT_FALSE(s.usesBuiltInLanguageHint());
    EXPECT_TRUE(s.cleanupEnabled());
    EXPECT_TRUE(s.correctsProductNames());
    EXPECT_TRUE(s.dictionary().isEmpty());
    EXPECT_TRUE(s.snippets().isEmpty());
    // Checked after all the getters above have run, so a getter that saved its default on first
    // read would fail here.
    EXPECT_TRUE(defaults.keys().isEmpty());
}

namespace {

// One row of the reading table: what the store holds before the settings are built, and what must
// then be read. The name becomes part of the generated test name, so it must be unique in the
// table and made of letters, digits or underscores.
struct StoredCase {
    const char *name;
    QVariantMap stored;
    // A function rather than an expected value, because the rows look at getters of different
    // types.
    std::function<void(const DictationSettings &)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StoredCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const StoredCase &row, std::ostream *out) { *out << row.name; }

// Carries only the parameter type; the store and the settings are made afresh in the test body, so
// rows share no state.
class DictationSettingsReading : public ::testing::TestWithParam<StoredCase>
{
};

// Shorthand for the rows that need a single stored key; rows with several keys spell out the map.
QVariantMap one(const QString &key, QVariant value) { return {{key, std::move(value)}}; }

} // namespace

TEST_P(DictationSettingsReading, ReadsTheStoredValueOrFallsBack)
{
    MemoryDefaultsStore defaults(GetParam().stored);
    const DictationSettings settings(defaults);
    GetParam().check(settings);
    // The right side is a second store built from the same map rather than the map itself, so
    // whatever the store does with values on construction applies to both sides and only a write
    // during reading can make a difference.
    EXPECT_EQ(defaults.values(), MemoryDefaultsStore(GetParam().stored).values()) << "reading wrote something";
}

// The delivery rows fix a precedence: the two new switches count only when both are present and
// both are real booleans; otherwise the legacy word decides. With clipboardOnly, paste=true and
// keep=1, the number disqualifies the pair and the result is {false, true}; with keep=true it is
// {true, true}. A legacy word other than clipboardOnly gives {true, false}. Elsewhere, stored
// words match by exact letter case, a value of the wrong type reads as the default, and one
// incomplete dictionary pair empties the whole dictionary instead of being skipped.
INSTANTIATE_TEST_SUITE_P(
    Rows, DictationSettingsReading,
    ::testing::Values(
        StoredCase{"TriggerHoldToSpeak", one(DictationSettings::triggerModeKey(), "holdToSpeak"),
                   [](const auto &s) { EXPECT_EQ(s.triggerMode(), DictationTriggerMode::HoldToSpeak); }},
        StoredCase{"TriggerOtherCaseIsToggle", one(DictationSettings::triggerModeKey(), "HoldToSpeak"),
                   [](const auto &s) { EXPECT_EQ(s.triggerMode(), DictationTriggerMode::Toggle); }},
        StoredCase{"InputUidAloneIsAutomatic", one(DictationSettings::inputChoiceKey(), "uid:"),
                   [](const auto &s) { EXPECT_EQ(s.inputChoice(), DictationInputChoice::automatic()); }},
        StoredCase{"InputUidKeepsFurtherColons", one(DictationSettings::inputChoiceKey(), "uid:alsa:card:1"),
                   [](const auto &s) { EXPECT_EQ(s.inputChoice(), DictationInputChoice::device("alsa:card:1")); }},
        StoredCase{"InputBuiltinWithCapitalIsAutomatic", one(DictationSettings::inputChoiceKey(), "builtIn"),
                   [](const auto &s) { EXPECT_EQ(s.inputChoice(), DictationInputChoice::automatic()); }},
        StoredCase{"LegacyClipboardOnly", one(DictationSettings::legacyOutputModeKey(), "clipboardOnly"),
                   [](const auto &s) { EXPECT_EQ(s.delivery(), (DictationDelivery{false, true})); }},
        StoredCase{"LegacyWinsOverOneNewKey",
                   {{DictationSettings::legacyOutputModeKey(), "clipboardOnly"},
                    {DictationSettings::pastesAtCursorKey(), true}},
                   [](const auto &s) { EXPECT_EQ(s.delivery(), (DictationDelivery{false, true})); }},
        StoredCase{"BothNewKeysIgnoreLegacy",
                   {{DictationSettings::legacyOutputModeKey(), "clipboardOnly"},
                    {DictationSettings::pastesAtCursorKey(), true},
                    {DictationSettings::keepsInClipboardKey(), true}},
                   [](const auto &s) { EXPECT_EQ(s.delivery(), (DictationDelivery{true, true})); }},
        StoredCase{"NewKeyOfWrongTypeDoesNotCount",
                   {{DictationSettings::legacyOutputModeKey(), "clipboardOnly"},
                    {DictationSettings::pastesAtCursorKey(), true},
                    {DictationSettings::keepsInClipboardKey(), 1}},
                   [](const auto &s) { EXPECT_EQ(s.delivery(), (DictationDelivery{false, true})); }},
        StoredCase{"LegacyOtherWordPastes", one(DictationSettings::legacyOutputModeKey(), "pasteOnly"),
                   [](const auto &s) { EXPECT_EQ(s.delivery(), (DictationDelivery{true, false})); }},
        StoredCase{"NegativeRetentionIsZero", one(DictationSettings::historyRetentionDaysKey(), -7),
                   [](const auto &s) { EXPECT_EQ(s.historyRetentionDays(), 0); }},
        StoredCase{"RetentionOutsideTheChoicesIsKept", one(DictationSettings::historyRetentionDaysKey(), 45),
                   [](const auto &s) { EXPECT_EQ(s.historyRetentionDays(), 45); }},
        StoredCase{"RetentionAsTextIsZero", one(DictationSettings::historyRetentionDaysKey(), "30"),
                   [](const auto &s) { EXPECT_EQ(s.historyRetentionDays(), 0); }},
        StoredCase{"FillerSwitchStoredOff", one(DictationSettings::removesFillerWordsKey(), false),
                   [](const auto &s) { EXPECT_FALSE(s.removesFillerWords()); }},
        StoredCase{"FillerSwitchAsTextIsOn", one(DictationSettings::removesFillerWordsKey(), "false"),
                   [](const auto &s) { EXPECT_TRUE(s.removesFillerWords()); }},
        StoredCase{"SwitchAsNumberIsItsDefault", one(DictationSettings::keepsHistoryKey(), 1),
                   [](const auto &s) { EXPECT_FALSE(s.keepsHistory()); }},
        StoredCase{"ModelParakeet", one(DictationSettings::modelKey(), "parakeet:tdt-0.6b-v3"),
                   [](const auto &s) { EXPECT_EQ(s.modelID(), TranscriptionModelID(ParakeetModelID::Tdt06bV3)); }},
        StoredCase{"ModelUnknownEngineIsNone", one(DictationSettings::modelKey(), "vosk:small"),
                   [](const auto &s) { EXPECT_EQ(s.modelID(), std::nullopt); }},
        StoredCase{"EmptyLanguageIsAnEmptyCode", one(DictationSettings::languageKey(), ""),
                   [](const auto &s) { EXPECT_EQ(s.languageCode(), QString()); }},
        StoredCase{"DictionaryNotJson", one(DictationSettings::dictionaryKey(), QByteArray("{not json")),
                   [](const auto &s) { EXPECT_TRUE(s.dictionary().isEmpty()); }},
        StoredCase{"DictionaryOtherShape", one(DictationSettings::dictionaryKey(), QByteArray(R"({"snippets":[]})")),
                   [](const auto &s) { EXPECT_TRUE(s.dictionary().isEmpty()); }},
        StoredCase{"DictionaryPairWithoutWrittenFailsWhole",
                   one(DictationSettings::dictionaryKey(),
                       QByteArray(R"({"replacements":[)"
                                  R"({"id":"9A5E1B0C-1D2E-4F30-8A41-5B6C7D8E9F01","heard":"a","written":"b"},)"
                                  R"({"id":"9A5E1B0C-1D2E-4F30-8A41-5B6C7D8E9F02","heard":"c"}]})")),
                   [](const auto &s) { EXPECT_TRUE(s.dictionary().isEmpty()); }},
        StoredCase{"DictionaryAsTextIsEmpty",
                   one(DictationSettings::dictionaryKey(), QStringLiteral(R"({"replacements":[]})")),
                   [](const auto &s) { EXPECT_TRUE(s.dictionary().isEmpty()); }},
        StoredCase{"SnippetsNotJson", one(DictationSettings::snippetsKey(), QByteArray("[]")),
                   [](const auto &s) { EXPECT_TRUE(s.snippets().isEmpty()); }}),
    [](const auto &info) { return std::string(info.param.name); });

// A switch stored as a number (or text) reads as its default, never silently:
// the log names the key and what it held.
TEST(DictationSettings, ASwitchOfTheWrongTypeIsLogged)
{
    // Installed before the first read, because the message is produced while the setting is being
    // read.
    ferrick::platform::CaptureLogSink::Installed logs;
    // The explicit qint64 matters: the expected message quotes Qt's type name, which is qlonglong
    // for this type and would be int for a plain 1.
    MemoryDefaultsStore wrong(QVariantMap{{DictationSettings::keepsHistoryKey(), qint64(1)}});
    EXPECT_FALSE(DictationSettings(wrong).keepsHistory());
    const QStringList errors = logs->messages(ferrick::platform::LogLevel::Error);
    // Fatal on purpose, since the next check indexes errors[0].
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors[0].contains(DictationSettings::keepsHistoryKey() + " holds a qlonglong, not a switch; it reads "
                                                                          "as off"))
        << errors[0].toStdString();

    // Drops the expected error, so the final check covers only the two reads below: a proper
    // boolean and a missing key. Neither may be logged.
    logs->clear();
    MemoryDefaultsStore right(QVariantMap{{DictationSettings::keepsHistoryKey(), true}});
    EXPECT_TRUE(DictationSettings(right).keepsHistory());
    MemoryDefaultsStore none;
    EXPECT_FALSE(DictationSettings(none).keepsHistory());
    EXPECT_TRUE(logs->messages(ferrick::platform::LogLevel::Error).isEmpty());
}

// Every value assigned here differs from its default, so a setter that failed to store anything
// would show up as a default on reading. A new setting belongs in both halves of this test, again
// with a value other than its default.
TEST(DictationSettings, EveryAssignmentSurvivesARestart)
{
    MemoryDefaultsStore defaults;
    DictationDictionary dictionary = dictionaryOf({{"teh", "the"}, {"новый йорк", "Нью-Йорк"}});
    DictationSnippets snippets;
    // create returns an optional; dereferencing is fine here because neither text is blank. The
    // line break inside the replacement has to survive storage too.
    snippets.add(*DictationSnippet::create("my address", "1 Main St\nSpringfield"));
    {
        // The inner scope destroys the writing object before the reading one is made, so the
        // values below can only have come through the store.
        DictationSettings s(defaults);
        s.setTriggerMode(DictationTriggerMode::Automatic);
        s.setDelivery({false, true});
        s.setInputChoice(DictationInputChoice::device("alsa_input.usb:1"));
        s.setKeepsHistory(true);
        s.setPlaysSounds(true);
        s.setHistoryRetentionDays(30);
        s.setPausesMedia(true);
        s.setModelID(TranscriptionModelID(ParakeetModelID::Tdt06bV3));
        s.setLanguageCode(QStringLiteral("ru"));
        s.setRemovesFillerWords(false);
        s.setPressesReturnAfterPaste(true);
        s.setUsesBuiltInLanguageHint(true);
        s.setCleanupEnabled(false);
        s.setCorrectsProductNames(false);
        s.setDictionary(dictionary);
        s.setSnippets(snippets);
    }
    const DictationSettings r(defaults);
    EXPECT_EQ(r.triggerMode(), DictationTriggerMode::Automatic);
    EXPECT_EQ(r.delivery(), (DictationDelivery{false, true}));
    EXPECT_EQ(r.inputChoice(), DictationInputChoice::device("alsa_input.usb:1"));
    EXPECT_TRUE(r.keepsHistory());
    EXPECT_TRUE(r.playsSounds());
    EXPECT_EQ(r.historyRetentionDays(), 30);
    EXPECT_TRUE(r.pausesMedia());
    EXPECT_EQ(r.modelID(), TranscriptionModelID(ParakeetModelID::Tdt06bV3));
    EXPECT_EQ(r.languageCode(), QStringLiteral("ru"));
    EXPECT_FALSE(r.removesFillerWords());
    EXPECT_TRUE(r.pressesReturnAfterPaste());
    EXPECT_TRUE(r.usesBuiltInLanguageHint());
    EXPECT_FALSE(r.cleanupEnabled());
    EXPECT_FALSE(r.correctsProductNames());
    EXPECT_EQ(r.dictionary(), dictionary);
    EXPECT_EQ(r.snippets(), snippets);

    // The stored forms other programs and older builds read.
    EXPECT_EQ(defaults.value(DictationSettings::triggerModeKey()), QVariant(QStringLiteral("automatic")));
    // The device id contains a colon of its own. Only the leading "uid:" is the marker, so
    // "uid:alsa_input.usb:1" reads back as the device "alsa_input.usb:1".
    EXPECT_EQ(defaults.value(DictationSettings::inputChoiceKey()), QVariant(QStringLiteral("uid:alsa_input.usb:1")));
    EXPECT_EQ(defaults.value(DictationSettings::modelKey()), QVariant(QStringLiteral("parakeet:tdt-0.6b-v3")));
    // One delivery assignment is split over separate boolean keys; false here is the first flag of
    // {false, true}.
    EXPECT_EQ(defaults.value(DictationSettings::pastesAtCursorKey()), QVariant(false));
    EXPECT_EQ(defaults.value(DictationSettings::playsSoundsKey()), QVariant(true));
    // Snippets are kept as bytes rather than text. Only their presence is checked here, as the
    // content was compared through r.snippets() above.
    EXPECT_TRUE(defaults.dataValue(DictationSettings::snippetsKey()).has_value());
}

// The limit at zero is applied on reading, not on writing: the store keeps -3 while the getter
// gives 0. Code that reads the key directly must therefore be ready for negative numbers.
TEST(DictationSettings, ANegativeRetentionIsStoredAsGivenAndReadsBackAsZero)
{
    MemoryDefaultsStore defaults;
    DictationSettings(defaults).setHistoryRetentionDays(-3);
    EXPECT_EQ(defaults.integerValue(DictationSettings::historyRetentionDaysKey()), -3);
    EXPECT_EQ(DictationSettings(defaults).historyRetentionDays(), 0);
}

// Assigning a value equal to the current one still writes its key, so a setting that was merely a
// default becomes an explicit stored choice. Observers hear only of real changes.
TEST(DictationSettings, AnEqualAssignmentWritesTheKeyWithoutNotifying)
{
    MemoryDefaultsStore defaults;
    DictationSettings s(defaults);
    std::vector<Property> changes;
    // The subscription is held in a local so that it lasts for the whole test; the callback refers
    // to the vector declared above it.
    const auto subscription = s.observe([&](Property p) { changes.push_back(p); });

    // Both assignments repeat the defaults of an empty store: history off and Toggle.
    s.setKeepsHistory(false);
    s.setTriggerMode(DictationTriggerMode::Toggle);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(defaults.boolValue(DictationSettings::keepsHistoryKey()), false);
    EXPECT_EQ(defaults.stringValue(DictationSettings::triggerModeKey()), QStringLiteral("toggle"));

    s.setKeepsHistory(true);
    s.setDelivery({true, true});
    // Notifications come in the order of the assignments, and Delivery appears once although it
    // covers two stored switches.
    EXPECT_EQ(changes, (std::vector{Property::KeepsHistory, Property::Delivery}));
}

// Unlike the setters, an in-place edit does not compare the list before and after: the edit that
// touches nothing still notifies, which makes two notifications for two calls.
TEST(DictationSettings, InPlaceEditsWriteOnceAndAlwaysNotify)
{
    MemoryDefaultsStore defaults;
    DictationSettings s(defaults);
    int notified = 0;
    const auto subscription = s.observe([&](Property p) {
        // Runs inside the callback, so a notification for some other property fails at the moment
        // it arrives.
        EXPECT_EQ(p, Property::Snippets);
        ++notified;
    });
    s.editSnippets([](DictationSnippets &list) { list.add(*DictationSnippet::create("sig", "Best, A.")); });
    s.editSnippets([](DictationSnippets &) {});
    EXPECT_EQ(notified, 2);
    // Reads through new settings over the same store, which shows that the edit was saved and not
    // just held in memory.
    EXPECT_EQ(DictationSettings(defaults).snippets().triggers(), QStringList{"sig"});
}

// Passing nullopt deletes the key rather than storing a value that means none, which returns the
// store to the state of a setting never chosen.
TEST(DictationSettings, ClearingModelAndLanguageRemovesTheirKeys)
{
    MemoryDefaultsStore defaults({{DictationSettings::modelKey(), "whisper:large-v3-turbo"},
                                  {DictationSettings::languageKey(), "en"}});
    DictationSettings s(defaults);
    // Makes sure the prefilled model text is understood; otherwise the test would start with no
    // model chosen and clearing it would show little.
    ASSERT_TRUE(s.modelID().has_value());
    s.setModelID(std::nullopt);
    s.setLanguageCode(std::nullopt);
    EXPECT_FALSE(defaults.contains(DictationSettings::modelKey()));
    EXPECT_FALSE(defaults.contains(DictationSettings::languageKey()));
}

// The legacy word is only ever input here. It supplies the starting value {false, true}; after the
// edit the new switches are stored and take over, while the old word stays in place.
TEST(DictationSettings, TheLegacyDeliveryKeyIsNeitherWrittenNorRemoved)
{
    MemoryDefaultsStore defaults({{DictationSettings::legacyOutputModeKey(), "clipboardOnly"}});
    DictationSettings s(defaults);
    s.editDelivery([](DictationDelivery &d) { d.keepsInClipboard = false; });
    EXPECT_EQ(defaults.stringValue(DictationSettings::legacyOutputModeKey()), QStringLiteral("clipboardOnly"));
    // The result {false, false} cannot come from the legacy word, which yields {false, true} here,
    // so this also shows that the new keys now win.
    EXPECT_EQ(DictationSettings(defaults).delivery(), (DictationDelivery{false, false}));
}

// The effective dictionary is derived on request: the user's pairs first, then the built-in ones
// while product-name correction is on.
TEST(DictationSettings, EffectiveDictionaryPutsTheUsersPairsBeforeTheBuiltInOnes)
{
    MemoryDefaultsStore defaults;
    DictationSettings s(defaults);
    s.setDictionary(dictionaryOf({{"Ондрел", "ONDREL"}}));

    const DictationDictionary effective = s.effectiveDictionary();
    // One user pair plus the built-in list. The check is fatal because front() below needs a
    // non-empty list.
    ASSERT_EQ(effective.count(), 1 + BuiltInDictationNames::replacements().size());
    EXPECT_EQ(effective.replacements.front(), s.dictionary().replacements.front());
    EXPECT_EQ(effective.apply(QStringLiteral("Открой Ондрел")), QStringLiteral("Открой ONDREL"));
    // This spelling is not among the user's pairs, so the match comes from the built-in part.
    EXPECT_EQ(effective.apply(QStringLiteral("Вокалиф")), QStringLiteral("Vocalith"));

    s.setCorrectsProductNames(false);
    // With the switch off the result is exactly the user's dictionary, with no built-in pair left
    // in it.
    EXPECT_EQ(s.effectiveDictionary(), s.dictionary());
}

// The same stored code can resolve differently per engine: "de" is offered by Whisper but not by
// Parakeet, where it falls back to automatic detection instead of failing. An unset code and the
// unknown "xx" end up as automatic as well.
TEST(DictationSettings, ResolvedLanguageNeedsACodeTheEngineOffers)
{
    MemoryDefaultsStore defaults;
    DictationSettings s(defaults);
    EXPECT_EQ(s.resolvedLanguage(STTEngine::Whisper), STTLanguage::automatic());

    s.setLanguageCode(QStringLiteral("de"));
    EXPECT_EQ(s.resolvedLanguage(STTEngine::Whisper), STTLanguage::fromCode("de"));
    EXPECT_EQ(s.resolvedLanguage(STTEngine::Parakeet), STTLanguage::automatic());

    s.setLanguageCode(QStringLiteral("xx"));
    EXPECT_EQ(s.resolvedLanguage(STTEngine::Whisper), STTLanguage::automatic());
}

// The notice is compared word for word, so changing its text means changing this test with it.
TEST(DictationShortcutReach, OnlyTheUntrustedReachCarriesANotice)
{
    EXPECT_EQ(notice(shortcutReach(true)), std::nullopt);
    EXPECT_EQ(notice(shortcutReach(false)),
              QStringLiteral("The dictation shortcut works only inside Ondrel until Accessibility is granted"));
}

// Adoption has three outcomes: with nothing chosen the offered model is taken and stored; with an
// installed choice the offer is ignored; with a choice that is no longer installed the offer
// replaces it.
TEST(DictationSettings, AnInstalledModelIsAdoptedOnlyWhileNoInstalledModelIsChosen)
{
    MemoryDefaultsStore defaults;
    DictationSettings s(defaults);
    const TranscriptionModelID turbo(WhisperModelID::LargeV3Turbo);
    const TranscriptionModelID parakeet(ParakeetModelID::Tdt06bV3);
    std::set<TranscriptionModelID> onDisk{turbo, parakeet};
    // Captures the set by reference, so the erase further down changes the answer for later calls.
    const auto isInstalled = [&](const TranscriptionModelID &id) { return onDisk.contains(id); };

    s.adoptInstalledModelIfNoneChosen(turbo, isInstalled);
    EXPECT_EQ(s.modelID(), turbo);
    EXPECT_EQ(defaults.stringValue(DictationSettings::modelKey()), turbo.storageKey());

    s.adoptInstalledModelIfNoneChosen(parakeet, isInstalled);
    EXPECT_EQ(s.modelID(), turbo) << "a second model does not replace an installed choice";

    // The stored choice is still turbo at this point; only the installed check now says no, and
    // that alone lets parakeet in.
    onDisk.erase(turbo);
    s.adoptInstalledModelIfNoneChosen(parakeet, isInstalled);
    EXPECT_EQ(s.modelID(), parakeet) << "the chosen model's file was removed";
}

// Each link is a callable that looks up its setting when called. The links must not keep the
// settings alive: after the last owner lets go they return a fixed neutral value instead.
TEST(DictationSettingsLinks, ReadTheCurrentValueAndANeutralOneOnceTheSettingsAreGone)
{
    MemoryDefaultsStore defaults;
    auto settings = std::make_shared<DictationSettings>(defaults);
    // All four links are made before any setting is changed, so a link that copied the value at
    // creation would fail the checks below.
    const auto cleanup = DictationSettingsLinks::cleanupEnabled(settings);
    const auto hint = DictationSettingsLinks::usesBuiltInLanguageHint(settings);
    const auto words = DictationSettingsLinks::hintWords(settings);
    const auto retention = DictationSettingsLinks::historyRetentionDays(settings);

    settings->setUsesBuiltInLanguageHint(true);
    settings->setHistoryRetentionDays(30);
    settings->setDictionary(dictionaryOf({{"кубер", "Kubernetes"}}));
    EXPECT_TRUE(cleanup());
    EXPECT_TRUE(hint());
    // The words are the written side of the user's pairs. The built-in names are absent although
    // product-name correction is on by default.
    EXPECT_EQ(words(), QStringList{QStringLiteral("Kubernetes")});
    EXPECT_EQ(retention(), 30);

    settings.reset();
    // Neutral is not the same as default: cleanup is on in fresh settings, but its link answers
    // false once they are gone.
    EXPECT_FALSE(cleanup());
    EXPECT_FALSE(hint());
    EXPECT_TRUE(words().isEmpty());
    EXPECT_EQ(retention(), 0);
}
