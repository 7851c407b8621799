// The application's side of updates: the test channel over the real engine
// against a loopback HTTPS feed, the update window's states, and the choice
// between test channel and production updater.
#include "FerrickApp/updates/UpdateFeature.h"
#include "BuildTree.h"
#include "FerrickApp/updates/UpdateInterruptionAlert.h"
#include "FerrickApp/updates/UpdateWindow.h"
#include "FerrickApp/updates/UpdaterTestChannel.h"

#include "FerrickDesign/AccentStore.h"
#include "FerrickUpdate/GentleUpdateReminder.h"
#include "FerrickUpdate/UpdateController.h"
#include "FerrickUpdate/UpdaterInstallTestControl.h"

#include "support/TestMainQueue.h"
#include "support/UpdateTestFeed.h"

#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/FakeDistributedNotificationCenter.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ferrick::app {
namespace {

using namespace update::testsupport;
namespace tc = update::UpdaterInstallTestControl;

// Runs the test channel against a local HTTPS server. SetUp leaves an installed app folder at
// build 25, serve() publishes build 26, and makeChannel() points a channel at that feed. Tests
// call them in that order, post commands through the fake notification center, and judge the
// outcome by the snapshot file, the installed program and the relaunch count.
class UpdaterTestChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_keys = UpdateTestKeys::make();
        QString certificate;
        QString key;
        // Skipping in SetUp also skips the test body, so a machine without a working openssl
        // program reports a skip and not a failure.
        if (!makeLoopbackCertificate(m_dir.path(), &certificate, &key))
            GTEST_SKIP() << "the openssl program could not make a certificate";
        m_caFile = certificate;
        m_server = std::make_unique<UpdateTestServer>(certificate, key);
        ASSERT_TRUE(m_server->isRunning());
        m_bundle = m_dir.filePath(QStringLiteral("Applications/Ondrel.app"));
        // The text "installed" ends up in the program file, which lets a test tell the old program
        // from the "new build" one that serve() offers.
        ASSERT_TRUE(writeAppFolder(m_bundle, QStringLiteral("25"), "installed"));
    }

    // Publishes an archive and a feed that names it. With signedByUs false the signature is made
    // over the same archive but with a freshly made key pair, so it is well formed and fails only
    // against the public key the channel is given.
    void serve(bool signedByUs)
    {
        const QByteArray archive = makeTarGz(appFolderEntries(QStringLiteral("26"), "new build"));
        const QString signature = signedByUs ? m_keys.sign(archive) : UpdateTestKeys::make().sign(archive);
        m_server->setFile(QStringLiteral("/Ondrel.tar.gz"), archive);
        // The feed needs the archive's final size and signature, so it is built after the archive.
        // Build 26 is higher than the installed 25, which makes it an update.
        m_server->setFile(QStringLiteral("/appcast.xml"),
                          appcast({{QStringLiteral("26"), QStringLiteral("0.26.0"),
                                    m_server->url(QStringLiteral("/Ondrel.tar.gz")), archive.size(), signature,
                                    QStringLiteral("Notes")}}));
    }

    // The channel is set up from the fixture's state: the public half of m_keys, the build 25
    // folder and the server's own certificate as the CA file, without which the HTTPS connection
    // to the loopback server would not verify.
    std::unique_ptr<UpdaterTestChannel> makeChannel()
    {
        update::UpdateEngineConfig config;
        config.publicKey = m_keys.publicKey;
        config.bundlePath = m_bundle;
        config.currentBuild = QStringLiteral("25");
        config.cacheFolder = m_dir.filePath(QStringLiteral("cache"));
        config.caFile = m_caFile;
        // Counts the relaunch instead of starting a program. It captures the fixture, so the
        // channel must not outlive it; the tests hold the channel in a local variable.
        config.relaunch = [this] { ++m_relaunches; };
        UpdaterTestChannel::Environment environment{m_defaults, m_queue, m_notifications, [] { return 1234.0; },
                                                    config, QUrl(), snapshotPath()};
        return std::make_unique<UpdaterTestChannel>(QUrl(m_server->url(QStringLiteral("/appcast.xml"))),
                                                    std::move(environment));
    }

    QString snapshotPath() const { return m_dir.filePath(QStringLiteral("ferrick-test-updater.json")); }

    // Gives an empty object when the file cannot be opened. Looking up "state" in it then yields
    // an empty string, so a wait on a state simply goes on until the file appears.
    QJsonObject snapshot() const
    {
        QFile file(snapshotPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QByteArray installedProgram() const
    {
        QFile file(m_bundle + QStringLiteral("/Contents/MacOS/Ondrel"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared before the other members, so it is constructed first and destroyed after them.
    platform::CaptureLogSink::Installed m_log;
    QTemporaryDir m_dir;
    UpdateTestKeys m_keys;
    QString m_caFile;
    std::unique_ptr<UpdateTestServer> m_server;
    QString m_bundle;
    TestMainQueue m_queue;
    platform::MemoryDefaultsStore m_defaults;
    platform::FakeDistributedNotificationCenter m_notifications;
    int m_relaunches = 0;
};

TEST_F(UpdaterTestChannelTest, ACheckCommandInstallsASignedUpdateWithoutAWindowAndRelaunches)
{
    serve(true);
    auto channel = makeChannel();
    channel->start();
    EXPECT_EQ(snapshot().value(QStringLiteral("state")).toString(), QStringLiteral("armed"));

    m_notifications.post(tc::commandNotification, {{QStringLiteral("cmd"), QStringLiteral("check")}});
    // Posting the command only begins the work; the download and installation go on while the
    // queue runs. On failure the message prints the last snapshot, which shows how far the update
    // came.
    ASSERT_TRUE(m_queue.runUntil([&] { return m_relaunches > 0; }))
        << QJsonDocument(snapshot()).toJson().toStdString();
    const QJsonObject last = snapshot();
    EXPECT_EQ(last.value(QStringLiteral("state")).toString(), QStringLiteral("installing"));
    EXPECT_EQ(last.value(QStringLiteral("detail")).toString(), QStringLiteral("terminated=false"));
    EXPECT_EQ(last.value(QStringLiteral("foundVersion")).toString(), QStringLiteral("0.26.0"));
    // QJsonObject returns its keys sorted, so this fixed list also proves that no further key is
    // written.
    EXPECT_EQ(last.keys(), (QStringList{"detail", "foundVersion", "state", "timestamp"}));
    EXPECT_EQ(installedProgram(), QByteArray("#!/bin/sh\nnew build\n"));
    EXPECT_TRUE(m_log->contains(platform::LogLevel::Notice, QStringLiteral("answering install-and-relaunch")));
}

TEST_F(UpdaterTestChannelTest, SignaturesAreCheckedThroughTheChannelToo)
{
    serve(false);
    auto channel = makeChannel();
    channel->start();
    m_notifications.post(tc::commandNotification, {{QStringLiteral("cmd"), QStringLiteral("check")}});
    // A refused update does not relaunch, so the wait is for the error state and not for the
    // relaunch counter.
    ASSERT_TRUE(m_queue.runUntil(
        [&] { return snapshot().value(QStringLiteral("state")).toString() == QStringLiteral("error"); }));
    EXPECT_TRUE(snapshot().value(QStringLiteral("detail")).toString().contains(QStringLiteral("not signed")));
    // The old program text is still in place, so the archive with the wrong signature never
    // replaced the installed folder.
    EXPECT_EQ(installedProgram(), QByteArray("#!/bin/sh\ninstalled\n"));
    EXPECT_EQ(m_relaunches, 0);
}

TEST_F(UpdaterTestChannelTest, OtherCommandsOnlyLogAndStopEndsListening)
{
    serve(true);
    auto channel = makeChannel();
    channel->start();
    // The notification is well formed, but "install" is not a command the channel takes. It is
    // logged and starts nothing.
    m_notifications.post(tc::commandNotification, {{QStringLiteral("cmd"), QStringLiteral("install")}});
    EXPECT_TRUE(m_log->contains(platform::LogLevel::Notice, QStringLiteral("ignored an unparseable command")));
    channel->stop();
    EXPECT_EQ(channel->engine(), nullptr);
    m_notifications.post(tc::commandNotification, {{QStringLiteral("cmd"), QStringLiteral("check")}});
    // Still "armed" from start(): neither the ignored command nor the one posted after stop()
    // wrote a new state. The request count of zero below shows that the feed was not fetched
    // either.
    EXPECT_EQ(snapshot().value(QStringLiteral("state")).toString(), QStringLiteral("armed"));
    EXPECT_EQ(m_server->requestCount(QStringLiteral("/appcast.xml")), 0);
}

/// Saves what the window shows as "<build>/update-window/<state>.png", for people to look at.
void saveLook(UpdateWindow &window, const QString &state)
{
    const QString folder = (ferrick::buildtree::binaryDir() + QStringLiteral("/update-window"));
    QDir().mkpath(folder);
    window.grab().save(folder + QStringLiteral("/") + state + QStringLiteral(".png"));
}

// Takes one window through the states of an update by calling the driver methods in the order an
// update would. The answers are collected in lists, so a second call of the same callback would
// show up as an extra entry.
TEST(UpdateWindowTest, WalksThroughAnUpdateAndAnswersOnce)
{
    platform::MemoryDefaultsStore defaults;
    design::AccentStore accent(defaults, true);
    UpdateWindow window(accent, QStringLiteral("0.23.0"));

    window.showCheckingForUpdates();
    EXPECT_EQ(window.titleText(), QStringLiteral("Checking for updates…"));
    saveLook(window, QStringLiteral("checking"));

    update::AppcastItem item;
    item.displayVersion = QStringLiteral("0.26.0");
    item.releaseNotes = QStringLiteral("Faster.");
    QList<update::UpdateUserDriver::FoundChoice> choices;
    window.showUpdateFound(item, true, [&](auto choice) { choices.append(choice); });
    EXPECT_TRUE(window.messageText().contains(QStringLiteral("Ondrel 0.26.0 is now available — you have 0.23.0")));
    EXPECT_EQ(window.notesText(), QStringLiteral("Faster."));
    EXPECT_EQ(window.buttonTitles(), (QStringList{"Remind Me Later", "Install Update"}));
    saveLook(window, QStringLiteral("found"));
    ASSERT_TRUE(window.press(QStringLiteral("Install Update")));
    window.close(); // a later close is not a second answer
    // One entry although the window was answered and then closed: the press used up the callback,
    // and the close found no open question.
    EXPECT_EQ(choices, QList{update::UpdateUserDriver::FoundChoice::Install});

    window.showDownloadStarted();
    // 2,500,000 of 10,000,000 bytes is 0.25. The text counts a megabyte as 1,000,000 bytes, hence
    // "2.5 MB of 10.0 MB".
    window.showDownloadProgress(2'500'000, 10'000'000);
    EXPECT_DOUBLE_EQ(window.progress(), 0.25);
    EXPECT_EQ(window.messageText(), QStringLiteral("2.5 MB of 10.0 MB"));
    saveLook(window, QStringLiteral("downloading"));

    QList<bool> ready;
    window.showReadyToInstallAndRelaunch([&](bool now) { ready.append(now); });
    EXPECT_EQ(window.buttonTitles(), (QStringList{"Install on Quit", "Install and Relaunch"}));
    saveLook(window, QStringLiteral("ready"));
    window.close(); // closing the question means "later"
    EXPECT_EQ(ready, QList{false});

    // The same window is used again after it was closed; showing the next state replaces the title
    // and the buttons.
    window.showUpdateError(QStringLiteral("The update is not signed by Ondrel's makers; it was not installed."));
    EXPECT_EQ(window.titleText(), QStringLiteral("Update failed"));
    EXPECT_EQ(window.buttonTitles(), QStringList{QStringLiteral("OK")});
    saveLook(window, QStringLiteral("error"));

    window.showUpToDate(QStringLiteral("This is the newest version of Ondrel."));
    saveLook(window, QStringLiteral("up-to-date"));
}

TEST(UpdateInterruptionAlertTest, ListsTheReasonsThenHowToWait)
{
    // The reasons keep their order and are separated by blank lines; the sentence about Wait comes
    // last.
    EXPECT_EQ(UpdateInterruptionAlert::informativeText({QStringLiteral("The dictation recording in progress will be lost."),
                                                        QStringLiteral("The file transcription in progress will be cancelled.")}),
              QStringLiteral("The dictation recording in progress will be lost.\n\nThe file transcription in progress "
                             "will be cancelled.\n\nChoose Wait to update when this work is finished."));
}

// Goes through the ways an alert can end, with a new alert for each. Only the press on "Update
// Now" may give true. Return and Escape, closing, and destruction without an answer must all give
// false, so that work in progress is not lost by accident.
TEST(UpdateInterruptionAlertTest, OnlyAPressOnUpdateNowUpdatesAndEachAlertAnswersOnce)
{
    platform::MemoryDefaultsStore defaults;
    design::AccentStore accent(defaults, true);
    const QStringList reasons{QStringLiteral("The dictation recording in progress will be lost.")};
    struct Way {
        const char *name;
        std::function<void(UpdateInterruptionAlert &)> answer;
        bool updateNow;
    };
    // Makes an answer that sends the key event straight to the alert, so the test does not depend
    // on which window has the keyboard.
    const auto key = [](Qt::Key k) {
        return [k](UpdateInterruptionAlert &alert) {
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
            QCoreApplication::sendEvent(&alert, &press);
        };
    };
    const QList<Way> ways{
        {"Update Now", [](UpdateInterruptionAlert &a) { a.press(QStringLiteral("Update Now")); }, true},
        {"Wait", [](UpdateInterruptionAlert &a) { a.press(QStringLiteral("Wait")); }, false},
        {"Return", key(Qt::Key_Return), false},
        {"Escape", key(Qt::Key_Escape), false},
        {"closing", [](UpdateInterruptionAlert &a) { a.close(); }, false},
        {"destroyed unanswered", [](UpdateInterruptionAlert &) {}, false},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        // Declared outside the inner block because the alert's destructor may still add an answer.
        // The list is compared after the block, when the alert is gone.
        QList<bool> answers;
        {
            UpdateInterruptionAlert alert(accent, reasons, [&](bool now) { answers.append(now); });
            EXPECT_EQ(alert.buttonTitles(), (QStringList{"Update Now", "Wait"}));
            EXPECT_EQ(alert.informativeTextShown(), UpdateInterruptionAlert::informativeText(reasons));
            way.answer(alert);
            // Skipped for the row that leaves the alert unanswered: there the press would be the
            // first answer and would turn the expected false into true.
            if (!answers.isEmpty())
                alert.press(QStringLiteral("Update Now")); // a later press is no second answer
        }
        // Comparing the whole list checks the value and the count together: for "Wait" it must be
        // exactly one false, even after the extra press.
        EXPECT_EQ(answers, QList<bool>{way.updateNow});
    }

    // A further alert with two reasons, made just for its picture; its answer is ignored.
    UpdateInterruptionAlert look(accent, reasons + QStringList{QStringLiteral("The file transcription in progress "
                                                                              "will be cancelled.")},
                                 [](bool) {});
    const QString folder = (ferrick::buildtree::binaryDir() + QStringLiteral("/update-window"));
    QDir().mkpath(folder);
    look.grab().save(folder + QStringLiteral("/interruption.png"));
}

/// The user driver the feature gets instead of windows.
class SilentDriver final : public update::UpdateUserDriver
{
public:
    void showCheckingForUpdates() override {}
    // Drops the callback without calling it, so a found update would stay unanswered. The install
    // tests check what gets built and do not carry an update through.
    void showUpdateFound(const update::AppcastItem &, bool, std::function<void(FoundChoice)>) override {}
    void showUpToDate(const QString &) override {}
    void showDownloadStarted() override {}
    void showDownloadProgress(qint64, qint64) override {}
    void showExtractionStarted() override {}
    void showReadyToInstallAndRelaunch(std::function<void(bool)>) override {}
    void showInstalling(bool) override {}
    void showUpdateError(const QString &) override {}
    void showUpdateInFocus() override {}
    void dismissUpdateInstallation() override {}
};

// Covers the choice made at install time. A test writes an Info.plist with a public key, may put
// test keys into the defaults, and then calls install() to see whether a controller, a test
// channel or neither comes back.
class UpdateFeatureInstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_bundlePath = m_dir.filePath(QStringLiteral("Ondrel.app"));
        QDir().mkpath(m_bundlePath + QStringLiteral("/Contents"));
        m_services.notifications = &m_notifications;
        // Replaces the real update window, so installing the feature opens none.
        m_services.makeWindows = [](design::AccentStore &) { return std::make_unique<SilentDriver>(); };
    }

    // Must run before install(), which is given the bundle at this path. Only the public key
    // varies; the build number and feed address stay the same, so differences between tests come
    // from the key or the defaults.
    void writeInfo(const QString &publicKey)
    {
        QFile info(m_bundlePath + QStringLiteral("/Contents/Info.plist"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(QStringLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                  "<key>CFBundleVersion</key><string>25</string>"
                                  "<key>SUFeedURL</key><string>https://127.0.0.1:9/appcast.xml</string>"
                                  "<key>SUPublicEDKey</key><string>%1</string></dict></plist>")
                       .arg(publicKey)
                       .toUtf8());
    }

    // The clock is fixed at 10000.0 seconds. Tests that store an arming time subtract from that
    // number to choose its age.
    std::unique_ptr<UpdateFeature> install(bool testChannelsAllowed)
    {
        return UpdateFeature::install(UpdateFeature::Inputs{platform::ApplicationBundle(m_bundlePath), m_defaults,
                                                            m_queue, [] { return 10000.0; }, m_accent, m_reminder,
                                                            m_services, testChannelsAllowed, true, {}, {}});
    }

    platform::CaptureLogSink::Installed m_log;
    QTemporaryDir m_dir;
    QString m_bundlePath;
    platform::MemoryDefaultsStore m_defaults;
    // Built over m_defaults, so it has to stay below it: members are constructed in the order they
    // are declared.
    design::AccentStore m_accent{m_defaults, true};
    update::GentleUpdateReminder m_reminder;
    TestMainQueue m_queue;
    platform::FakeDistributedNotificationCenter m_notifications;
    UpdateServices m_services;
};

TEST_F(UpdateFeatureInstallTest, AUsableKeyGivesTheProductionUpdater)
{
    // A real public key in base64, the form the plist carries, as opposed to the placeholder text
    // in the next test.
    writeInfo(QString::fromLatin1(UpdateTestKeys::make().publicKey.toBase64()));
    auto feature = install(false);
    ASSERT_NE(feature->controller, nullptr);
    EXPECT_TRUE(feature->controller->showsUpdateControls());
    EXPECT_TRUE(feature->controller->automaticChecksEnabled());
    EXPECT_EQ(feature->testChannel, nullptr);
    // Nothing in the test sets this hook; installing the production updater connects it to the
    // reminder.
    ASSERT_TRUE(m_reminder.showUpdate);
}

TEST_F(UpdateFeatureInstallTest, ThePlaceholderKeyDisablesUpdatesWithOneLine)
{
    writeInfo(QStringLiteral("REPLACE_WITH_SUPublicEDKey"));
    auto feature = install(false);
    // With the placeholder no updater is built, but install() still returns a feature object, so
    // callers have to check the controller itself.
    EXPECT_EQ(feature->controller, nullptr);
    EXPECT_TRUE(m_log->contains(platform::LogLevel::Notice,
                                QStringLiteral("Ondrel: SUPublicEDKey is unset/placeholder — auto-update disabled")));
}

TEST_F(UpdateFeatureInstallTest, ArmedKeysOnlyCountInTestBuildsAndStaleOnesAreRemoved)
{
    writeInfo(QString::fromLatin1(UpdateTestKeys::make().publicKey.toBase64()));
    m_defaults.setValue(tc::defaultsKey, true);
    // Armed 10 seconds before the fixed clock, so the keys are fresh. That the first install gives
    // no test channel is therefore due to its false argument and not to their age.
    m_defaults.setValue(tc::armedAtKey, 10000.0 - 10);
    m_defaults.setValue(tc::feedDefaultsKey, QStringLiteral("http://127.0.0.1:9/appcast.xml"));

    auto production = install(false);
    EXPECT_EQ(production->testChannel, nullptr);
    EXPECT_NE(production->controller, nullptr);
    EXPECT_TRUE(m_defaults.contains(tc::defaultsKey)); // left in place
    // The first feature is gone before the second is installed, because both are built over the
    // same defaults, reminder and queue.
    production.reset();

    // 10000 - 1801 = 8199, an age of 1801 seconds, which counts as stale. Test channels are
    // allowed this time, so the age alone decides: the production updater is used and the leftover
    // keys are removed.
    m_defaults.setValue(tc::armedAtKey, 10000.0 - 1801);
    auto afterStale = install(true);
    EXPECT_EQ(afterStale->testChannel, nullptr);
    EXPECT_NE(afterStale->controller, nullptr);
    EXPECT_FALSE(m_defaults.contains(tc::defaultsKey));
    EXPECT_TRUE(m_log->contains(platform::LogLevel::Notice, QStringLiteral("leftover FKTestUpdaterControl keys")));
}

} // namespace
} // namespace ferrick::app
