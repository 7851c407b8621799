/*
 * Runs the assembled dictation runtime against a real history database in a temporary folder and
 * checks what happens to a recorded entry. The fixture points the data folder at that directory,
 * make builds the runtime with a flash hook that collects messages, and settle waits for the
 * writes before it delivers their answers. One test covers a successful write, the other a
 * database file that cannot be written.
 */
#include "FerrickApp/dictation/DictationRuntime.h"

#include "FerrickCore/AppDataDirectory.h"
#include "FerrickCore/HotkeyRouter.h"
#include "FerrickSTT/DictationEntry.h"
#include "FerrickSTT/DictationHistoryDatabase.h"
#include "FerrickSTT/DictationHistoryStore.h"
#include "FerrickSTT/DictationSettings.h"
#include "FerrickSTT/STTHotkeySettings.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/FakeHotkeyTransport.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/fake/ReadOnlyDatabaseFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace ferrick::app {
namespace {

/// The assembly over a history in a temporary data folder, without a recorder.
class DictationRuntimeHistoryTest : public testing::Test
{
protected:
    // Must run before make, so that the runtime finds the temporary folder in the defaults. The
    // folder setting is stored together with this process's ID as its owner.
    void SetUp() override
    {
        defaults.setValue(core::AppDataDirectory::defaultsKey, data.path());
        defaults.setValue(core::AppDataDirectory::defaultsOwnerPIDKey, qint64(::getpid()));
        settings.setKeepsHistory(true);
    }

    std::unique_ptr<DictationRuntime> make()
    {
        // No recording hooks are set; flash is the one shell hook these tests observe.
        DictationFeature::Hooks hooks;
        hooks.flash = [this](const QString &text, double) { flashes << text; };
        return std::make_unique<DictationRuntime>(DictationRuntime::Inputs{
            .mainQueue = queue,
            .defaults = defaults,
            .now = [this] { return clock.now(); },
            .router = router,
            .settings = settings,
            .hotkeySettings = hotkeys,
            .shellHooks = std::move(hooks),
        });
    }

    /// Lets the history's background writes end and runs their answers.
    qint64 settle(DictationRuntime &assembly)
    {
        // Counting comes first because it waits for the writes; running the queue before that
        // could miss an answer not yet posted.
        const qint64 rows = assembly.historyStore()->count();
        queue.runPending();
        return rows;
    }

    // Declared first, so the folder is removed after the other members are gone.
    QTemporaryDir data;
    platform::MemoryDefaultsStore defaults;
    platform::ManualClock clock{1'760'000'000};
    platform::ManualMainQueue queue{clock};
    core::HotkeyRouter router{std::make_unique<platform::FakeHotkeyTransport>(), nullptr, queue};
    stt::DictationSettings settings{defaults};
    stt::STTHotkeySettings hotkeys{defaults};
    QStringList flashes;
    platform::CaptureLogSink::Installed logs;
};

} // namespace

TEST_F(DictationRuntimeHistoryTest, AnEntryIsWrittenOffTheMainThread)
{
    auto assembly = make();
    assembly->recordInHistory(QStringLiteral("kept words"));
    EXPECT_EQ(settle(*assembly), 1);
    EXPECT_TRUE(flashes.isEmpty());
}

// Every way in (dictation, file, kept recording) writes through here: an entry
// that could not be kept is logged and told, never dropped in silence.
TEST_F(DictationRuntimeHistoryTest, AnEntryThatCannotBeKeptIsLoggedAndTold)
{
    // Creates the database file with one older entry, since a file must exist before it can be
    // made read-only. The temporary store is gone by the end of this statement, before the file
    // changes.
    stt::DictationHistoryStore(*stt::DictationHistoryDatabase::open(data.path()), 50)
        .record({QUuid::createUuid(), QStringLiteral("older"), clock.now() - 60});
    // Comes before make, so the runtime meets a file that is already read-only.
    ASSERT_TRUE(platform::testsupport::makeDatabaseReadOnly(data.filePath(stt::DictationHistoryDatabase::fileName())));
    auto assembly = make();
    assembly->recordInHistory(QStringLiteral("new words"));
    EXPECT_TRUE(flashes.isEmpty()) << "the answer comes through the main queue";
    // The one row is the older entry; a count of two would mean the new words were written after
    // all.
    EXPECT_EQ(settle(*assembly), 1);
    EXPECT_EQ(flashes, QStringList{QStringLiteral("Not kept in the history: the history file is read-only")});
    EXPECT_TRUE(logs->contains(platform::LogLevel::Error,
                               QStringLiteral("dictation history could not record an entry: the history file is "
                                              "read-only")));
}

} // namespace ferrick::app
