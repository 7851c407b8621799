/*
 * Checks a thumbnail store that keeps one PNG per window in a private folder, with the window id,
 * process id and a hash of the application in the file name. Saves, prunes and removals are
 * queued, so a test calls waitForWrites before it looks at the folder, while load answers
 * directly. The age of a file is judged by its modification time, which the store sets from its
 * own clock. Both that clock and the boot time are set by hand here, so that expiry can be tested
 * without waiting.
 */
#include "FerrickDock/DockThumbnailDiskStore.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QDirIterator>

#include <atomic>
#include <chrono>
#include <thread>
#include <sys/stat.h>
#include <utime.h>

namespace ferrick::dock {
namespace {

const QString app = QStringLiteral("org.example.Editor");
const QString vault = QStringLiteral("org.keepassxc.KeePassXC");

QImage picture(int w, int h, QColor colour = Qt::red)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

/// A store over a fresh folder with a hand-set clock and boot time.
class DiskStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    // The hooks capture the fixture, so a store must be gone before the fixture is. The predicate
    // marks vault as the one application whose pictures may not be written.
    std::unique_ptr<DockThumbnailDiskStore> make(int capacity = 64)
    {
        DockThumbnailDiskStore::Hooks hooks;
        hooks.now = [this] { return now.load(); };
        hooks.bootTime = [this] { return boot.load(); };
        return std::make_unique<DockThumbnailDiskStore>(
            folder(), capacity, DockThumbnailDiskStore::ttl, [](const QString &id) { return id == vault; }, hooks);
    }
    QString folder() const { return root.filePath(QStringLiteral("app.ferrick.Ondrel/window-thumbnails")); }
    QStringList files() const
    {
        // Hidden files are included so that leftover temporary files show up. Sorting by name
        // gives the order that the expected lists rely on.
        QStringList names = QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        return names;
    }
    QString nameOf(std::uint32_t id, int pid, const QString &bundle) const
    {
        return QStringLiteral("%1-%2-%3.png").arg(id).arg(pid).arg(DockThumbnailDiskStore::bundleHash(bundle));
    }
    // Creates a file the store did not write. Its content is no PNG, so it serves only tests that
    // depend on the name and the stamp.
    void touch(const QString &name, double stamp)
    {
        QFile file(QDir(folder()).filePath(name));
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        // The stamp is set after closing, since writing would set the modification time to the
        // present again.
        struct utimbuf times {time_t(stamp), time_t(stamp)};
        ASSERT_EQ(::utime(QFile::encodeName(file.fileName()).constData(), &times), 0);
    }

    QTemporaryDir root;
    // Atomic because the store may call the hooks from another thread. The starting values put the
    // boot well before the first stamp, so new files count as fresh.
    std::atomic<double> now{1'000'000};
    std::atomic<double> boot{500'000};
};

TEST_F(DiskStoreTest, SavedThumbnailReadsBackPrivatelyAndScaledToTheLimit)
{
    auto store = make();
    store->enqueueSave(picture(640, 400), 7, 100, app);
    store->waitForWrites();
    ASSERT_EQ(files(), QStringList{nameOf(7, 100, app)});
    EXPECT_EQ(nameOf(7, 100, app).size(), QStringLiteral("7-100-.png").size() + 32);
    const QFileInfo file(QDir(folder()).filePath(nameOf(7, 100, app)));
    struct stat mode {};
    ASSERT_EQ(::stat(QFile::encodeName(file.filePath()).constData(), &mode), 0);
    // Only the owner may read or write the file, and only the owner may enter the folder.
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
    struct stat dir {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &dir), 0);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    // The stamp comes from the hook's clock, not from the real time; the expiry rules depend on
    // this.
    EXPECT_EQ(file.lastModified().toSecsSinceEpoch(), 1'000'000);

    const std::optional<QImage> read = store->load(7, 100, app);
    ASSERT_TRUE(read);
    // The picture shrinks with its proportions kept: 640 becomes 440, and 400 × 440 / 640 gives
    // 275. One of 320 × 200 already fits and is not enlarged, as the last check shows.
    EXPECT_EQ(read->size(), QSize(440, 275));
    EXPECT_EQ(QColor(read->pixel(200, 100)), QColor(Qt::red));
    // Another owner or application of the same window id is another file.
    EXPECT_FALSE(store->load(7, 101, app));
    EXPECT_FALSE(store->load(7, 100, QStringLiteral("org.other")));
    EXPECT_EQ(DockThumbnailDiskStore::fitted(picture(320, 200)).size(), QSize(320, 200));
}

// A file's age in seconds and its position relative to the boot, with whether it may still be
// read.
struct Staleness {
    const char *name;
    double age;
    double bootOffset; // boot time relative to the stamp
    bool readable;
};

class DiskStoreStalenessTest : public DiskStoreTest, public ::testing::WithParamInterface<Staleness>
{
};

TEST_P(DiskStoreStalenessTest, StaleFileReadsAsNothingAndIsDeleted)
{
    auto store = make();
    store->enqueueSave(picture(50, 50), 1, 2, app);
    store->waitForWrites();
    // This must come before the clock moves on, while now still equals the file's stamp. An offset
    // of -1 puts the boot one second after the stamp.
    boot = now - GetParam().bootOffset;
    now = now + GetParam().age;
    EXPECT_EQ(store->load(1, 2, app).has_value(), GetParam().readable);
    // The load only queues the deletion of a stale file, so the queue has to be drained before
    // counting.
    store->waitForWrites();
    EXPECT_EQ(files().size(), GetParam().readable ? 1 : 0);
}

// The lifetime of 86400 s is an open limit: 86399 can still be read, 86400 cannot. A stamp equal
// to the boot time is fresh, one second earlier is stale.
INSTANTIATE_TEST_SUITE_P(Cases, DiskStoreStalenessTest,
                         ::testing::Values(Staleness{"young", 86399, 10, true},
                                           Staleness{"exactlyALifetime", 86400, 10, false},
                                           Staleness{"oneSecondBeforeBoot", 5, -1, false},
                                           Staleness{"stampedAtBoot", 5, 0, true}),
                         [](const auto &info) { return std::string(info.param.name); });

/// Whether a thread of this process is named `name`.
bool hasThreadNamed(const QByteArray &name)
{
    // Linux lists each thread of the process as a folder here. Its comm file ends in a newline,
    // hence the trim, and holds at most 15 characters, which is enough for the name looked for.
    QDirIterator tasks(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        QFile comm(tasks.next() + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return true;
    }
    return false;
}

// After a reboot every thumbnail is stale: a read still queued when the
// store goes finds one and queues its deletion, which the store still runs.
TEST_F(DiskStoreTest, AReadLeftAtDestructionDeletesTheStaleFileItFinds)
{
    // Declared before the store, because the read hook refers to it until the store is destroyed.
    std::atomic<bool> destroying{false};
    DockThumbnailDiskStore::Hooks hooks;
    hooks.now = [this] { return now.load(); };
    hooks.bootTime = [this] { return boot.load(); };
    // Holds the read back until the destruction is about to begin; otherwise it could finish early
    // and the test would prove nothing.
    hooks.beforeRead = [&destroying] {
        while (!destroying.load())
            std::this_thread::yield();
        // Read once the destruction has let the write queue go, if it does
        // that first; a store that keeps it keeps it all along.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (hasThreadNamed("thumbnail-disk") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    };
    auto store = std::make_unique<DockThumbnailDiskStore>(folder(), 64, DockThumbnailDiskStore::ttl,
                                                          [](const QString &) { return false; }, hooks);
    // Stamped ten seconds before the boot, so the read must find it stale.
    touch(nameOf(3, 4, app), boot - 10);
    store->waitForWrites();
    platform::ManualClock clock;
    platform::ManualMainQueue queue(clock);
    // The outer optional tells whether the callback ran at all, the inner one whether it received
    // a picture.
    std::optional<std::optional<QImage>> answer;
    store->loadOffMain(3, 4, app, queue, [&answer](std::optional<QImage> image) { answer = std::move(image); });
    destroying = true;
    // The destructor must finish the waiting read and the deletion that it queues, because the
    // folder is checked right after it.
    store.reset();
    EXPECT_EQ(files(), QStringList());
    // The answer was posted to the manual queue, so it arrives only now, when the store no longer
    // exists.
    queue.runPending();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->has_value());
}

TEST_F(DiskStoreTest, PasswordManagersNeverTouchTheDiskButArePruned)
{
    auto store = make();
    store->enqueueSave(picture(50, 50), 3, 9, vault);
    store->enqueueSave(picture(50, 50), 4, 9, QString());
    store->waitForWrites();
    EXPECT_TRUE(files().isEmpty());
    // The store would not write this file itself, so it is placed by hand to show that load gives
    // nothing for it and that a prune still removes it.
    touch(nameOf(3, 9, vault), now);
    EXPECT_FALSE(store->load(3, 9, vault));
    store->enqueuePrune(vault, {});
    store->waitForWrites();
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(DiskStoreTest, OneFilePerWindowAndPruneKeepsOnlyListedWindowsOfThatApplication)
{
    auto store = make();
    store->enqueueSave(picture(50, 50), 7, 100, app);
    // The same window id under a new process replaces the file of process 100, so four saves leave
    // three files.
    store->enqueueSave(picture(50, 50), 7, 200, app);
    store->enqueueSave(picture(50, 50), 8, 200, app);
    store->enqueueSave(picture(50, 50), 9, 300, QStringLiteral("org.other"));
    store->waitForWrites();
    EXPECT_EQ(files().size(), 3);
    EXPECT_FALSE(files().contains(nameOf(7, 100, app)));
    // Window 7 is not listed and goes. Window 9 is not listed either, but its application is not
    // the one being pruned.
    store->enqueuePrune(app, {8});
    store->waitForWrites();
    EXPECT_EQ(files(), (QStringList{nameOf(8, 200, app), nameOf(9, 300, QStringLiteral("org.other"))}));
}

TEST_F(DiskStoreTest, CapacityEvictsOldestStampThenFirstName)
{
    auto store = make(2);
    now = 1'000'000;
    store->enqueueSave(picture(50, 50), 1, 1, app);
    store->waitForWrites();
    now = 1'000'010;
    store->enqueueSave(picture(50, 50), 3, 1, app);
    // Saved after 3 but with the same stamp, so that only the name can decide between them. When 4
    // arrives, 2 goes first although it was written later.
    store->enqueueSave(picture(50, 50), 2, 1, app);
    store->waitForWrites();
    // 1 is oldest; 2 and 3 share a stamp and both stay.
    EXPECT_EQ(files(), (QStringList{nameOf(2, 1, app), nameOf(3, 1, app)}));
    store->enqueueSave(picture(50, 50), 4, 1, app);
    store->waitForWrites();
    // Equal stamps: the name that sorts first goes first.
    EXPECT_EQ(files(), (QStringList{nameOf(3, 1, app), nameOf(4, 1, app)}));

    // With no capacity the new file goes, and so do the two left by the store before.
    auto none = make(0);
    none->enqueueSave(picture(50, 50), 5, 1, app);
    none->waitForWrites();
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(DiskStoreTest, RemoveAllCancelsSavesOfAnEarlierGeneration)
{
    auto store = make();
    store->enqueueSave(picture(50, 50), 1, 1, app);
    const std::int64_t before = store->generation();
    store->enqueueRemoveAll();
    // The generation rises with the call itself; the test does not wait for the removal to run.
    EXPECT_EQ(store->generation(), before + 1);
    // This save is queued after the removal but carries the earlier generation, so it must be
    // dropped. That keeps a picture captured before the removal from coming back.
    store->enqueueSave(picture(50, 50), 2, 1, app, before);
    store->waitForWrites();
    // The folder itself is removed too, and the next save has to create it again.
    EXPECT_FALSE(QDir(folder()).exists());
    store->enqueueSave(picture(50, 50), 3, 1, app);
    store->waitForWrites();
    EXPECT_EQ(files(), QStringList{nameOf(3, 1, app)});
}

TEST_F(DiskStoreTest, ForeignFilesAreLeftAloneAndLeftoversAreSwept)
{
    const QString hash = DockThumbnailDiskStore::bundleHash(app);
    // Each name misses the pattern in one way: a hash of 31 digits, an id that is not a number, a
    // missing part, another extension, and an id too large for 32 bits.
    const QStringList foreign{QStringLiteral("5-1-%1.png").arg(hash.left(31)), QStringLiteral("x-1-%1.png").arg(hash),
                              QStringLiteral("5-%1.png").arg(hash), QStringLiteral("5-1-%1.jpg").arg(hash),
                              QStringLiteral("99999999999-1-%1.png").arg(hash)};
    for (const QString &name : foreign)
        touch(name, now - 10);
    touch(QStringLiteral(".leftover.tmp"), now - 10);
    // A capacity of 0 makes the store drop its own files, which shows that eviction passes over
    // foreign ones. Creating the store also sweeps the leftover temporary file.
    auto store = make(0);
    store->waitForWrites();
    EXPECT_FALSE(files().contains(QStringLiteral(".leftover.tmp")));
    store->enqueuePrune(app, {});
    store->enqueueSave(picture(50, 50), 6, 1, app);
    store->waitForWrites();
    QStringList expected = foreign;
    expected.sort();
    EXPECT_EQ(files(), expected);
}

TEST_F(DiskStoreTest, ReplacedFileReadsWholeOldOrNew)
{
    auto store = make();
    store->enqueueSave(picture(60, 60, Qt::red), 1, 1, app);
    store->waitForWrites();
    // The saves are queued without waiting, so the loads below run while the file is being
    // replaced. Each load must find a complete picture, so the file may not be missing even for a
    // moment.
    for (int i = 0; i < 20; ++i)
        store->enqueueSave(picture(60, 60, i % 2 ? Qt::red : Qt::blue), 1, 1, app);
    for (int i = 0; i < 50; ++i) {
        const std::optional<QImage> image = store->load(1, 1, app);
        ASSERT_TRUE(image);
        const QColor colour(image->pixel(30, 30));
        EXPECT_TRUE(colour == QColor(Qt::red) || colour == QColor(Qt::blue));
    }
    store->waitForWrites();
}

TEST(DiskStoreStaticsTest, DefaultFolderBootTimeAndHash)
{
    EXPECT_EQ(DockThumbnailDiskStore::defaultDirectory(QStringLiteral("app.ferrick.Ondrel"), QStringLiteral("/c")),
              QStringLiteral("/c/app.ferrick.Ondrel/window-thumbnails"));
    EXPECT_FALSE(DockThumbnailDiskStore::defaultDirectory(std::nullopt, QStringLiteral("/c")));
    EXPECT_FALSE(DockThumbnailDiskStore::defaultDirectory(QString(), QStringLiteral("/c")));
    // An id that would lead out of the cache folder gives no folder at all.
    EXPECT_FALSE(DockThumbnailDiskStore::defaultDirectory(QStringLiteral("../x"), QStringLiteral("/c")));
    // The hash is the first 32 hex digits of the SHA-256 of the id.
    EXPECT_EQ(DockThumbnailDiskStore::bundleHash(QStringLiteral("abc")), QStringLiteral("ba7816bf8f01cfea414140de5dae2223"));
    const double boot = DockThumbnailDiskStore::systemBootTime();
    // The real boot time is read here, so only a range can be checked. The lower bound rules out
    // an uptime returned in place of seconds since 1970.
    EXPECT_GT(boot, 1e9);
    EXPECT_LT(boot, double(QDateTime::currentSecsSinceEpoch()));
}

} // namespace
} // namespace ferrick::dock
