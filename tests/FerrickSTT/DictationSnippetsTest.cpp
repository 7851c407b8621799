/*
 * Checks how dictation snippets replace spoken triggers in a text, and how the list is built,
 * edited and stored. Table rows run through one parameterized test that builds a list, calls
 * expand and compares the text; separate tests cover create, add, remove and the encoded form.
 */
#include "FerrickSTT/DictationSnippets.h"

#include <gtest/gtest.h>

using namespace ferrick::stt;

namespace {

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

struct ExpandCase {
    const char *name;
    // Order matters: between triggers of equal length the earlier entry wins.
    std::vector<std::pair<QString, QString>> snippets;
    QString text;
    QString expected;
};

void PrintTo(const ExpandCase &row, std::ostream *out) { *out << row.name; }

class DictationSnippetsExpand : public ::testing::TestWithParam<ExpandCase>
{
};

// Fills the list directly instead of through add, which would replace "brb" when "BRB" arrives;
// the equal-length row needs both.
DictationSnippets snippetsOf(const std::vector<std::pair<QString, QString>> &pairs)
{
    DictationSnippets list;
    for (const auto &[trigger, replacement] : pairs)
        list.snippets.push_back({QUuid::createUuid(), trigger, replacement});
    return list;
}

const QString kAddress = u("1 Main St\nSpringfield");

} // namespace

TEST_P(DictationSnippetsExpand, ReplacesSpokenTriggers)
{
    EXPECT_EQ(snippetsOf(GetParam().snippets).expand(GetParam().text), GetParam().expected);
}

// At one position the longest trigger wins, so "sig long please, sig" gives "L please, S". An
// apostrophe continues a word, which leaves "address's" untouched, and replacements are inserted
// without adapting their capitals.
INSTANTIATE_TEST_SUITE_P(
    English, DictationSnippetsExpand,
    ::testing::Values(
        ExpandCase{"EmptyList", {}, u(" send it "), u(" send it ")},
        ExpandCase{"PunctuationStaysAfterTheReplacement", {{u("my address"), kAddress}}, u("send it to my address."),
                   u("send it to ") + kAddress + u(".")},
        ExpandCase{"IgnoresLetterCase", {{u("my address"), kAddress}}, u("My Address"), kAddress},
        ExpandCase{"NotInsideAWord", {{u("address"), u("X")}}, u("addresses address's"), u("addresses address's")},
        ExpandCase{"LongestTriggerWins", {{u("sig"), u("S")}, {u("sig long"), u("L")}}, u("sig long please, sig"),
                   u("L please, S")},
        ExpandCase{"FirstOfEqualLengthWins", {{u("brb"), u("first")}, {u("BRB"), u("second")}}, u("brb"),
                   u("first")},
        ExpandCase{"ReplacementUsedAsStoredAtSentenceStart", {{u("sig"), u("best, ann")}}, u("Sig"), u("best, ann")}),
    [](const auto &info) { return std::string(info.param.name); });

// Word limits and letter case must work beyond ASCII: "адрес" inside "адресат" is not a match.
INSTANTIATE_TEST_SUITE_P(
    Russian, DictationSnippetsExpand,
    ::testing::Values(
        ExpandCase{"CyrillicPhrase", {{u("мой адрес"), kAddress}}, u("Пришлите на мой адрес."),
                   u("Пришлите на ") + kAddress + u(".")},
        ExpandCase{"CyrillicCaseInsensitive", {{u("подпись"), u("С уважением, Анна")}}, u("ПОДПИСЬ"),
                   u("С уважением, Анна")},
        ExpandCase{"NotInsideACyrillicWord", {{u("адрес"), u("X")}}, u("адресат адрес"), u("адресат X")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DictationSnippet, CreateTrimsAndRefusesEmptyTexts)
{
    const auto snippet = DictationSnippet::create(u("  sig\n"), u(" Best "));
    // Fatal because the optional is dereferenced next.
    ASSERT_TRUE(snippet);
    EXPECT_EQ(snippet->trigger, u("sig"));
    EXPECT_EQ(snippet->replacement, u("Best"));
    // A replacement equal to its trigger is allowed; only texts that are blank after trimming are
    // refused.
    EXPECT_TRUE(DictationSnippet::create(u("same"), u("same")));
    EXPECT_FALSE(DictationSnippet::create(u("   "), u("x")));
    EXPECT_FALSE(DictationSnippet::create(u("x"), u("\n")));
}

// The list goes Sig; Sig, addr; addr, sIG: the old entry is dropped and the new one appended with
// its own spelling.
TEST(DictationSnippets, AddingATriggerAgainIgnoringCaseReplacesItAtTheEnd)
{
    DictationSnippets list;
    list.add(*DictationSnippet::create(u("Sig"), u("old")));
    list.add(*DictationSnippet::create(u("addr"), u("a")));
    list.add(*DictationSnippet::create(u("sIG"), u("new")));
    EXPECT_EQ(list.triggers(), (QStringList{u("addr"), u("sIG")}));
    EXPECT_EQ(list.expand(u("sig")), u("new"));

    // The front entry is now addr.
    list.remove(list.snippets.front().id);
    EXPECT_EQ(list.triggers(), QStringList{u("sIG")});
}

TEST(DictationSnippets, EncodedFormDecodesToTheSameList)
{
    const DictationSnippets list = snippetsOf({{u("sig"), u("Best,\nAnn")}, {u("подпись"), u("Анна")}});
    EXPECT_EQ(DictationSnippets::decode(list.encode()), list);
    // An entry without a replacement makes the whole decode fail with nullopt, not with a
    // shortened list.
    EXPECT_EQ(DictationSnippets::decode(R"({"snippets":[{"id":"9A5E1B0C-1D2E-4F30-8A41-5B6C7D8E9F01","trigger":"a"}]})"),
              std::nullopt);
}
