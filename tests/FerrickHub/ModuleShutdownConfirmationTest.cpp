/*
 * Checks that switching a module off waits for a confirmation while that module has work in
 * progress, and happens at once otherwise. A test sets the activity flags, sends a switch or a
 * preset to the shutdown object, then reads the question pending there and the set of switched-off
 * modules in the store. The activity can change between question and answer, so a confirm may lead
 * to a second question.
 */
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickHub/ModuleShutdownConfirmation.h"

#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::hub {
namespace {

const QString recordingLine = QStringLiteral("The recording in progress will be cancelled.");
const QString fileLine = QStringLiteral("The file transcription in progress will be cancelled.");

class ModuleShutdownConfirmationTest : public ::testing::Test
{
protected:
    platform::MemoryDefaultsStore defaults;
    ModuleAvailabilityStore store{defaults};
    ModuleActivity activity;
    // The lambda reads activity at each call, so flags changed after a question was opened are
    // seen by the next confirm. The store and the activity are declared above it and so outlive
    // it.
    ModuleShutdownConfirmation shutdown{store, [this] { return activity; }};
};

TEST_F(ModuleShutdownConfirmationTest, IdleModulesGoOffAtOnceSwitchingOnNeverAsks)
{
    // Dictation is busy, but Media is the module being switched off: the activity of another
    // module raises no question.
    activity.dictationRecording = true;
    shutdown.setEnabled(HubModule::Media, false);
    EXPECT_EQ(store.off(), HubModuleSet{HubModule::Media});
    EXPECT_FALSE(shutdown.pending());
    shutdown.setEnabled(HubModule::Media, true);
    EXPECT_TRUE(store.off().empty());
    EXPECT_FALSE(shutdown.pending());
}

TEST_F(ModuleShutdownConfirmationTest, BusyDictationAsksWithBothLinesThenTurnsOffOnConfirm)
{
    activity = {true, true, false};
    shutdown.setEnabled(HubModule::Dictation, false);
    ASSERT_TRUE(shutdown.pending());
    EXPECT_EQ(shutdown.pending()->consequences, (QStringList{recordingLine, fileLine}));
    EXPECT_TRUE(store.off().empty());
    shutdown.confirm();
    EXPECT_EQ(store.off(), HubModuleSet{HubModule::Dictation});
    EXPECT_FALSE(shutdown.pending());
}

TEST_F(ModuleShutdownConfirmationTest, ConfirmRecomputesTheLines)
{
    activity.dictationRecording = true;
    shutdown.setEnabled(HubModule::Dictation, false);
    // The question on screen listed one line and now two apply, so confirm replaces the question
    // instead of switching off.
    activity.fileTranscribing = true;
    shutdown.confirm();
    ASSERT_TRUE(shutdown.pending()) << "a new line needs a second confirmation";
    EXPECT_EQ(shutdown.pending()->consequences, (QStringList{recordingLine, fileLine}));
    EXPECT_TRUE(store.off().empty());

    // Fewer lines than were shown need no new consent, so this confirm goes through.
    activity = {};
    shutdown.confirm();
    EXPECT_EQ(store.off(), HubModuleSet{HubModule::Dictation}) << "activity ended: no second question";
}

TEST_F(ModuleShutdownConfirmationTest, AnyLaterSwitchOrPresetDropsTheQuestion)
{
    activity.focusTimerRunning = true;
    shutdown.setEnabled(HubModule::Focus, false);
    ASSERT_TRUE(shutdown.pending());
    shutdown.setEnabled(HubModule::Shelf, false);
    EXPECT_FALSE(shutdown.pending());
    EXPECT_EQ(store.off(), HubModuleSet{HubModule::Shelf});

    // The focus timer still runs, so this opens a question again for the preset to drop.
    shutdown.setEnabled(HubModule::Focus, false);
    shutdown.choosePreset(ModulePreset::writing());
    EXPECT_FALSE(shutdown.pending()) << "Writing keeps focus and dictation on, so nothing asks";
    EXPECT_EQ(store.off(), (HubModuleSet{HubModule::Media, HubModule::Audio, HubModule::Shelf, HubModule::Previews}));
}

TEST_F(ModuleShutdownConfirmationTest, APresetThatStopsABusyModuleAsks)
{
    const ModulePreset notesOnly{QStringLiteral("Notes only"), {}, {HubModule::Notes}};
    activity.dictationRecording = true;
    shutdown.choosePreset(notesOnly);
    ASSERT_TRUE(shutdown.pending());
    // The target holds the whole preset, which lets confirm apply it later.
    EXPECT_EQ(shutdown.pending()->target, ModuleShutdownConfirmation::Target{notesOnly});
    EXPECT_EQ(shutdown.pending()->consequences, QStringList{recordingLine});
    shutdown.confirm();
    EXPECT_EQ(store.off().size(), 8u);
}

} // namespace
} // namespace ferrick::hub
