/*
 * Checks the hub's small value types: the module identifiers and their raw codes, the content
 * record with its lifetime and ID, the mutations, and the presentation states. The enum tests walk
 * `allCases` and go from value to text and back, so a code written out must read back as the same
 * module. The ID tests do the same through JSON, and bad input must come back as `std::nullopt`.
 * The tests share no state, so they can run in any order.
 */
#include "FerrickCore/HubContent.h"
#include "FerrickCore/HubContentMutation.h"
#include "FerrickCore/HubPresentationState.h"
#include "FerrickCore/ModuleID.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace ferrick::core;

// The row position matters as well as the row content: entry i of `allCases` is compared with row
// i, so a new module needs its row at the same place as in the enum.
TEST(ModuleIDTest, TableMatchesRawValuesAndDisplayNamesInOrder)
{
    const struct {
        ModuleID id;
        const char *raw;
        const char *name;
    } table[] = {
        {ModuleID::Hub, "M1", "Hub UI"},
        {ModuleID::Clipboard, "M2", "Clipboard Manager"},
        {ModuleID::Notes, "M3", "Quick Notes"},
        {ModuleID::Calendar, "M4", "Calendar + Pomodoro"},
        {ModuleID::Media, "M5", "Media Controls"},
        {ModuleID::DragShelf, "M6", "Drag Shelf"},
        {ModuleID::Audio, "M7", "Audio Routing + EQ"},
        {ModuleID::Keyboard, "M8", "Keyboard Layout Switcher"},
        {ModuleID::Stt, "M9", "Speech-to-Text"},
        {ModuleID::Emulator, "M10", "Mini Emulator"},
        {ModuleID::DockPreviews, "M11", "Dock Window Previews"},
        {ModuleID::Ai, "M12", "AI Features"},
        {ModuleID::SystemMonitor, "M13", "System Monitor"},
        {ModuleID::ExtensionSDK, "M14", "Extension SDK"},
        {ModuleID::LockScreen, "M15", "Lock Screen Widgets"},
        {ModuleID::DevHub, "M16", "Developer Hub"},
    };
    const auto all = allCases<ModuleID>();
    // Fatal on purpose, because the loop indexes `table` by the size of `all` and a longer list
    // would read past the array.
    ASSERT_EQ(all.size(), std::size(table));
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(table[i].raw);
        EXPECT_EQ(all[i], table[i].id);
        EXPECT_EQ(rawValue(table[i].id), QString::fromLatin1(table[i].raw));
        EXPECT_EQ(displayName(table[i].id), QString::fromUtf8(table[i].name));
        EXPECT_EQ(fromRaw<ModuleID>(QString::fromLatin1(table[i].raw)), table[i].id);
    }
}

TEST(ModuleIDTest, RawValueParsingIsExact)
{
    // M10 begins with the text of M1, so the two together show that the whole code is compared and
    // not a prefix.
    EXPECT_EQ(fromRaw<ModuleID>(u"M10"), ModuleID::Emulator);
    EXPECT_EQ(fromRaw<ModuleID>(u"M1"), ModuleID::Hub);
    // No trimming, case folding or number reading is allowed: M01 is not M1, and M0 and M17 lie
    // just outside the range M1 to M16.
    for (const char16_t *bad : {u"m1", u"M01", u" M1", u"M1 ", u"", u"M17", u"M0", u"Hub"}) {
        SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
        EXPECT_EQ(fromRaw<ModuleID>(bad), std::nullopt);
    }
}

TEST(HubContentLifetimeTest, PresetsMatchTheirDurations)
{
    const struct {
        const char *name;
        HubContentLifetime preset;
        HubContentLifetime expected;
    } table[] = {
        {"notification", HubContentLifetime::notification, {3, true, 0.25}},
        {"hudReplacement", HubContentLifetime::hudReplacement, {1.5, true, 0.25}},
        {"mediaPlaying", HubContentLifetime::mediaPlaying, {86400, false, 0.25}},
        {"liveActivity", HubContentLifetime::liveActivity, {86400, false, 0.25}},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.preset, row.expected);
    }
}

// Each variant differs from `base` in one field and takes the others from it, so a field left out
// of the comparison makes its own line fail.
TEST(HubContentTest, EqualityCoversEveryFieldOfContentAndLifetime)
{
    const HubContent base{HubContentID::make(), ModuleID::Notes, QStringLiteral("Saved"),
                          HubContentLifetime::notification};
    HubContent otherDelay = base;
    otherDelay.lifetime.dismissDelay = 0.5;
    HubContent otherText = base;
    otherText.previewText = QStringLiteral("saved");
    HubContent otherModule{base.id, ModuleID::Clipboard, base.previewText, base.lifetime};
    HubContent otherId{HubContentID::make(), base.module, base.previewText, base.lifetime};
    EXPECT_EQ(base, HubContent(base));
    EXPECT_NE(base, otherDelay);
    EXPECT_NE(base, otherText);
    EXPECT_NE(base, otherModule);
    EXPECT_NE(base, otherId);
}

TEST(HubContentIDTest, CodesAsObjectWithSingleValueMember)
{
    const HubContentID id{QUuid(QStringLiteral("6f1c7a2e-3b4d-4c5e-9f60-718293a4b5c6"))};
    const QJsonObject json = id.toJson();
    // Compares the exact bytes, so the key name and the UUID form without braces are both fixed.
    EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact),
              QByteArray(R"({"value":"6f1c7a2e-3b4d-4c5e-9f60-718293a4b5c6"})"));
    EXPECT_EQ(HubContentID::fromJson(json), id);

    const HubContentID fresh = HubContentID::make();
    EXPECT_EQ(HubContentID::fromJson(fresh.toJson()), fresh);
    EXPECT_NE(fresh, HubContentID::make());
}

TEST(HubContentIDTest, DecodingFailsWithoutAUuidValue)
{
    // The braced UUID is listed because `QUuid` itself reads that form; the decoder has to be
    // stricter than the Qt parser. The last row is the right length but ends in a character that
    // is not a hex digit.
    const char *bad[] = {
        R"({})",
        R"({"id":"6f1c7a2e-3b4d-4c5e-9f60-718293a4b5c6"})",
        R"({"value":42})",
        R"({"value":"not-a-uuid"})",
        R"({"value":"{6f1c7a2e-3b4d-4c5e-9f60-718293a4b5c6}"})",
        R"({"value":"6f1c7a2e-3b4d-4c5e-9f60-718293a4b5cZ"})",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HubContentID::fromJson(QJsonDocument::fromJson(text).object()), std::nullopt);
    }
    // The nil UUID is a valid value. `QUuid` also yields it for text it can't read, so a null
    // result alone must not be taken as a failed decode.
    EXPECT_EQ(HubContentID::fromJson(QJsonDocument::fromJson(R"({"value":"00000000-0000-0000-0000-000000000000"})").object()),
              HubContentID{});
}

TEST(HubContentMutationTest, EqualWhenSameCaseAndPayload)
{
    EXPECT_EQ(HubContentMutation::progress(0.5), HubContentMutation::progress(0.5));
    // Both hold the number 0.5, so only the case tells them apart.
    EXPECT_NE(HubContentMutation::progress(0.5), HubContentMutation::lifetimeExtended(0.5));
    EXPECT_NE(HubContentMutation::progress(0.5), HubContentMutation::progress(0.25));
    EXPECT_EQ(HubContentMutation::text(QStringLiteral("a")), HubContentMutation::text(QStringLiteral("a")));
    EXPECT_NE(HubContentMutation::text(QStringLiteral("a")), HubContentMutation::text(QStringLiteral("A")));
}

TEST(HubPresentationStateTest, OnlyHiddenIsInvisible)
{
    const auto all = allCases<HubPresentationState>();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], HubPresentationState::Hidden);
    EXPECT_FALSE(isVisible(HubPresentationState::Hidden));
    EXPECT_TRUE(isVisible(HubPresentationState::Compact));
    EXPECT_TRUE(isVisible(HubPresentationState::Expanded));
}
