/*
 * Checks the word list that Whisper is given as a prompt, and what is done when that prompt comes
 * back as a transcript. Words are gathered from the dictionary and the snippets,
 * BuiltInLanguageHint may add a few of its own, and WhisperPrompt::text() joins a list into a
 * prompt. The prompt is needed again after recognition, because transcriptOutcome() compares the
 * transcript with it and turns an echo into silence. The last tests cover the share of Cyrillic
 * letters and the language read from Whisper's output.
 */
#include "FerrickSTT/WhisperPrompt.h"

#include <gtest/gtest.h>

using namespace ferrick::stt;

namespace {

TEST(WhisperPrompt, TextTrimsDropsBlanksAndStopsAtAHundredWords)
{
    EXPECT_EQ(WhisperPrompt::text({QStringLiteral(" Kubernetes "), QString(), QStringLiteral("gRPC")}),
              QStringLiteral("Kubernetes, gRPC"));
    EXPECT_FALSE(WhisperPrompt::text({}));
    EXPECT_FALSE(WhisperPrompt::text({QStringLiteral("  "), QStringLiteral("\n")}));
    QStringList many;
    for (int i = 0; i < 150; ++i)
        many << QStringLiteral("w%1").arg(i);
    // Words are joined with a comma and a space, so splitting on the same string gives them back:
    // w0 to w99 stay, w100 to w149 are cut.
    const QStringList words = WhisperPrompt::text(many)->split(QStringLiteral(", "));
    EXPECT_EQ(words.size(), 100);
    EXPECT_EQ(words.back(), QStringLiteral("w99"));
}

TEST(WhisperPrompt, HintWordsTakeTheWrittenSideAndTheTriggersOnceEach)
{
    DictationDictionary dictionary;
    // Four entries leave two words: the written side is trimmed, the second Kubernetes is a
    // repeat, and a blank written side is dropped.
    for (const auto &[heard, written] : {std::pair{"cube cuddle", " Kubernetes "}, std::pair{"g r p c", "gRPC"},
                                         std::pair{"кубер", "Kubernetes"}, std::pair{"x", "  "}})
        dictionary.add({QUuid::createUuid(), QString::fromUtf8(heard), QString::fromUtf8(written)});
    DictationSnippets snippets;
    snippets.add({QUuid::createUuid(), QStringLiteral("gRPC"), QStringLiteral("remote calls")});
    snippets.add({QUuid::createUuid(), QStringLiteral("grpc"), QStringLiteral("remote calls")});
    snippets.add({QUuid::createUuid(), QString::fromUtf8(" подпись "), QStringLiteral("Анна")});

    // Dictionary words come first, in the order they were added, and the triggers follow. Case
    // tells words apart here: gRPC from the dictionary and grpc from the snippets both stay.
    EXPECT_EQ(WhisperPrompt::hintWords(dictionary), (QStringList{"Kubernetes", "gRPC"}));
    // add() kept only the last of the two triggers that differ in case.
    EXPECT_EQ(WhisperPrompt::hintWords(dictionary, snippets),
              (QStringList{"Kubernetes", "gRPC", "grpc", QString::fromUtf8("подпись")}));
}

TEST(WhisperPrompt, NormalisedWordsCutAtEverythingButLettersAndNumbers)
{
    EXPECT_EQ(WhisperPrompt::normalisedWords(QStringLiteral("Hello, World-2!")),
              (QStringList {QStringLiteral("hello"), QStringLiteral("world"), QStringLiteral("2")}));
    EXPECT_EQ(WhisperPrompt::normalisedWords(QString::fromUtf8("Привет, мир")),
              (QStringList {QString::fromUtf8("привет"), QString::fromUtf8("мир")}));
}

TEST(WhisperPrompt, EchoOfThePromptIsRecognised)
{
    // Both sides are compared as lower-case words without punctuation, so "Sprint... STANDUP!"
    // becomes sprint, standup and matches the prompt's last two words. Without a prompt there is
    // nothing to echo.
    const QString prompt = QStringLiteral("Kubernetes, gRPC, sprint, standup");
    EXPECT_TRUE(WhisperPrompt::isEcho(QStringLiteral("Sprint... STANDUP!"), prompt)) << "the prompt's tail";
    EXPECT_TRUE(WhisperPrompt::isEcho(QStringLiteral("kubernetes grpc sprint standup"), prompt)) << "the whole prompt";
    EXPECT_FALSE(WhisperPrompt::isEcho(QStringLiteral("standup"), prompt)) << "one word never is";
    EXPECT_FALSE(WhisperPrompt::isEcho(QStringLiteral("we moved the standup to noon"),
                                       QStringLiteral("standup, Jira, Zoom")));
    EXPECT_FALSE(WhisperPrompt::isEcho(QStringLiteral("sprint standup"), std::nullopt));
}

TEST(WhisperPrompt, TranscriptOutcomeTurnsNothingAndEchoesIntoSilence)
{
    EXPECT_EQ(transcriptOutcome(std::nullopt, std::nullopt), DictationStopOutcome::silence());
    EXPECT_EQ(transcriptOutcome(QString(), std::nullopt), DictationStopOutcome::silence());
    EXPECT_EQ(transcriptOutcome(QStringLiteral("sprint standup"), QStringLiteral("sprint, standup")),
              DictationStopOutcome::silence());
    EXPECT_EQ(transcriptOutcome(QStringLiteral("hello world"), QStringLiteral("sprint, standup")),
              DictationStopOutcome::transcript(QStringLiteral("hello world")));
}

TEST(BuiltInLanguageHint, AddsBuiltInWordsOnlyWithinTheLimit)
{
    // 97 words leave room for three under the limit of 100, so three built-in words follow at
    // index 97.
    QStringList user;
    for (int i = 0; i < 97; ++i)
        user << QStringLiteral("word%1").arg(i);
    const auto hint = BuiltInLanguageHint::plan(user, WhisperModelID::LargeV3Turbo, STTLanguage::automatic(), true);
    EXPECT_TRUE(hint.builtInSent);
    EXPECT_EQ(hint.words.mid(97), (QStringList {QStringLiteral("sprint"), QStringLiteral("standup"), QStringLiteral("Zoom")}));

    // The user's STANDUP covers the built-in standup whatever the case, so that one is skipped and
    // Jira moves up into the third free place.
    user[0] = QStringLiteral("STANDUP");
    const auto skipping = BuiltInLanguageHint::plan(user, WhisperModelID::Small, STTLanguage::fromCode(QStringLiteral("ru")), true);
    EXPECT_EQ(skipping.words.mid(97), (QStringList {QStringLiteral("sprint"), QStringLiteral("Zoom"), QStringLiteral("Jira")}));

    QStringList full;
    for (int i = 0; i < 100; ++i)
        full << QStringLiteral("word%1").arg(i);
    EXPECT_FALSE(BuiltInLanguageHint::plan(full, WhisperModelID::LargeV3Turbo, STTLanguage::automatic(), true).builtInSent);

    // Three plans that add nothing: one for the Medium model, one for English, one with the last
    // flag off. The user's list then comes back untouched, with its blank entry and its untrimmed
    // word.
    const QStringList withBlank = {QStringLiteral(" a "), QString()};
    for (const auto &hint : {BuiltInLanguageHint::plan(withBlank, WhisperModelID::Medium, STTLanguage::automatic(), true),
                             BuiltInLanguageHint::plan(withBlank, WhisperModelID::Small,
                                                       STTLanguage::fromCode(QStringLiteral("en")), true),
                             BuiltInLanguageHint::plan(withBlank, WhisperModelID::Small, STTLanguage::automatic(), false)})
        EXPECT_EQ(hint, (WhisperHint {withBlank, false}));
}

TEST(CodeSwitchSafetyNet, CountsOnlyLetters)
{
    // Six Cyrillic letters out of ten letters give 0.6; the space, comma, digits and exclamation
    // mark are left out. Text without a letter has no share at all, as there is nothing to divide
    // by.
    EXPECT_DOUBLE_EQ(*CodeSwitchSafetyNet::cyrillicShare(QString::fromUtf8("привет abcd, 123!")), 0.6);
    EXPECT_FALSE(CodeSwitchSafetyNet::cyrillicShare(QStringLiteral("123 ,.!")));
}

TEST(WhisperStderr, TakesTheLastDetectedLanguage)
{
    EXPECT_EQ(WhisperStderr::detectedLanguage(
                  QStringLiteral("whisper_full: auto-detected language: ru (p = 0.97)\n")),
              QStringLiteral("ru"));
    EXPECT_FALSE(WhisperStderr::detectedLanguage(QStringLiteral("whisper_full: nothing here\n")));
    // Two detections in one text, the first ended by CR LF and the second by nothing: the later
    // one, de, counts.
    EXPECT_EQ(WhisperStderr::detectedLanguage(
                  QStringLiteral("auto-detected language: en (p = 0.5)\r\nx auto-detected language: de (p = 0.6)")),
              QStringLiteral("de"));
    EXPECT_EQ(WhisperHintLog::line(true, 12, false), QStringLiteral("code-switch hint: builtin=yes words=12 retry=no"));
}

} // namespace
