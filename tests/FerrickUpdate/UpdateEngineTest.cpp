// The update engine against a loopback HTTPS feed with a certificate and a
// signing key made by the test: the good road, and every hostile or broken
// update refused before the installed folder changes.
#include "FerrickUpdate/engine/UpdateEngine.h"

#include "support/TestMainQueue.h"
#include "support/UpdateTestFeed.h"

#include "ReadOnlyFolder.h"

#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/fake/MissingModules.h"
#include "Platform/MainQueue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrick::update {
namespace {

using namespace testsupport;
using namespace std::chrono_literals;

/// Records what the engine shows and answers with the configured choices.
class RecordingDriver final : public UpdateUserDriver
{
public:
    QStringList calls;
    QString error;
    QString upToDate;
    std::optional<AppcastItem> found;
    QList<qint64> progress;
    // The defaults agree to everything, so a test that changes nothing runs through to the
    // installation.
    FoundChoice foundChoice = FoundChoice::Install;
    bool installNow = true;
    // The tests' signal to stop waiting. It is set when the engine reports no update or an error
    // and when the installation is put off, but not by a successful relaunch, which has to be
    // waited for through m_relaunches.
    bool finished = false;

    void showCheckingForUpdates() override { calls << QStringLiteral("checking"); }
    void showUpdateFound(const AppcastItem &item, bool, std::function<void(FoundChoice)> reply) override
    {
        calls << QStringLiteral("found");
        // Stored before the reply, because the answer is given from inside this call and can set
        // off the engine's next step before it returns.
        found = item;
        reply(foundChoice);
    }
    void showUpToDate(const QString &message) override
    {
        calls << QStringLiteral("upToDate");
        upToDate = message;
        finished = true;
    }
    void showDownloadStarted() override { calls << QStringLiteral("downloading"); }
    // Kept out of calls, since the number of reports can vary with how the data arrives and would
    // upset the exact comparisons of the call list.
    void showDownloadProgress(qint64 received, qint64) override { progress << received; }
    void showExtractionStarted() override { calls << QStringLiteral("extracting"); }
    void showReadyToInstallAndRelaunch(std::function<void(bool)> reply) override
    {
        calls << QStringLiteral("ready");
        // Putting the installation off brings no later call that would set the flag, so it is set
        // here, before the reply runs.
        if (!installNow)
            finished = true;
        reply(installNow);
    }
    void showInstalling(bool terminated) override
    {
        // The suffix lets a test tell an installation during quitting from one that is followed by
        // a relaunch.
        calls << (terminated ? QStringLiteral("installing(terminated)") : QStringLiteral("installing"));
    }
    void showUpdateError(const QString &message) override
    {
        calls << QStringLiteral("error");
        error = message;
        finished = true;
    }
    void showUpdateInFocus() override { calls << QStringLiteral("focus"); }
    void dismissUpdateInstallation() override { calls << QStringLiteral("dismiss"); }
};

/// What a hostile or broken update looks like.
struct Refusal {
    const char *name;
    /// Changes the archive bytes, entries or feed item before serving.
    std::function<void(QList<ArchiveEntry> &entries)> editEntries;
    // Runs after the archive is packed and signed, so it changes what the feed says about an
    // intact archive. editEntries runs before packing, so its archive carries a valid signature
    // and has to be refused for its contents.
    std::function<void(FeedItem &item, const QByteArray &archive, const UpdateTestKeys &keys)> editItem;
    // A piece of the expected message, so a row that is refused for some other reason fails
    // instead of passing by accident.
    const char *errorContains;
};

void PrintTo(const Refusal &refusal, std::ostream *os)
{
    *os << refusal.name;
}

// Gives each test its own temporary folder with a certificate, an installed application of build
// 25 and a local server. The usual order is serve(), makeEngine(), a check, then running m_queue
// until the driver or a counter shows the end. Tests keep the engine in a local variable, so it is
// gone before the driver, the store and the queue that it was given.
class UpdateEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_keys = UpdateTestKeys::make();
        QString certificate;
        QString key;
        // A machine without a usable openssl program skips the tests instead of failing them,
        // because the server below cannot run without the certificate.
        if (!makeLoopbackCertificate(m_dir.path(), &certificate, &key))
            GTEST_SKIP() << "the openssl program could not make a certificate";
        m_caFile = certificate;
        m_server = std::make_unique<UpdateTestServer>(certificate, key);
        ASSERT_TRUE(m_server->isRunning());
        m_bundle = m_dir.filePath(QStringLiteral("Applications/Ondrel.app"));
        // Build 25 matches currentBuild in makeEngine(), so the default served build 26 counts as
        // newer.
        ASSERT_TRUE(writeAppFolder(m_bundle, QStringLiteral("25"), "installed"));
        // The state before any update; a refused or waiting update must leave folderHash() at this
        // value.
        m_installedHash = folderHash(m_bundle);
    }

    /// Serves `entries` as the archive of a feed item for build `version`,
    /// after the edits, and returns the item served.
    FeedItem serve(QList<ArchiveEntry> entries, const QString &version = QStringLiteral("26"),
                   const std::function<void(FeedItem &, const QByteArray &, const UpdateTestKeys &)> &edit = {})
    {
        const QByteArray archive = makeTarGz(entries);
        // Length and signature are taken from the real archive first, so without an edit the item
        // is valid. Build 26 gets the display version "0.26.0".
        FeedItem item{version, QStringLiteral("0.%1.0").arg(version), m_server->url(QStringLiteral("/Ondrel.tar.gz")),
                      archive.size(), m_keys.sign(archive), QStringLiteral("Faster & smaller.")};
        if (edit)
            edit(item, archive, m_keys);
        // The archive stays available at its usual path even when the edit points the item
        // elsewhere, so a request count of zero there means that the engine did not fetch it.
        m_server->setFile(QStringLiteral("/Ondrel.tar.gz"), archive);
        m_server->setFile(QStringLiteral("/appcast.xml"), appcast({item}));
        return item;
    }

    std::unique_ptr<UpdateEngine> makeEngine(const std::function<void(UpdateEngineConfig &)> &edit = {})
    {
        UpdateEngineConfig config;
        config.feedURL = QUrl(m_server->url(QStringLiteral("/appcast.xml")));
        config.publicKey = m_keys.publicKey;
        config.bundlePath = m_bundle;
        config.currentBuild = QStringLiteral("25");
        // Kept apart from the Applications folder, so leftovers of the download and leftovers
        // beside the application can be checked separately.
        config.cacheFolder = m_dir.filePath(QStringLiteral("cache"));
        // The server's certificate was made in SetUp() and is known to no system store, so the
        // engine has to be given it to accept the connection.
        config.caFile = m_caFile;
        // Counts instead of starting a program, so a test can tell how often a relaunch was asked
        // for.
        config.relaunch = [this] { ++m_relaunches; };
        // Applied last, so a test can override any of the values above.
        if (edit)
            edit(config);
        // The clock stands still at 1000 seconds, which makes the recorded check date and the
        // delays of the schedule tests exact.
        auto engine = std::make_unique<UpdateEngine>(config, m_driver, m_defaults, m_queue, [] { return 1000.0; });
        return engine;
    }

    static QByteArray folderHash(const QString &path)
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // Covers the property list and the program only. The name is hashed even when the file
        // cannot be opened, so a missing file changes the result instead of stopping the test.
        // Other leftovers are the business of applicationsFolder().
        for (const QString &name : {QStringLiteral("/Contents/Info.plist"), QStringLiteral("/Contents/MacOS/Ondrel")}) {
            QFile file(path + name);
            if (file.open(QIODevice::ReadOnly))
                hash.addData(file.readAll());
            hash.addData(name.toUtf8());
        }
        return hash.result();
    }

    /// Only the application folder is next to it: no staging folder left.
    QStringList applicationsFolder() const
    {
        // Hidden entries are listed too, because a leftover folder whose name starts with a dot
        // would otherwise go unseen.
        return QDir(QFileInfo(m_bundle).absolutePath())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir m_dir;
    UpdateTestKeys m_keys;
    QString m_caFile;
    std::unique_ptr<UpdateTestServer> m_server;
    QString m_bundle;
    QByteArray m_installedHash;
    TestMainQueue m_queue;
    platform::MemoryDefaultsStore m_defaults;
    RecordingDriver m_driver;
    int m_relaunches = 0;
};

TEST_F(UpdateEngineTest, InstallsANewerSignedBuildAndRelaunches)
{
    serve(appFolderEntries(QStringLiteral("26"), "new build"));
    auto engine = makeEngine();
    engine->checkForUpdates();
    // Also ends on m_driver.finished, so an update that fails reports its calls at once instead of
    // waiting for a relaunch that cannot come.
    ASSERT_TRUE(m_queue.runUntil([&] { return m_relaunches > 0 || m_driver.finished; })) << m_driver.calls.join(',').toStdString();

    // The whole sequence is compared, so an extra, missing or misplaced step fails.
    EXPECT_EQ(m_driver.calls, (QStringList{"checking", "found", "downloading", "extracting", "ready", "installing"}))
        << m_driver.error.toStdString();
    ASSERT_TRUE(m_driver.found);
    EXPECT_EQ(m_driver.found->displayVersion, QStringLiteral("0.26.0"));
    EXPECT_EQ(m_driver.found->releaseNotes, QStringLiteral("Faster & smaller."));
    ASSERT_FALSE(m_driver.progress.isEmpty());
    // The last progress report has to reach the length announced in the feed.
    EXPECT_EQ(m_driver.progress.last(), m_driver.found->length);
    EXPECT_EQ(m_relaunches, 1);
    QFile program(m_bundle + QStringLiteral("/Contents/MacOS/Ondrel"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), QByteArray("#!/bin/sh\nnew build\n"));
    // The executable bit and a link that stays inside the folder must survive unpacking; the
    // checks that refuse setuid files and escaping links must not take these away.
    EXPECT_TRUE(QFileInfo(m_bundle + QStringLiteral("/Contents/MacOS/Ondrel")).isExecutable());
    EXPECT_TRUE(QFileInfo(m_bundle + QStringLiteral("/Contents/MacOS/current")).isSymLink());
    EXPECT_EQ(applicationsFolder(), QStringList{QStringLiteral("Ondrel.app")});
    EXPECT_EQ(engine->lastUpdateCheckDate(), 1000.0);
}

TEST_F(UpdateEngineTest, LaterInstallsWhenOndrelQuitsWithoutRelaunching)
{
    serve(appFolderEntries(QStringLiteral("26"), "new build"));
    // Answers "ready" with no, which leaves the unpacked update waiting for the application to
    // quit.
    m_driver.installNow = false;
    auto engine = makeEngine();
    engine->checkForUpdates();
    ASSERT_TRUE(m_queue.runUntil([&] { return m_driver.finished; }));
    // Nothing is swapped while the application runs; the update is only prepared at this point.
    EXPECT_EQ(folderHash(m_bundle), m_installedHash);

    // The queue is not run afterwards, so the installation has to be complete when this call
    // returns. A step posted for later would not happen during a real quit either.
    engine->applicationWillTerminate();
    EXPECT_EQ(m_driver.calls.last(), QStringLiteral("installing(terminated)"));
    EXPECT_EQ(m_relaunches, 0);
    EXPECT_NE(folderHash(m_bundle), m_installedHash);
    EXPECT_EQ(applicationsFolder(), QStringList{QStringLiteral("Ondrel.app")});
}

/// Holds every relaunch back, as the relaunch hold does while its question is
/// open or after Wait, keeping the continuation.
class PostponingDelegate final : public UpdateEngineDelegate
{
public:
    std::function<void()> heldInstall;
    bool shouldPostponeRelaunch(std::function<void()> install) override
    {
        // Kept instead of called, so the test decides when, if at all, the installation goes on.
        heldInstall = std::move(install);
        return true;
    }
    bool willInstallOnQuit(std::function<void()>) override { return false; }
};

TEST_F(UpdateEngineTest, AnUpdateWhoseRelaunchIsHeldBackIsInstalledWhenOndrelQuits)
{
    serve(appFolderEntries(QStringLiteral("26"), "new build"));
    // Declared before the engine, which gets a plain pointer to it, so it outlives the engine.
    PostponingDelegate delegate;
    auto engine = makeEngine();
    engine->setDelegate(&delegate);
    engine->checkForUpdates();
    // A held relaunch does not set finished, so the stored continuation is the sign that the
    // engine has got this far.
    ASSERT_TRUE(m_queue.runUntil([&] { return static_cast<bool>(delegate.heldInstall) || m_driver.finished; }))
        << m_driver.calls.join(',').toStdString();
    // Holding back the relaunch holds back the installation as well, so the old build is still in
    // place.
    EXPECT_EQ(folderHash(m_bundle), m_installedHash);

    engine->applicationWillTerminate();
    EXPECT_EQ(m_driver.calls.last(), QStringLiteral("installing(terminated)")) << m_driver.calls.join(',').toStdString();
    EXPECT_NE(folderHash(m_bundle), m_installedHash);
    EXPECT_EQ(applicationsFolder(), QStringList{QStringLiteral("Ondrel.app")});

    // An answer to the question arriving during the quit installs nothing twice.
    delegate.heldInstall();
    // The continuation belongs to an update that is already installed and must do nothing more.
    EXPECT_EQ(m_driver.calls.count(QStringLiteral("installing(terminated)")), 1);
    // The filter matches part of a name, so it counts "installing" with and without the suffix; a
    // total of 1 rules out a second installation of either form.
    EXPECT_EQ(m_driver.calls.filter(QStringLiteral("installing")).size(), 1);
    EXPECT_EQ(m_relaunches, 0);
}

TEST_F(UpdateEngineTest, AnOlderOrEqualVersionInTheFeedIsNoUpdate)
{
    // Build 25 is the installed build, and an equal number is not newer, so the check ends after
    // reading the feed and the archive is not requested.
    serve(appFolderEntries(QStringLiteral("25"), "same"), QStringLiteral("25"));
    auto engine = makeEngine();
    engine->checkForUpdates();
    ASSERT_TRUE(m_queue.runUntil([&] { return m_driver.finished; }));
    EXPECT_EQ(m_driver.calls, (QStringList{"checking", "upToDate"}));
    EXPECT_EQ(m_server->requestCount(QStringLiteral("/Ondrel.tar.gz")), 0);
}

TEST_F(UpdateEngineTest, AFolderThePersonCannotWriteIsFoundBeforeDownloading)
{
    serve(appFolderEntries(QStringLiteral("26"), "new build"));
    // The folder that holds the application is what matters: replacing the application means
    // renaming entries there, which needs write access to that folder and not just to the bundle.
    ONDREL_READ_ONLY_FOLDER(applications, QFileInfo(m_bundle).absolutePath());
    auto engine = makeEngine();
    engine->checkForUpdates();
    ASSERT_TRUE(m_queue.runUntil([&] { return m_driver.finished; }));
    // The error follows "found" directly, so the person does not wait for a download that could
    // not be installed.
    EXPECT_EQ(m_driver.calls, (QStringList{"checking", "found", "error"}));
    EXPECT_TRUE(m_driver.error.contains(QStringLiteral("cannot write"))) << m_driver.error.toStdString();
    EXPECT_EQ(m_server->requestCount(QStringLiteral("/Ondrel.tar.gz")), 0);
}

TEST_F(UpdateEngineTest, AnApplicationFolderThatIsALinkIsRefusedBeforeDownloading)
{
    serve(appFolderEntries(QStringLiteral("26"), "new build"));
    const QString real = m_dir.filePath(QStringLiteral("Real.app"));
    // The real folder moves aside and a link takes over its name, so the configured path now leads
    // to "Real.app".
    ASSERT_TRUE(QDir().rename(m_bundle, real));
    ASSERT_TRUE(QFile::link(real, m_bundle));
    auto engine = makeEngine();
    engine->checkForUpdates();
    ASSERT_TRUE(m_queue.runUntil([&] { return m_driver.finished; }));
    EXPECT_EQ(m_driver.calls, (QStringList{"checking", "found", "error"}));
    EXPECT_EQ(m_server->requestCount(QStringLiteral("/Ondrel.tar.gz")), 0);
    // The link must neither be replaced by a new folder nor followed to change the folder behind
    // it.
    EXPECT_TRUE(QFileInfo(m_bundle).isSymLink());
    EXPECT_EQ(folderHash(real), m_installedHash);
}

TEST_F(UpdateEngineTest, ABackgroundCheckWithAGentleReminderShowsNothing)
{
    struct Hooks final : UpdateReminderHooks {
        QStringList calls;
        // Answering false keeps the engine from showing the update itself; it then waits with what
        // it found.
        bool shouldHandleShowingScheduledUpdate(bool) override { calls << "shouldHandle"; return false; }
        void willHandleShowingUpdate(bool willShow, bool user) override
        {
            calls << QStringLiteral("willShow=%1,user=%2").arg(willShow).arg(user);
        }
        void didReceiveUserAttention() override { calls << "attention"; }
        void willFinishUpdateSession() override { calls << "finish"; }
    } hooks;
    serve(appFolderEntries(QStringLiteral("26"), "new build"));
    auto engine = makeEngine();
    engine->setReminderHooks(&hooks);
    engine->checkForUpdatesInBackground();
    // Waits for the state because the driver gets no call on this path, so finished would stay
    // false.
    ASSERT_TRUE(m_queue.runUntil([&] { return engine->state() == UpdateEngine::State::FoundWaiting; }));
    EXPECT_TRUE(m_driver.calls.isEmpty());
    EXPECT_EQ(hooks.calls, (QStringList{"shouldHandle", "willShow=0,user=0"}));

    // The person opens it from the menu: the window shows what was found.
    m_driver.foundChoice = UpdateUserDriver::FoundChoice::Later;
    // No queue run follows: the waiting update is shown within this call, and without a second
    // "checking" because the feed is not read again.
    engine->checkForUpdates();
    EXPECT_EQ(m_driver.calls, (QStringList{"found", "dismiss"}));
    // Skips the two calls of the background check. Attention is reported once the person sees the
    // update, and the session is finished after Later.
    EXPECT_EQ(hooks.calls.mid(2), (QStringList{"willShow=1,user=1", "attention", "finish"}));
}

// The fixture already derives from the gtest base class, so the parameter comes in through the
// separate interface instead of TestWithParam.
class UpdateEngineRefusalTest : public UpdateEngineTest, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P(UpdateEngineRefusalTest, IsRefusedAndTheInstalledFolderStaysUntouched)
{
    const Refusal &refusal = GetParam();
    // Apart from the row's edit this is a complete update to build 26, so a refusal can be put
    // down to that edit.
    QList<ArchiveEntry> entries = appFolderEntries(QStringLiteral("26"), "hostile");
    // Rows that only change the feed leave this function empty, and calling an empty std::function
    // would throw.
    if (refusal.editEntries)
        refusal.editEntries(entries);
    serve(entries, QStringLiteral("26"), refusal.editItem);
    auto engine = makeEngine();
    engine->checkForUpdates();
    ASSERT_TRUE(m_queue.runUntil([&] { return m_driver.finished; }));

    EXPECT_EQ(m_driver.calls.last(), QStringLiteral("error")) << m_driver.calls.join(',').toStdString();
    // The refusal has to come before the person is asked to install.
    EXPECT_FALSE(m_driver.calls.contains(QStringLiteral("ready")));
    EXPECT_TRUE(m_driver.error.contains(QString::fromUtf8(refusal.errorContains))) << m_driver.error.toStdString();
    EXPECT_EQ(m_relaunches, 0);
    // Checked together with the two folders below: the installed application is unchanged, nothing
    // is left beside it, and the download is cleared away.
    EXPECT_EQ(folderHash(m_bundle), m_installedHash);
    EXPECT_EQ(applicationsFolder(), QStringList{QStringLiteral("Ondrel.app")});
    EXPECT_TRUE(QDir(m_dir.filePath(QStringLiteral("cache"))).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("escaped"))));
}

using Kind = ArchiveEntry::Kind;

// Rows with an empty first function change the feed item, those with an empty second one the
// archive. The two length rows are off by a single byte either way: one less announced makes the
// archive too large, one more makes it too small. The row with an older build keeps 26 in the feed
// while the property list inside says 24, so the build has to be checked again after unpacking.
INSTANTIATE_TEST_SUITE_P(
    Hostile, UpdateEngineRefusalTest,
    ::testing::Values(
        Refusal{"BadSignature", {},
                [](FeedItem &item, const QByteArray &, const UpdateTestKeys &) {
                    // Wrong on both counts: a fresh key and other bytes.
                    item.signature = UpdateTestKeys::make().sign("something else");
                },
                "not signed"},
        Refusal{"SignedByAnotherKey", {},
                [](FeedItem &item, const QByteArray &archive, const UpdateTestKeys &) {
                    // A well-formed signature over the right bytes; it fails only because the key
                    // is not the one in the engine's configuration.
                    item.signature = UpdateTestKeys::make().sign(archive);
                },
                "not signed"},
        Refusal{"LongerThanAnnounced", {},
                [](FeedItem &item, const QByteArray &, const UpdateTestKeys &) { item.length -= 1; },
                "larger than announced"},
        Refusal{"ShorterThanAnnounced", {},
                [](FeedItem &item, const QByteArray &, const UpdateTestKeys &) { item.length += 1; },
                "not the announced size"},
        Refusal{"EntryClimbingOut",
                [](QList<ArchiveEntry> &entries) {
                    // The first ".." returns to the root of the archive and the second goes above
                    // it, although the path begins with the expected folder.
                    entries.append({QStringLiteral("Ondrel.app/../../escaped"), Kind::File, "x", 0644, {}});
                },
                {}, "climbing path"},
        Refusal{"AbsoluteEntry",
                [](QList<ArchiveEntry> &entries) {
                    // An absolute name would ignore the folder being unpacked into.
                    entries.append({QStringLiteral("/tmp/ondrel-update-escaped"), Kind::File, "x", 0644, {}});
                },
                {}, "absolute"},
        Refusal{"LinkLeavingTheFolder",
                [](QList<ArchiveEntry> &entries) {
                    // A target counts from the folder that holds the link. From
                    // "Ondrel.app/Contents" two steps up reach the archive's root, and the third
                    // leaves it.
                    entries.append({QStringLiteral("Ondrel.app/Contents/out"), Kind::Symlink, {}, 0777,
                                    QStringLiteral("../../../escaped")});
                },
                {}, "link leaving"},
        Refusal{"WriteThroughALink",
                [](QList<ArchiveEntry> &entries) {
                    // The link points at its own folder, so its target alone is no ground for
                    // refusal. The next entry is the one that fails, because its path runs through
                    // the link.
                    entries.append({QStringLiteral("Ondrel.app/Contents/MacOS/here"), Kind::Symlink, {}, 0777,
                                    QStringLiteral(".")});
                    entries.append(
                        {QStringLiteral("Ondrel.app/Contents/MacOS/here/x"), Kind::File, "x", 0644, {}});
                },
                {}, "through a link"},
        Refusal{"HardLink",
                [](QList<ArchiveEntry> &entries) {
                    // The target is an ordinary file of the same application, so the refusal
                    // depends on the kind of entry and not on where it points.
                    entries.append({QStringLiteral("Ondrel.app/Contents/hard"), Kind::Hardlink, {}, 0644,
                                    QStringLiteral("Ondrel.app/Contents/Info.plist")});
                },
                {}, "hard link"},
        Refusal{"Setuid",
                [](QList<ArchiveEntry> &entries) { entries[4].mode = 04755; }, {}, "setuid"},
        Refusal{"Device",
                [](QList<ArchiveEntry> &entries) {
                    entries.append({QStringLiteral("Ondrel.app/Contents/null"), Kind::CharDevice, {}, 0666, {}});
                },
                {}, "device"},
        Refusal{"OlderBuildInsideASignedArchive",
                [](QList<ArchiveEntry> &entries) { entries[2].content = infoPlist(QStringLiteral("24")); }, {},
                "not newer"},
        Refusal{"PlainHttpEnclosure", {},
                [](FeedItem &item, const QByteArray &, const UpdateTestKeys &) {
                    // Only the scheme changes, so the address itself is refused even though the
                    // signature still fits the archive.
                    item.url.replace(QStringLiteral("https://"), QStringLiteral("http://"));
                },
                "not a secure"},
        Refusal{"TwoApplicationFolders",
                [](QList<ArchiveEntry> &entries) {
                    // The expected folder is present as well; a second one at the top level is
                    // enough for refusal, since it would no longer be clear which to install.
                    entries.append({QStringLiteral("Other.app"), Kind::Folder, {}, 0755, {}});
                },
                {}, "one application folder"}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

TEST_F(UpdateEngineTest, ARedirectToPlainHttpIsNotFollowed)
{
    serve(appFolderEntries(QStringLiteral("26"), "new build"), QStringLiteral("26"),
          [this](FeedItem &item, const QByteArray &, const UpdateTestKeys &) {
              // The address in the feed is secure and passes the check on the item, so the plain
              // address only turns up in the server's answer.
              item.url = m_server->url(QStringLiteral("/moved"));
          });
    m_server->setRedirect(QStringLiteral("/moved"), QStringLiteral("http://127.0.0.1:%1/Ondrel.tar.gz").arg(m_server->port()));
    auto engine = makeEngine();
    engine->checkForUpdates();
    ASSERT_TRUE(m_queue.runUntil([&] { return m_driver.finished; }));
    // The archive behind the redirect is valid and signed, which leaves the redirect as the reason
    // for the error.
    EXPECT_EQ(m_driver.calls.last(), QStringLiteral("error"));
    EXPECT_EQ(m_server->requestCount(QStringLiteral("/Ondrel.tar.gz")), 0);
    EXPECT_EQ(folderHash(m_bundle), m_installedHash);
}

TEST_F(UpdateEngineTest, WithoutTheNetworkModuleACheckFailsNamingIt)
{
    serve(appFolderEntries(QStringLiteral("26"), "new build"));
    // Stays in scope to the end of the test, so it is in force both when the engine is built and
    // when it checks.
    const platform::MissingModules missing;
    auto engine = makeEngine();
    engine->checkForUpdates();
    ASSERT_TRUE(m_queue.runUntil([&] { return m_driver.finished; }));
    EXPECT_EQ(m_driver.calls.last(), QStringLiteral("error"));
    EXPECT_TRUE(m_driver.error.contains(QStringLiteral("ondrel-curl.so"))) << m_driver.error.toStdString();
    // Not even the feed is requested: the check fails before anything is sent, and the message
    // names the module that is needed.
    EXPECT_EQ(m_server->requestCount(QStringLiteral("/appcast.xml")), 0);
    EXPECT_EQ(folderHash(m_bundle), m_installedHash);
}

/// When the next scheduled check is due, the clock at 1000 s with a daily
/// interval: never sooner than the launch grace after the schedule is set.
struct ScheduleCase {
    const char *name;
    // No value leaves the key out of the store, which stands for an application that has never
    // checked.
    std::optional<double> lastCheck;
    // No value keeps the configuration's own default, which the rows below expect to be 60
    // seconds.
    std::optional<double> grace;
    double expectedDelay;
};

class UpdateEngineScheduleTest : public UpdateEngineTest, public ::testing::WithParamInterface<ScheduleCase>
{
};

TEST_P(UpdateEngineScheduleTest, TheNextCheckWaitsForTheIntervalAndTheLaunchGrace)
{
    const ScheduleCase &row = GetParam();
    // Stored before the engine is built and started, so that start() finds automatic checks
    // switched on.
    m_defaults.setValue(UpdateEngine::automaticChecksKey, true);
    if (row.lastCheck)
        m_defaults.setValue(UpdateEngine::lastCheckKey, *row.lastCheck);
    auto engine = makeEngine([&](UpdateEngineConfig &config) {
        if (row.grace)
            config.launchGraceSeconds = *row.grace;
    });
    engine->start();
    // Exactly one check may be pending; its delay is read from the queue, so the test does not
    // have to wait for it.
    ASSERT_EQ(m_queue.delays.size(), 1u);
    EXPECT_DOUBLE_EQ(m_queue.delays.begin()->second, row.expectedDelay);

    // Switching automatic checks off drops the scheduled check.
    engine->setAutomaticallyChecksForUpdates(false);
    // An empty queue shows that the pending check is cancelled, not merely ignored when its time
    // comes.
    EXPECT_TRUE(m_queue.delays.empty());
}

// A check an hour ago leaves 86400 - 3600 = 82800 seconds. One from two days ago is overdue and
// waits only for the grace. A last check at 5000 lies ahead of the clock at 1000; counting the day
// from it would give 90400 seconds, so it is treated as due and waits 60. The grace is a lower
// limit: 5 seconds speeds up the overdue check but leaves the 82800 as they are.
INSTANTIATE_TEST_SUITE_P(
    Schedule, UpdateEngineScheduleTest,
    ::testing::Values(ScheduleCase{"NeverCheckedWaitsTheMinuteOfLaunching", std::nullopt, std::nullopt, 60},
                      ScheduleCase{"OverdueWaitsTheMinuteOfLaunching", 1000.0 - 2 * 86400, std::nullopt, 60},
                      ScheduleCase{"ALastCheckInTheFutureWaitsTheMinute", 5000.0, std::nullopt, 60},
                      ScheduleCase{"CheckedAnHourAgoWaitsTheRestOfTheDay", 1000.0 - 3600, std::nullopt, 86400 - 3600},
                      ScheduleCase{"AShorterGraceLetsAnOverdueCheckComeSooner", 1000.0 - 2 * 86400, 5.0, 5},
                      ScheduleCase{"AShorterGraceNeverBringsAnEarlyCheckForward", 1000.0 - 3600, 5.0, 86400 - 3600}),
    [](const ::testing::TestParamInfo<ScheduleCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace ferrick::update
