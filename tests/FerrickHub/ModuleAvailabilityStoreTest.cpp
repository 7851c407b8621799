/*
 * Checks how module switches are saved and limited, and how presets map onto them. What is saved
 * is the list of modules that are off, so a preset, which names the modules to keep on, is written
 * as its complement. Tests change the store or the in-memory defaults beneath it, then compare the
 * saved names, the off set or the revision, which rises with a write and stays put when a change
 * is refused.
 */
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickHub/ModulePreset.h"

#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::hub {
namespace {

using platform::MemoryDefaultsStore;

// The marker lets a test tell a key that was never written from a saved empty list.
QStringList stored(const MemoryDefaultsStore &defaults)
{
    return defaults.stringArrayValue(ModuleAvailabilityStore::key).value_or(QStringList{QStringLiteral("<absent>")});
}

// Turns the modules to keep on into the set to switch off, the form that write() takes.
HubModuleSet allBut(const HubModuleSet &kept)
{
    HubModuleSet result;
    for (HubModule m : allHubModules()) {
        if (kept.count(m) == 0)
            result.insert(m);
    }
    return result;
}

TEST(ModuleAvailabilityStoreTest, ReadsSkipsUnknownNamesAndRewritesSorted)
{
    MemoryDefaultsStore defaults;
    ModuleAvailabilityStore store(defaults);
    EXPECT_TRUE(store.off().empty());

    defaults.setValue(ModuleAvailabilityStore::key, QStringList{"media", "audio", "Kazoo"});
    EXPECT_EQ(store.off(), (HubModuleSet{HubModule::Media, HubModule::Audio}));
    // Focus was already on, so this changes no switch, yet it still writes: the unknown name is
    // dropped and the rest come out sorted.
    store.setEnabled(HubModule::Focus, true);
    EXPECT_EQ(stored(defaults), (QStringList{"audio", "media"}));

    // Written behind the store's back; the next off() must read the defaults again and not a
    // remembered set.
    defaults.setValue(ModuleAvailabilityStore::key, QStringLiteral("audio"));
    EXPECT_TRUE(store.off().empty()) << "a value that is not a list of strings reads as none off";
}

TEST(ModuleAvailabilityStoreTest, EveryWriteCountsNotifiesAndCallsOnChangeAfterStoring)
{
    MemoryDefaultsStore defaults;
    ModuleAvailabilityStore store(defaults);
    int observed = 0;
    HubModuleSet seenInOnChange;
    qint64 revisionInOnChange = -1;
    auto subscription = store.observe([&] { ++observed; });
    // Reading the store inside the callback proves the order: the new set and revision are already
    // in place when it runs.
    store.setOnChange([&] {
        seenInOnChange = store.off();
        revisionInOnChange = store.revision();
    });

    store.setEnabled(HubModule::Audio, false);
    EXPECT_EQ(seenInOnChange, HubModuleSet{HubModule::Audio});
    EXPECT_EQ(revisionInOnChange, 1);
    store.setEnabled(HubModule::Media, true); // already on: still a write
    EXPECT_EQ(store.revision(), 2);
    EXPECT_EQ(observed, 2);
}

TEST(ModuleAvailabilityStoreTest, AtLeastOnePresentModuleStaysOn)
{
    MemoryDefaultsStore defaults;
    ModuleAvailabilityStore store(defaults);
    // Leaves one of the nine modules on, so eight are off and the limit is reached.
    store.write(allBut({HubModule::Notes}));
    const qint64 revision = store.revision();
    EXPECT_FALSE(store.canSwitchOff(HubModule::Notes));
    store.setEnabled(HubModule::Notes, false);
    store.setEnabled(HubModule::Media, false); // already off, but eight are off: refused too
    EXPECT_EQ(store.revision(), revision);
    EXPECT_EQ(store.off().size(), 8u);
    // The limit blocks switching off, not on: this takes the off count from eight to seven.
    store.setEnabled(HubModule::Media, true);
    EXPECT_EQ(store.off().size(), 7u);

    // With only two modules in the program, the second of them cannot go off.
    MemoryDefaultsStore other;
    // The second argument names the modules that are present, and the limit counts those alone.
    ModuleAvailabilityStore small(other, {HubModule::Clipboard, HubModule::Keyboard});
    small.setEnabled(HubModule::Clipboard, false);
    EXPECT_FALSE(small.canSwitchOff(HubModule::Keyboard));
    small.setEnabled(HubModule::Keyboard, false);
    EXPECT_EQ(small.off(), HubModuleSet{HubModule::Clipboard});
}

TEST(ModuleAvailabilityStoreTest, PresetsWriteTheirComplementAndMatchExactly)
{
    MemoryDefaultsStore defaults;
    ModuleAvailabilityStore store(defaults);
    store.apply(ModulePreset::writing());
    EXPECT_EQ(stored(defaults), (QStringList{"audio", "media", "previews", "shelf"}));
    store.apply(ModulePreset::everything());
    // Everything on is saved as an empty list, not as a missing key.
    EXPECT_EQ(stored(defaults), QStringList{});

    EXPECT_EQ(ModulePreset::matching(allHubModules()), ModulePreset::everything());
    EXPECT_EQ(ModulePreset::matching(ModulePreset::writing().modules), ModulePreset::writing());
    // Notes belongs to both presets but equals neither, and a partial match does not count.
    EXPECT_EQ(ModulePreset::matching({HubModule::Notes}), std::nullopt);
    ASSERT_EQ(ModulePreset::allCases().size(), 2u);
    EXPECT_EQ(ModulePreset::allCases()[0].title, "Everything");
}

TEST(ModuleAvailabilityStoreTest, OnlyPresetsWhoseModulesAllExistAreOffered)
{
    EXPECT_EQ(ModulePreset::offered(allHubModules()).size(), 2u);
    // Everything also needs modules outside this set, so it drops out and Writing remains.
    const auto writingOnly = ModulePreset::offered(ModulePreset::writing().modules);
    ASSERT_EQ(writingOnly.size(), 1u);
    EXPECT_EQ(writingOnly[0].title, "Writing");
    EXPECT_TRUE(ModulePreset::offered({HubModule::Clipboard}).empty());
    EXPECT_TRUE(ModulePreset::offered({}).empty());
}

} // namespace
} // namespace ferrick::hub
