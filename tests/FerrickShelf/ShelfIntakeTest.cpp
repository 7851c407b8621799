/*
 * These tests check the two ways pictures reach the shelf unasked: images copied to the clipboard
 * and screenshots saved to disk. The clipboard intake is handed bytes directly and leaves its
 * latest decision as a word the tests read. The screenshot intake is driven by a fake watcher,
 * with a clock and a file check supplied by the test, so its cut-off time can be worked out
 * exactly. The real watcher is then run over temporary folders with an event loop, and the rules
 * for screenshot names are checked in English and German.
 */
#include "FerrickShelf/CopiedImageShelfIntake.h"
#include "FerrickShelf/ScreenshotShelfIntake.h"
#include "FerrickShelf/ShelfController.h"

#include "Platform/fake/MemoryDefaultsStore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::shelf;

namespace {

// The picture is one flat colour, so two colours give different bytes and any pixel can be checked
// after a conversion.
QByteArray encoded(QColor colour, const char *format)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class CopiedImageShelfIntakeTest : public testing::Test
{
protected:
    ferrick::platform::MemoryDefaultsStore defaults;
    ShelfController controller{[] { return 0.0; }, 50, 26214400, defaults};
    CopiedImageShelfIntake intake{controller, QStringLiteral("ondrel")};

    void SetUp() override
    {
        // Both steps are needed: with the setting off or the intake not started, every image would
        // be refused.
        controller.setPutCopiedImages(true);
        intake.start();
    }
};

TEST_F(CopiedImageShelfIntakeTest, TakesEachNewImageOnceAndOnlyTheLastIsRemembered)
{
    const QByteArray a = encoded(Qt::red, "PNG");
    const QByteArray b = encoded(Qt::blue, "PNG");
    intake.receive(a, QStringLiteral("org.gimp"));
    intake.receive(a, std::nullopt);
    EXPECT_EQ(intake.lastDecision(), QStringLiteral("duplicate"));
    intake.receive(b, std::nullopt);
    // Only the latest image is remembered, so after b the first image counts as new again. Of the
    // four calls, a, b and a are accepted and the repeated a is not, which makes three.
    intake.receive(a, std::nullopt);
    EXPECT_EQ(intake.lastDecision(), QStringLiteral("added"));
    EXPECT_EQ(intake.acceptedCount(), 3);
    // PNG is kept byte for byte.
    EXPECT_EQ(controller.items().front().kind, ShelfItemKind(ShelfImage{a, QStringLiteral("png")}));
    EXPECT_EQ(controller.items().front().displayName(), QStringLiteral("Image.png"));
}

TEST_F(CopiedImageShelfIntakeTest, ConvertsOtherFormatsToPngButRemembersTheReceivedBytes)
{
    // BMP bytes serve here as a format that has to be converted.
    const QByteArray tiff = encoded(Qt::green, "BMP");
    intake.receive(tiff, std::nullopt);
    ASSERT_EQ(controller.count(), 1);
    const auto &image = std::get<ShelfImage>(controller.items().front().kind);
    EXPECT_TRUE(image.data.startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(image.data).pixelColor(1, 1), QColor(Qt::green));
    // The repeat is found by comparing the bytes as received. Comparing with the PNG on the shelf
    // would never match and would add the picture twice.
    intake.receive(tiff, std::nullopt);
    EXPECT_EQ(intake.lastDecision(), QStringLiteral("duplicate"));
}

TEST_F(CopiedImageShelfIntakeTest, RefusalsRecordTheirReasonInOrder)
{
    const QByteArray png = encoded(Qt::red, "PNG");
    intake.receive("not an image", std::nullopt);
    EXPECT_EQ(intake.lastDecision(), QStringLiteral("undecodable"));
    // The source equals the name the intake was built with, so the image counts as the app's own
    // copy.
    intake.receive(png, QStringLiteral("ondrel"));
    EXPECT_EQ(intake.lastDecision(), QStringLiteral("own-app"));
    controller.setPutCopiedImages(false);
    intake.receive(png, std::nullopt);
    EXPECT_EQ(intake.lastDecision(), QStringLiteral("toggle-off"));
    // The setting is still off at this point, yet the reason becomes "module-off", so whether the
    // intake runs is checked before the setting.
    intake.stop();
    intake.receive(png, std::nullopt);
    EXPECT_EQ(intake.lastDecision(), QStringLiteral("module-off"));
    EXPECT_EQ(controller.count(), 0);
}

TEST(CopiedImageShelfIntakeLimitTest, AnImageTheShelfRefusesLeavesTheRecordAsItWas)
{
    ferrick::platform::MemoryDefaultsStore defaults;
    // The inline limit is 10 bytes, less than any PNG needs, so the controller turns the image
    // down after the intake has decoded it.
    ShelfController controller{[] { return 0.0; }, 50, 10, defaults};
    controller.setPutCopiedImages(true);
    CopiedImageShelfIntake intake{controller, std::nullopt};
    intake.start();
    // Leaves a known decision behind. The refused image that follows must neither replace it nor
    // raise the accepted count.
    intake.receive("junk", std::nullopt);
    intake.receive(encoded(Qt::red, "PNG"), std::nullopt);
    EXPECT_EQ(intake.lastDecision(), QStringLiteral("undecodable"));
    EXPECT_EQ(intake.acceptedCount(), 0);
}

/// A watcher driven by the test.
class FakeScreenshotWatcher final : public ScreenshotWatching
{
public:
    // Shared between the test and the fake, because the intake takes ownership of the watcher and
    // the test still has to read the counts and send batches.
    struct State {
        int starts = 0;
        int stops = 0;
        std::function<void(const std::vector<ScreenshotCandidate> &)> onFound;
    };
    explicit FakeScreenshotWatcher(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    void start(std::function<void(const std::vector<ScreenshotCandidate> &)> onFound) override
    {
        ++m_state->starts;
        m_state->onFound = std::move(onFound);
    }
    void stop() override
    {
        ++m_state->stops;
        // Dropping the callback lets the found helper notice a batch sent while no watch is
        // running.
        m_state->onFound = nullptr;
    }

private:
    std::shared_ptr<State> m_state;
};

class ScreenshotShelfIntakeTest : public testing::Test
{
protected:
    ferrick::platform::MemoryDefaultsStore defaults;
    ShelfController controller{[] { return 0.0; }, 50, 26214400, defaults};
    std::shared_ptr<FakeScreenshotWatcher::State> watcher = std::make_shared<FakeScreenshotWatcher::State>();
    // Starts between two whole seconds, so a test can tell a cut-off of 43200 from one of 43200.7.
    double clock = 43200.7;
    // Stands in for the disk: a path outside this set counts as a file that is already gone.
    QSet<QString> existing{QStringLiteral("/s/a.png"), QStringLiteral("/s/b.png"), QStringLiteral("/s/c.png"),
                           QStringLiteral("/s/early.png")};
    ScreenshotShelfIntake intake{controller, std::make_unique<FakeScreenshotWatcher>(watcher), [this] { return clock; },
                                 [this](const QString &path) { return existing.contains(path); }};

    // Delivers a batch as the watcher would, at once and on the calling thread, so the shelf can
    // be read right after it.
    void found(std::vector<ScreenshotCandidate> batch)
    {
        ASSERT_TRUE(watcher->onFound);
        watcher->onFound(batch);
    }
    QStringList shelfPaths() const
    {
        QStringList paths;
        // Expects file items only, since the path is taken without checking that there is one.
        for (const ShelfItem &item : controller.items())
            paths.append(*item.filePath());
        return paths;
    }
};

TEST_F(ScreenshotShelfIntakeTest, WatchesOnlyWhileTheModuleRunsAndTheSettingIsOn)
{
    intake.start();
    EXPECT_EQ(watcher->starts, 0);
    controller.setHangsScreenshots(true);
    // The first start began no watch because the setting was off; calling start again after
    // switching it on does.
    intake.start();
    EXPECT_EQ(watcher->starts, 1);
    intake.stop();
    EXPECT_EQ(watcher->stops, 1);
    controller.setHangsScreenshots(false);
    intake.start();
    EXPECT_EQ(watcher->starts, 1);
}

TEST_F(ScreenshotShelfIntakeTest, AddsNewScreenshotsOldestFirstOnceEachFromTheWholeSecond)
{
    controller.setHangsScreenshots(true);
    intake.start();
    // The start at 43200.7 is cut down to 43200, so a.png at 43200.2 is in and early.png at
    // 43199.9 is out, while gone.png fails the file check. The rest are added as a, b, c by time,
    // which leaves c in front.
    found({{QStringLiteral("/s/c.png"), 43203}, {QStringLiteral("/s/a.png"), 43200.2},
           {QStringLiteral("/s/early.png"), 43199.9}, {QStringLiteral("/s/b.png"), 43201},
           {QStringLiteral("/s/gone.png"), 43202}});
    EXPECT_EQ(shelfPaths(), (QStringList{QStringLiteral("/s/c.png"), QStringLiteral("/s/b.png"), QStringLiteral("/s/a.png")}));
    // The same path with a later time is still not added again.
    found({{QStringLiteral("/s/a.png"), 43204}});
    EXPECT_EQ(controller.count(), 3);
}

TEST_F(ScreenshotShelfIntakeTest, TurningTheWatchOffAndOnMovesTheCutOff)
{
    controller.setHangsScreenshots(true);
    intake.start();
    intake.stop();
    // A new start takes a new cut-off, here 50000 from 50000.5: 49999 is too old, while 50000 lies
    // exactly on the line and is taken.
    clock = 50000.5;
    intake.start();
    found({{QStringLiteral("/s/a.png"), 49999}, {QStringLiteral("/s/b.png"), 50000}});
    EXPECT_EQ(shelfPaths(), QStringList{QStringLiteral("/s/b.png")});
}

/// Starts a watch over `pictures`, saves an empty file at each of `saved`
/// (relative to it) and returns the sorted paths the watch reported once
/// `expected` of them came in.
QStringList reportedAfterSaving(const QString &pictures, const ScreenshotNames &names, const QStringList &saved,
                                std::size_t expected)
{
    InotifyScreenshotWatcher watcher(pictures, names);
    std::vector<ScreenshotCandidate> seen;
    // The watch has to run before the files are saved, as the test expects reports of files that
    // appear from now on.
    watcher.start([&](const std::vector<ScreenshotCandidate> &batch) { seen.insert(seen.end(), batch.begin(), batch.end()); });
    // Each file is closed at the end of its round, so it is complete before the next one is made.
    for (const QString &name : saved) {
        QFile file(QDir(pictures).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    }
    // Reports arrive through the event loop, so it is run in steps of up to 100 ms until enough
    // have come or 30 seconds have passed. A missing report then shows up as a shorter list and
    // not as a hang.
    const QDeadlineTimer deadline(30000);
    while (seen.size() < expected && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QStringList paths;
    for (const ScreenshotCandidate &candidate : seen) {
        paths.append(candidate.path);
        // A creation time above a billion can only be seconds since 1970, not milliseconds since
        // some start or an unset zero.
        EXPECT_GT(candidate.createdAt, 1.0e9);
    }
    // Two folders are involved, so the order of the reports is not relied upon.
    paths.sort();
    // The callback writes to seen, which is destroyed before the watcher because it was declared
    // after it. Stopping here ends the watch while the list still exists.
    watcher.stop();
    return paths;
}

TEST(InotifyScreenshotWatcherTest, ReportsScreenshotsSavedInEitherFolder)
{
    const ScreenshotNames english;
    // Inside a screenshot folder any picture name counts, and the ending may be in capitals.
    // Elsewhere the name itself must look like a screenshot, and a text file does not count even
    // inside the folder.
    EXPECT_TRUE(english.isScreenshotName(true, QStringLiteral("2026-01-01.PNG")));
    EXPECT_FALSE(english.isScreenshotName(false, QStringLiteral("holiday.png")));
    EXPECT_TRUE(english.isScreenshotName(false, QStringLiteral("Screenshot from 1.jpeg")));
    EXPECT_FALSE(english.isScreenshotName(true, QStringLiteral("notes.txt")));

    QTemporaryDir pictures;
    ASSERT_TRUE(QDir(pictures.path()).mkdir(QStringLiteral("Screenshots")));
    // holiday.png is saved first but lies beside the folder under an ordinary name, so only two of
    // the three files are expected.
    EXPECT_EQ(reportedAfterSaving(pictures.path(), english,
                                  {QStringLiteral("holiday.png"), QStringLiteral("Screenshot 1.jpg"),
                                   QStringLiteral("Screenshots/shot.png")},
                                  2),
              (QStringList{pictures.filePath(QStringLiteral("Screenshot 1.jpg")),
                           pictures.filePath(QStringLiteral("Screenshots/shot.png"))}));
}

/// GNOME Shell's names in German, as its catalogue gives them.
QString german(const QString &english)
{
    if (english == QStringLiteral("Screenshots"))
        return QStringLiteral("Bildschirmfotos");
    if (english == QStringLiteral("Screenshot from %s"))
        return QStringLiteral("Bildschirmfoto vom %s");
    // An unknown text comes back unchanged, as gettext does when it has no translation.
    return english;
}

TEST(InotifyScreenshotWatcherTest, InAnotherLanguageTheDesktopsOwnNamesCountAndTheEnglishOnesStill)
{
    const ScreenshotNames names = ScreenshotNames::translated(german);
    // The English folder stays in the list and the translated one is added after it.
    EXPECT_EQ(names.folders, (QStringList{QStringLiteral("Screenshots"), QStringLiteral("Bildschirmfotos")}));
    struct Case {
        bool inFolder;
        const char *name;
        bool counts;
    };
    // The flag says whether the file lies in a screenshot folder. It is false in every row, so the
    // name alone has to decide.
    for (const Case &c : {
             Case{false, "Bildschirmfoto vom 2026-12-17 10-00-00.png", true},
             Case{false, "Bildschirmfoto vom 2026-12-17 10-00-00-2.png", true}, // a name already taken
             Case{false, "Screenshot from 2026-12-17 10-00-00.png", true},
             Case{false, "Bildschirmfoto vom .png", false}, // no time
             Case{false, "Urlaub 2026.png", false},
             Case{false, "Bildschirmfoto vom 2026-12-17.txt", false},
         })
        EXPECT_EQ(names.isScreenshotName(c.inFolder, QString::fromUtf8(c.name)), c.counts) << c.name;

    // A translation that would leave the pictures folder, or lose the time, is not taken.
    const ScreenshotNames odd = ScreenshotNames::translated([](const QString &english) {
        return english == QStringLiteral("Screenshots") ? QStringLiteral("../elsewhere") : QStringLiteral("Bild");
    });
    // "../elsewhere" leads out of the pictures folder and "Bild" has no %s for the time, so both
    // are dropped and only the English names remain.
    EXPECT_EQ(odd.folders, QStringList{QStringLiteral("Screenshots")});
    EXPECT_EQ(odd.files, QStringList{QStringLiteral("Screenshot from %s")});

    // The watch reports pictures saved in the translated folder and under the translated name.
    QTemporaryDir pictures;
    ASSERT_TRUE(QDir(pictures.path()).mkdir(QStringLiteral("Bildschirmfotos")));
    const QString beside = QStringLiteral("Bildschirmfoto vom 2026-12-17 10-00-00.png");
    // The two expected files each test one translated name: one lies beside the folder and counts
    // by its file name, the other counts by lying in Bildschirmfotos. Urlaub.png matches neither.
    EXPECT_EQ(reportedAfterSaving(pictures.path(), names,
                                  {QStringLiteral("Urlaub.png"), beside, QStringLiteral("Bildschirmfotos/shot.png")}, 2),
              (QStringList{pictures.filePath(beside), pictures.filePath(QStringLiteral("Bildschirmfotos/shot.png"))}));
}

} // namespace
