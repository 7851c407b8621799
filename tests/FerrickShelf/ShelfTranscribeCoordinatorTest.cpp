/*
 * Runs the coordinator against a real controller and callbacks that only record what they receive.
 * A started run is stored with its completion, and the test ends it by calling that completion by
 * hand. Success then shows up on the shelf, the clipboard and the flashes, failure in the alerts.
 * A last test, without the fixture, covers the rule that decides whether transcription is offered.
 */
#include "FerrickShelf/ShelfController.h"
#include "FerrickShelf/ShelfTranscribeCoordinator.h"

#include "Platform/fake/MemoryDefaultsStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::shelf;

namespace {

// Members are built in declaration order and destroyed in reverse, so defaults must stay above
// controller, and the coordinator last, since it uses the controller and its callbacks use the
// other members.
class ShelfTranscribeCoordinatorTest : public testing::Test
{
protected:
    ferrick::platform::MemoryDefaultsStore defaults;
    // The clock returns 0.0 on each call, so no time passes for the controller during a test.
    ShelfController controller{[] { return 0.0; }, 50, 26214400, defaults};
    QTemporaryDir dir;
    bool available = true;
    bool busyElsewhere = false;
    // Finished runs are not removed, so the size counts runs started, not runs still open.
    std::vector<std::pair<QString, std::function<void(ShelfTranscribeCoordinator::Result)>>> runs;
    QStringList clipboard, flashes, alerts;
    // The callbacks are matched by position, and some share a signature: swapping clipboard with
    // flashes, or available with busyElsewhere, would still compile. They read the fixture's flags
    // when called, so a test can flip a flag midway.
    ShelfTranscribeCoordinator coordinator{
        controller,
        {[this] { return available; },
         [this](const QString &path, std::function<void(ShelfTranscribeCoordinator::Result)> done) {
             runs.push_back({path, std::move(done)});
         },
         [this](const QString &text) { clipboard.append(text); }, [this](const QString &text) { flashes.append(text); },
         [this](const QString &title, const QString &message) { alerts.append(title + QStringLiteral(" | ") + message); },
         [this] { return busyElsewhere; }}};

    // Creates an empty file on disk, because the coordinator reports a missing one as moved or
    // deleted. The newest item sits at the front of the shelf, so front() is the one just added;
    // it is returned as a copy that stays usable when the shelf changes.
    ShelfItem fileItem(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.close();
        controller.add(ShelfFile{path});
        return controller.items().front();
    }
};

TEST_F(ShelfTranscribeCoordinatorTest, ATranscriptLandsOnTheShelfAndTheClipboardOneFileAtATime)
{
    // The upper-case extension is deliberate: M4A must be accepted like m4a.
    const ShelfItem talk = fileItem(QStringLiteral("talk.M4A"));
    const ShelfItem other = fileItem(QStringLiteral("other.wav"));
    coordinator.transcribe(talk);
    // An ASSERT, because front() on an empty vector below would be undefined behaviour.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(coordinator.isBusy(talk.id));
    // A second request during a run is dropped, not queued: there is still one run, the busy text
    // is flashed, and only the first item counts as busy.
    coordinator.transcribe(other);
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(flashes, QStringList{ShelfTranscribeCoordinator::busyText});
    EXPECT_FALSE(coordinator.isBusy(other.id));

    // The completion does its work before it returns, so the results can be checked at once.
    runs.front().second(QStringLiteral("hello there"));
    EXPECT_FALSE(coordinator.isRunning());
    EXPECT_EQ(controller.items().front().kind, ShelfItemKind(ShelfText{QStringLiteral("hello there")}));
    EXPECT_EQ(clipboard, QStringList{QStringLiteral("hello there")});
    EXPECT_EQ(flashes.last(), ShelfTranscribeCoordinator::doneText);
}

// Three refusals: a file with an unsuitable extension, an item that is text, and a suitable file
// while transcription is unavailable. All are silent, unlike the busy case, which flashes.
TEST_F(ShelfTranscribeCoordinatorTest, NothingHappensForWhatCannotBeTranscribed)
{
    coordinator.transcribe(fileItem(QStringLiteral("notes.txt")));
    controller.add(ShelfText{QStringLiteral("text")});
    coordinator.transcribe(controller.items().front());
    available = false;
    coordinator.transcribe(fileItem(QStringLiteral("a.mp3")));
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(flashes.isEmpty());
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ShelfTranscribeCoordinatorTest, FailuresAreToldAndLeaveTheShelfAsItWas)
{
    const ShelfItem gone = fileItem(QStringLiteral("gone.mp3"));
    // The item keeps its path after the file is gone, so transcribe has to notice the loss itself,
    // before a run starts.
    QFile::remove(*gone.filePath());
    coordinator.transcribe(gone);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Could not transcribe gone.mp3 | The file has been moved or deleted.")});
    EXPECT_FALSE(coordinator.isRunning());

    // Work running elsewhere blocks a start with the same flash as the coordinator's own run.
    busyElsewhere = true;
    const ShelfItem talk = fileItem(QStringLiteral("talk.ogg"));
    coordinator.transcribe(talk);
    EXPECT_EQ(flashes, QStringList{ShelfTranscribeCoordinator::busyText});
    busyElsewhere = false;

    // Counted after both files were added, so any change would come from the failed run.
    const int count = controller.count();
    coordinator.transcribe(talk);
    ASSERT_EQ(runs.size(), 1u);
    runs.front().second(ShelfTranscribeFailure{QStringLiteral("No speech was found.")});
    EXPECT_EQ(alerts.last(), QStringLiteral("Could not transcribe talk.ogg | No speech was found."));
    EXPECT_EQ(controller.count(), count);
    EXPECT_TRUE(clipboard.isEmpty());
    EXPECT_FALSE(coordinator.isRunning());
}

} // namespace

TEST(ShelfTranscribeAvailability, OfferedOnlyWithTheModuleOnAndAnEngine)
{
    struct Row {
        bool moduleOn;
        bool engine;
        bool offered;
        // With the module off this is 0 even when an engine exists, so the order of the two checks
        // matters, not just their combined answer.
        int engineAsks;
    };
    for (const Row row : {Row{true, true, true, 1}, Row{true, false, false, 1}, Row{false, true, false, 0},
                          Row{false, false, false, 0}}) {
        // Fresh for each row, so the count covers one call of available().
        int engineAsks = 0;
        const auto available = ShelfTranscribeCoordinator::availableWhen([&] { return row.moduleOn; },
                                                                         [&] {
                                                                             ++engineAsks;
                                                                             return row.engine;
                                                                         });
        EXPECT_EQ(available(), row.offered) << row.moduleOn << row.engine;
        EXPECT_EQ(engineAsks, row.engineAsks) << "the engine is asked only while the module is on";
    }
}
