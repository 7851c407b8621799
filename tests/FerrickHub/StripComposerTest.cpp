/*
 * Checks which cells the strip shows and how the choices behind it are stored and shared. The
 * composer is a pure function of mode, pinned set, running set and an availability test, so it is
 * covered by a table of cases. The settings tests work on an in-memory store: they write raw
 * values to see how loading treats bad ones, then change settings and read back what was stored.
 * The last test wires two hosts to one form setting and follows a change from one to the other.
 */
#include "FerrickHub/BubbleFormSettings.h"
#include "FerrickHub/BubbleStripSettings.h"
#include "FerrickHub/SideNotchHosting.h"
#include "FerrickHub/StripComposer.h"

#include "Platform/fake/MemoryDefaultsStore.h"

#include <QVariantList>

#include <gtest/gtest.h>

using namespace ferrick;
using namespace ferrick::hub;

namespace {

using M = StripModule;

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct ComposeCase {
    const char *name;
    StripMode mode;
    std::vector<M> pinned;
    std::set<M> running;
    std::set<M> unavailable;
    std::vector<StripCell> expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const ComposeCase &c, std::ostream *out) { *out << c.name; }

class StripComposerTest : public ::testing::TestWithParam<ComposeCase>
{
};

TEST_P(StripComposerTest, ChoosesTheCells)
{
    const ComposeCase &c = GetParam();
    std::vector<M> asked;
    // A module counts as available unless the row lists it, so an empty set means that nothing is
    // missing.
    const auto available = [&](M m) {
        asked.push_back(m);
        return c.unavailable.count(m) == 0;
    };
    EXPECT_EQ(StripComposer::cells(c.mode, c.pinned, c.running, available), c.expected);
}

const std::set<M> everything{M::Dictation, M::Focus, M::Media, M::Clipboard, M::System};

// The flag in an expected cell tells whether it is shown as running. Pinned System and Focus come
// out as Focus, System, because the order is fixed and not the user's. Clipboard never counts as
// running: beside running Media it is left out, and pinned it keeps false. With nothing running,
// the quick actions step in, but they too must be available, so the strip can end up empty.
INSTANTIATE_TEST_SUITE_P(
    Rows, StripComposerTest,
    ::testing::Values(
        ComposeCase{"PinnedInCanonicalOrder", StripMode::AlwaysThese, {M::System, M::Focus}, {}, {},
                    {{M::Focus, false}, {M::System, false}}},
        ComposeCase{"ActiveMediaOnly", StripMode::ActiveNow, {}, {M::Media, M::Clipboard}, {}, {{M::Media, true}}},
        ComposeCase{"NothingRunningGivesQuickActions", StripMode::ActiveNow, {}, {}, {},
                    {{M::Dictation, false}, {M::Focus, false}, {M::Clipboard, false}}},
        ComposeCase{"QuickActionsSkipTheUnavailable", StripMode::ActiveNow, {}, {}, {M::Dictation},
                    {{M::Focus, false}, {M::Clipboard, false}}},
        ComposeCase{"PinnedClipboardNeverRuns", StripMode::AlwaysThese, {M::Clipboard}, {M::Clipboard}, {},
                    {{M::Clipboard, false}}},
        ComposeCase{"NothingAvailableActive", StripMode::ActiveNow, {}, everything, everything, {}},
        ComposeCase{"NothingAvailablePinned", StripMode::AlwaysThese, {M::Focus}, {}, everything, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BubbleStripSettingsTest, LoadsSanitisedAndFallsBackOnTheWrongType)
{
    platform::MemoryDefaultsStore defaults;
    // The unknown "radio" and the second "media" are dropped and the rest is sorted, giving Focus,
    // Media.
    defaults.setValue(BubbleStripSettings::pinnedKey,
                      QVariantList{QStringLiteral("media"), QStringLiteral("radio"), QStringLiteral("focus"),
                                   QStringLiteral("media")});
    // Matching is case-sensitive: the stored word is "pinned", so this one is not recognised and
    // the mode falls back to ActiveNow.
    defaults.setValue(BubbleStripSettings::modeKey, QStringLiteral("Pinned"));
    BubbleStripSettings settings(defaults);
    EXPECT_EQ(settings.pinned(), (std::vector<M>{M::Focus, M::Media}));
    EXPECT_EQ(settings.mode(), StripMode::ActiveNow);

    defaults.setValue(BubbleStripSettings::pinnedKey, QStringLiteral("focus"));
    EXPECT_EQ(BubbleStripSettings(defaults).pinned(), BubbleStripSettings::defaultPinned);
    // An empty list is a valid choice and stays empty, whereas a value of the wrong type, as
    // above, brings back the defaults.
    defaults.setValue(BubbleStripSettings::pinnedKey, QVariantList{});
    EXPECT_TRUE(BubbleStripSettings(defaults).pinned().empty());
}

TEST(BubbleStripSettingsTest, TogglesStoreTheCanonicalOrderAndSameListsWriteNothing)
{
    platform::MemoryDefaultsStore defaults;
    BubbleStripSettings settings(defaults);
    int changes = 0;
    settings.onChanged = [&] { ++changes; };
    // Nothing is stored yet, so this starts from the defaults. Taking System out of them leaves
    // focus and media.
    settings.toggle(M::System);
    EXPECT_EQ(defaults.stringArrayValue(BubbleStripSettings::pinnedKey),
              (QStringList{QStringLiteral("focus"), QStringLiteral("media")}));
    settings.toggle(M::Dictation);
    EXPECT_EQ(defaults.stringArrayValue(BubbleStripSettings::pinnedKey),
              (QStringList{QStringLiteral("dictation"), QStringLiteral("focus"), QStringLiteral("media")}));
    EXPECT_EQ(changes, 2);
    // The same three modules in another order become the same sorted list, and ActiveNow is
    // already the mode, so neither call reports a change and the count stays at 2.
    settings.setPinned({M::Media, M::Focus, M::Dictation});
    settings.setMode(StripMode::ActiveNow);
    EXPECT_EQ(changes, 2);
    settings.setMode(StripMode::AlwaysThese);
    EXPECT_EQ(defaults.stringValue(BubbleStripSettings::modeKey), QStringLiteral("pinned"));
}

TEST(BubbleFormSettingsTest, OnlyExactlyButtonLoadsTheButtonAndTheNotchStoresEdge)
{
    platform::MemoryDefaultsStore defaults;
    // The capital letter keeps this from matching "button", so the form falls back to EdgeNotch.
    defaults.setValue(BubbleFormSettings::key, QStringLiteral("Button"));
    EXPECT_EQ(BubbleFormSettings(defaults).form(), BubbleForm::EdgeNotch);
    defaults.setValue(BubbleFormSettings::key, QStringLiteral("button"));
    auto settings = std::make_shared<BubbleFormSettings>(defaults);
    EXPECT_EQ(settings->form(), BubbleForm::Button);

    // A form chosen on one surface is stored and reaches every surface.
    struct Host : SideNotchHosting {
        BubbleForm held = BubbleForm::Button;
        BubbleForm form() const override { return held; }
        void setForm(BubbleForm f) override { held = f; }
    } one, two;
    SideNotchWiring::wire(one, settings, nullptr, StripSource::idle(), {});
    SideNotchWiring::wire(two, settings, nullptr, StripSource::idle(), {});
    // Wiring alone ties each host to the setting; this step passes a change on to the hosts that
    // the function returns. Nothing is called on two directly, so its new form below can only have
    // come this way.
    SideNotchWiring::keepInSync(settings, [&] { return std::vector<SideNotchHosting *>{&one, &two}; });
    one.onFormChange(BubbleForm::EdgeNotch);
    EXPECT_EQ(defaults.stringValue(BubbleFormSettings::key), QStringLiteral("edge"));
    EXPECT_EQ(two.held, BubbleForm::EdgeNotch);
    // The stored word is not a raw value of the enum, so fromRaw yields nothing for it. The stored
    // form has to be read through BubbleFormSettings.
    EXPECT_FALSE(core::fromRaw<BubbleForm>(u"edge"));
}

} // namespace
