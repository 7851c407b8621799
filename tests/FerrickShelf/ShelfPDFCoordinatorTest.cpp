/*
 * Drives PDF jobs from a shelf item to their results: which actions are offered, how a job is
 * started, and how its outcome reaches the shelf, the flashes and the alerts. The fixture replaces
 * the PDF work with a recorded fake and holds background tasks in a queue, so a test can look at
 * the busy state before finishJobs() runs the work and then the main queue. One fixture test uses
 * the real tools instead. The teardown tests use the coordinator's own background execution to
 * check what happens when it is destroyed during a job.
 */
#include "FerrickShelf/ShelfController.h"
#include "FerrickShelf/ShelfPDFCoordinator.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace ferrick::shelf;

namespace {

using Action = ShelfPDFAction;

// MARK: Policy

struct PolicyRow {
    const char *name;
    /// The shelf, newest first: file names, or "text:" for a text item.
    std::vector<const char *> shelf;
    std::vector<Action> offered;
};

class ShelfPDFActionPolicyTest : public testing::TestWithParam<PolicyRow>
{
};

TEST_P(ShelfPDFActionPolicyTest, TheFirstItemOffers)
{
    std::vector<ShelfItem> shelf;
    for (const char *entry : GetParam().shelf) {
        const QString text = QString::fromUtf8(entry);
        // Each entry starts as a file under /docs, which need not exist because the policy goes by
        // item kind and file name. Entries with the "text:" prefix then have their kind replaced.
        ShelfItem item{QUuid::createUuid(), ShelfFile{QStringLiteral("/docs/") + text}, 0, std::nullopt};
        if (text.startsWith(QLatin1String("text:")))
            item.kind = ShelfText{text};
        shelf.push_back(item);
    }
    // The clicked item is always the first one. The whole shelf is passed as well, because Merge
    // and CombineImages depend on what else it holds.
    EXPECT_EQ(ShelfPDFActionPolicy::actions(shelf.front(), shelf), GetParam().offered);
}

// A PDF gets Merge only when the shelf holds another PDF, and an image gets CombineImages only
// with another image. The TextItem row has two PDFs behind it and still gets nothing, so the
// clicked item's own kind comes first. Upper-case extensions count too.
INSTANTIATE_TEST_SUITE_P(
    Shelves, ShelfPDFActionPolicyTest,
    testing::Values(
        PolicyRow{"TextItem", {"text:a.pdf", "b.pdf", "c.pdf"}, {}},
        PolicyRow{"LonePDF", {"A.pdf", "x.png"}, {Action::Rotate, Action::Compress, Action::Split}},
        PolicyRow{"TwoPDFs", {"A.PDF", "notes.txt", "B.pdf"},
                  {Action::Rotate, Action::Compress, Action::Split, Action::Merge}},
        PolicyRow{"LoneImage", {"x.png", "A.pdf"}, {}},
        PolicyRow{"TwoImages", {"x.png", "y.JPEG"}, {Action::CombineImages}},
        PolicyRow{"OtherFile", {"notes.txt", "A.pdf", "B.pdf"}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// MARK: Coordinator

class ShelfPDFCoordinatorTest : public testing::Test
{
protected:
    // Member order matters here: the store, clock and main queue must exist before the objects
    // built on them. The coordinator is declared last, so it is destroyed first, while everything
    // its callbacks capture is still alive.
    ferrick::platform::MemoryDefaultsStore defaults;
    // The second argument is the shelf's capacity; the split test below fills it to 50.
    ShelfController controller{[] { return 0.0; }, 50, 26214400, defaults};
    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue mainQueue{clock};
    QTemporaryDir dir;
    QStringList flashes, alerts;
    std::vector<ShelfPDFJob> jobs;
    /// What the fake work answers; none: it fails with "broken".
    std::function<ShelfPDFResult(const ShelfPDFJob &)> answer = [](const ShelfPDFJob &job) {
        return ShelfPDFResult{{job.destination}, std::nullopt};
    };
    /// Background tasks not run yet.
    std::vector<std::function<void()>> pending;
    // The work function records the job and asks `answer` when the task runs, so a test can swap
    // `answer` between jobs. The last argument only queues the task. That leaves the coordinator
    // busy until finishJobs() is called.
    ShelfPDFCoordinator coordinator{
        controller,
        mainQueue,
        {[this](const QString &text) { flashes.append(text); },
         [this](const QString &title, const QString &message) { alerts.append(title + QStringLiteral(" | ") + message); }},
        [this](const ShelfPDFJob &job, std::stop_token) {
            jobs.push_back(job);
            return answer(job);
        },
        [this](std::function<void()> task) { pending.push_back(std::move(task)); }};

    QString touch(const QString &name)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        return file.fileName();
    }
    // New items go to the front of the shelf, so front() is the one just added.
    ShelfItem addFile(const QString &name)
    {
        controller.add(ShelfFile{touch(name)});
        return controller.items().front();
    }
    /// Runs the background work and then the main-thread report.
    void finishJobs()
    {
        while (!pending.empty()) {
            // The task is moved out and erased before it runs, so it could queue another one
            // without disturbing the vector element in use. The loop would then pick that one up
            // too.
            auto task = std::move(pending.front());
            pending.erase(pending.begin());
            task();
        }
        // The outcome is only applied here. Until the main queue runs, the shelf is unchanged and
        // the coordinator still counts as running.
        mainQueue.runPending();
    }
};

TEST_F(ShelfPDFCoordinatorTest, OneJobAtATimeAndIdleAgainAfterIt)
{
    const ShelfItem report = addFile(QStringLiteral("Report.pdf"));
    int changes = 0;
    auto subscription = coordinator.observe([&] { ++changes; });
    bool finished = false;
    coordinator.perform(Action::Rotate, report, [&] { finished = true; });
    EXPECT_TRUE(coordinator.isBusy(report.id));
    // The first job is still queued, so this second request is turned away with a flash; only one
    // entry ends up in `jobs`.
    coordinator.perform(Action::Compress, report);
    EXPECT_EQ(flashes, QStringList{ShelfPDFCoordinator::busyText});
    finishJobs();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(coordinator.isRunning());
    // Two notifications fit one change to busy and one back to idle.
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], (ShelfPDFJob{Action::Rotate, {report.filePath().value()}, dir.filePath(QStringLiteral("Report rotated.pdf"))}));
    EXPECT_EQ(flashes.last(), QStringLiteral("\u2713 Rotated"));
    // The fake work only names its destination and never creates the file, so this checks the
    // handover to the shelf and not the output itself.
    EXPECT_EQ(controller.items().front().filePath(), dir.filePath(QStringLiteral("Report rotated.pdf")));
}

TEST_F(ShelfPDFCoordinatorTest, AnActionTheShelfDoesNotOfferDoesNothing)
{
    const ShelfItem report = addFile(QStringLiteral("Report.pdf"));
    // A lone PDF is not offered Merge, so the request is dropped without a job, a flash or an
    // alert.
    coordinator.perform(Action::Merge, report);
    EXPECT_FALSE(coordinator.isRunning());
    EXPECT_TRUE(pending.empty());
    EXPECT_TRUE(flashes.isEmpty() && alerts.isEmpty());
}

TEST_F(ShelfPDFCoordinatorTest, RealRotationsNameTheirOutputsBesideTheSource)
{
    // The empty work argument selects the real PDF tools. The task runner calls the task at once
    // on this thread, so the output is on disk when perform() returns and only the report waits
    // for the main queue.
    ShelfPDFCoordinator real{controller, mainQueue,
                             {[this](const QString &text) { flashes.append(text); },
                              [this](const QString &title, const QString &message) {
                                  alerts.append(title + QStringLiteral(" | ") + message);
                              }},
                             {},
                             [](std::function<void()> task) { task(); }};
    // A one-page PDF with some text on it.
    QFile pdf(dir.filePath(QStringLiteral("Report.pdf")));
    pdf.open(QIODevice::WriteOnly);
    // The page needs some drawn text, because the tools refuse a PDF whose pages have no content.
    // The file has no cross-reference table; qpdf finds the objects by scanning.
    pdf.write("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
              "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R>>endobj\n"
              "4 0 obj<</Length 15>>stream\nBT (hi) Tj ET\n\nendstream endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
    pdf.close();
    controller.add(ShelfFile{pdf.fileName()});
    const ShelfItem report = controller.items().front();
    real.perform(Action::Rotate, report);
    mainQueue.runPending();
    // The first output is on disk by now, so the same source gets the next free name, "Report
    // rotated 2.pdf". The main queue had to run in between, or the coordinator would still be
    // busy.
    real.perform(Action::Rotate, report);
    mainQueue.runPending();
    EXPECT_EQ(alerts, QStringList());
    ASSERT_EQ(controller.count(), 3);
    EXPECT_EQ(controller.items()[0].filePath(), dir.filePath(QStringLiteral("Report rotated 2.pdf")));
    EXPECT_EQ(controller.items()[1].filePath(), dir.filePath(QStringLiteral("Report rotated.pdf")));
}

TEST_F(ShelfPDFCoordinatorTest, MergeTakesTheShelfsPDFsNewestFirstAndNamesTheClickedOne)
{
    const ShelfItem a = addFile(QStringLiteral("A.pdf"));
    addFile(QStringLiteral("photo.png"));
    const ShelfItem b = addFile(QStringLiteral("B.pdf"));
    // A is clicked but B is newer. The sources are therefore B then A, the photo is passed over,
    // and only the output name comes from A.
    coordinator.perform(Action::Merge, a);
    finishJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].sources, (QStringList{b.filePath().value(), a.filePath().value()}));
    EXPECT_EQ(jobs[0].destination, dir.filePath(QStringLiteral("A merged.pdf")));
    EXPECT_EQ(flashes.last(), QStringLiteral("\u2713 Merged 2 PDFs"));
}

TEST_F(ShelfPDFCoordinatorTest, AMissingSourceStopsTheJobNamingThatFile)
{
    const ShelfItem a = addFile(QStringLiteral("A.pdf"));
    const ShelfItem b = addFile(QStringLiteral("B.pdf"));
    // The clicked file B is still there. The check covers every source before any work is queued,
    // and the alert names A, the one that is gone.
    QFile::remove(a.filePath().value());
    coordinator.perform(Action::Merge, b);
    EXPECT_TRUE(pending.empty());
    EXPECT_FALSE(coordinator.isRunning());
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Could not merge A.pdf | The file has been moved or deleted.")});
}

TEST_F(ShelfPDFCoordinatorTest, CompressionOutcomesAreFlashed)
{
    const ShelfItem report = addFile(QStringLiteral("Report.pdf"));
    // No files come with this outcome, so nothing is added and the shelf stays at one item.
    answer = [](const ShelfPDFJob &) { return ShelfPDFResult{{}, ShelfPDFCompressOutcome(ShelfPDFAlreadySmall{})}; };
    coordinator.perform(Action::Compress, report);
    finishJobs();
    EXPECT_EQ(flashes.last(), QStringLiteral("Already small \u2014 nothing saved"));
    EXPECT_EQ(controller.count(), 1);

    answer = [](const ShelfPDFJob &job) {
        // The flash formats both sizes separately: 1200 becomes "1 KB" and 900 stays "900 bytes".
        return ShelfPDFResult{{job.destination}, ShelfPDFCompressOutcome(ShelfPDFWritten{1200, 900})};
    };
    coordinator.perform(Action::Compress, report);
    finishJobs();
    EXPECT_EQ(flashes.last(), QStringLiteral("\u2713 Compressed 1 KB \u2192 900 bytes"));
    EXPECT_EQ(controller.items().front().filePath(), dir.filePath(QStringLiteral("Report compressed.pdf")));
}

TEST_F(ShelfPDFCoordinatorTest, PagesThatDoNotFitStayOnDiskAndAreNamed)
{
    // With the report added the shelf holds 46 of 50 items, so four of the ten pages fit. Each
    // goes to the front, which leaves page 4 first, and the alert counts the other six.
    for (int i = 0; i < 45; ++i)
        controller.add(ShelfText{QString::number(i)});
    const ShelfItem report = addFile(QStringLiteral("Report.pdf"));
    answer = [](const ShelfPDFJob &job) {
        ShelfPDFResult result;
        for (int i = 1; i <= 10; ++i)
            result.files.append(job.destination + QStringLiteral("/Report - ") + QString::number(i) + QStringLiteral(".pdf"));
        return result;
    };
    coordinator.perform(Action::Split, report);
    finishJobs();
    EXPECT_EQ(controller.count(), 50);
    EXPECT_EQ(controller.items().front().filePath(), dir.filePath(QStringLiteral("Report pages/Report - 4.pdf")));
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Pages not added to the shelf | 6 pages were not added to the shelf. "
                                                 "All pages are saved in:\n")
                                  + dir.filePath(QStringLiteral("Report pages"))});
}

TEST_F(ShelfPDFCoordinatorTest, AFailedJobAlertsWithItsSentenceAndLeavesTheRowFree)
{
    const ShelfItem first = addFile(QStringLiteral("one.png"));
    const ShelfItem second = addFile(QStringLiteral("two.png"));
    // An error thrown by the background work must come back as an alert. Its title names the
    // clicked item and its text is the error's own sentence.
    answer = [](const ShelfPDFJob &) -> ShelfPDFResult { throw ShelfPDFError(QStringLiteral("Could not read two.png as an image.")); };
    coordinator.perform(Action::CombineImages, second);
    finishJobs();
    EXPECT_EQ(jobs[0].sources, (QStringList{second.filePath().value(), first.filePath().value()}));
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Could not combine two.png | Could not read two.png as an image.")});
    EXPECT_FALSE(coordinator.isRunning());
    EXPECT_EQ(controller.count(), 2);
}

TEST(ShelfPDFFormattedSizeTest, BytesBelowAThousandThenDecimalUnits)
{
    EXPECT_EQ(ShelfPDFCoordinator::formattedSize(999), QStringLiteral("999 bytes"));
    // 1200 is 1.2 thousand and is shown without a decimal, while 2500000 keeps one: "2.5 MB".
    EXPECT_EQ(ShelfPDFCoordinator::formattedSize(1200), QStringLiteral("1 KB"));
    EXPECT_EQ(ShelfPDFCoordinator::formattedSize(2500000), QStringLiteral("2.5 MB"));
}

TEST(ShelfPDFCoordinatorTeardown, GoingAwayDoesNotWaitForAJobThatNeverEnds)
{
    ferrick::platform::MemoryDefaultsStore defaults;
    ShelfController controller{[] { return 0.0; }, 50, 26214400, defaults};
    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue mainQueue{clock};
    QTemporaryDir dir;
    // An empty file is enough: the source must exist for the job to start, but the fake work never
    // reads it.
    QFile(dir.filePath(QStringLiteral("A.pdf"))).open(QIODevice::WriteOnly);
    controller.add(ShelfFile{dir.filePath(QStringLiteral("A.pdf"))});

    // A job blocked for good, as in a read that never returns; it lets go only after the coordinator is gone.
    auto started = std::make_shared<std::promise<void>>();
    // The promises are shared and the job captures them by value, because it goes on running after
    // the coordinator that started it is gone.
    auto release = std::make_shared<std::promise<void>>();
    auto ended = std::make_shared<std::promise<void>>();
    // A shared future can be copied into the work function, which a plain std::future does not
    // allow.
    std::shared_future<void> released = release->get_future().share();
    std::future<void> hasEnded = ended->get_future();
    auto coordinator = std::make_unique<ShelfPDFCoordinator>(
        controller, mainQueue, ShelfPDFCoordinator::Callbacks{},
        [started, released, ended](const ShelfPDFJob &job, std::stop_token) {
            started->set_value();
            released.wait();
            ended->set_value();
            return ShelfPDFResult{{job.destination}, std::nullopt};
        });
    bool finished = false;
    coordinator->perform(ShelfPDFAction::Rotate, controller.items().front(), [&finished] { finished = true; });
    // Waiting here makes sure the job is really inside its work function before the coordinator is
    // destroyed.
    started->get_future().wait();
    // `release` is set only after this line, so a destructor that waited for the job would hang
    // here for good.
    coordinator.reset();

    // Once the job ends it reports nothing: the coordinator and its main queue may be gone.
    release->set_value();
    hasEnded.wait();
    mainQueue.runPending();
    EXPECT_FALSE(finished);
    EXPECT_EQ(controller.count(), 1);
}

TEST(ShelfPDFCoordinatorTeardown, GoingAwayStopsARunningJobWhichLeavesNothingBehind)
{
    ferrick::platform::MemoryDefaultsStore defaults;
    ShelfController controller{[] { return 0.0; }, 50, 26214400, defaults};
    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue mainQueue{clock};
    QTemporaryDir dir;
    // Thousands of pages, each written and flushed on its own: a split that runs a good while.
    constexpr int pageCount = 3000;
    // Object 3 is one content stream shared by all pages, and the page objects are numbered from
    // 10 up to 3009. The text is built by hand with no cross-reference table, so no offsets have
    // to be worked out.
    std::string pdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                      "3 0 obj<</Length 13>>stream\nBT (p) Tj ET\nendstream endobj\n2 0 obj<</Type/Pages/Count "
        + std::to_string(pageCount) + "/Kids[";
    for (int i = 0; i < pageCount; ++i)
        pdf += std::to_string(10 + i) + " 0 R ";
    pdf += "]>>endobj\n";
    for (int i = 0; i < pageCount; ++i)
        pdf += std::to_string(10 + i) + " 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 3 0 R>>endobj\n";
    pdf += "trailer<</Root 1 0 R>>\n%%EOF\n";
    const QString source = dir.filePath(QStringLiteral("Long.pdf"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf.data(), qint64(pdf.size()));
    file.close();
    controller.add(ShelfFile{source});

    // Hidden entries are included because the staging folder's name begins with a dot. The folder
    // is listed afresh on every call.
    const auto present = [&] {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    };
    const auto staging = [&] { return present().filter(QStringLiteral(".shelf-pdf-")); };
    // Waits for a state of the folder; a minute bounds it only so a fault fails instead of hanging.
    const auto waitFor = [](const std::function<bool()> &state) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!state() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return state();
    };

    // Neither work nor a task runner is passed, so a real split runs in the background.
    auto coordinator = std::make_unique<ShelfPDFCoordinator>(controller, mainQueue, ShelfPDFCoordinator::Callbacks{});
    bool finished = false;
    coordinator->perform(ShelfPDFAction::Split, controller.items().front(), [&finished] { finished = true; });
    // Once the staging folder shows up, the split is under way, and destroying the coordinator
    // interrupts it in the middle.
    ASSERT_TRUE(waitFor([&] { return !staging().isEmpty(); }));
    coordinator.reset();

    // The job ends at its next page and takes its staging folder with it: no pages appear.
    EXPECT_TRUE(waitFor([&] { return staging().isEmpty(); }));
    // A split that had run to its end would have left its folder of pages here, so this also tells
    // a stopped job from a finished one.
    EXPECT_EQ(present(), QStringList{QStringLiteral("Long.pdf")});
    mainQueue.runPending();
    EXPECT_FALSE(finished);
    EXPECT_EQ(controller.count(), 1);
}

} // namespace
