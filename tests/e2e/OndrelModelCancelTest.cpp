// Cancel during a speech-model download, pressed with the pointer as a person
// presses it (down, a short hold, up) while the download moves on from a slow
// loopback source and its progress changes on screen several times a second:
// ten times in a row, each press stops the download, on Settings ▸ Dictation,
// on the welcome's setup page and on its dictation try-it page.
// Before the X11 headers, whose macros (Success, None …) clash with its names.
#include "HeldModelServer.h"

#include "AccessibleCase.h"
#include "SettingsPageDriver.h"
#include "WelcomeDesktopTest.h"
#include "support/UpdateTestFeed.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
constexpr int rounds = 10;
/// How long the button is held down: a quick, ordinary click.
constexpr auto hold = 150ms;
const QString servedKey = QStringLiteral("whisper:large-v3-turbo");
const QString cancelName = QStringLiteral("Cancel downloading Large v3 Turbo");

/// A model of 4 MiB served 2 KiB every 20 ms (about 40 s for the whole): each
/// download moves on all the time and none ends during a round.
std::unique_ptr<HeldModelServer> servePaced(const QString &root, const QString &sources)
{
    QString certificate, key;
    if (!update::testsupport::makeLoopbackCertificate(root, &certificate, &key))
        return nullptr;
    QByteArray model(4 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(89);
    for (char &byte : model)
        byte = char(generator.bounded(256));
    auto server = std::make_unique<HeldModelServer>(certificate, key, model, 0, HeldModelServer::Pace{2048, 20ms});
    if (!server->isRunning() || !server->writeSources(sources, certificate, servedKey))
        return nullptr;
    return server;
}

/// Runs the rounds as a person does with the pointer: a click on Download
/// (`downloadName`, found where a screen reader sees it), then, once the
/// source sends the download and its progress moves on screen, a press on
/// Cancel, which stands at the trailing end of the same place; then a short
/// wait for Download to come back. Returns how many of the presses stopped
/// the download; a press that did not is followed by quick clicks until one
/// does, so every round starts idle.
template<typename Case>
int cancelRounds(Case &test, AccessibleTree &objects, HeldModelServer &server, const QString &downloadName,
                 const std::function<QRect()> &windowNow, std::vector<QString> *misses)
{
    int stopped = 0;
    for (int round = 0; round < rounds; ++round) {
        std::optional<QRect> download;
        // The window is read at each look: a welcome window slides to its
        // corner on a try-it page, and is pressed once it stands there (the
        // same place at two looks in a row).
        QRect window;
        QRect lastLook;
        test.windows().waitUntil(
            [&] {
                window = windowNow();
                const bool still = window == std::exchange(lastLook, window);
                const auto found = objects.find(downloadName);
                download = found ? objects.extents(*found) : std::nullopt;
                return still && download && !download->isEmpty() && window.contains(download->center());
            },
            deadline);
        if (!download || download->isEmpty() || !window.contains(download->center())) {
            const auto rectText = [](const QRect &r) {
                return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            };
            misses->push_back(QStringLiteral("round %1: no Download in view (%2; the window at %3)")
                                  .arg(round + 1)
                                  .arg(download ? QStringLiteral("it is at ") + rectText(*download)
                                                : QStringLiteral("none on the bus"),
                                       rectText(window)));
            return stopped;
        }
        const int asked = server.requests();
        test.input().clickAt(download->center());
        // The source is sending this download: its progress changes on screen.
        if (!test.windows().waitUntil([&] { return server.requests() > asked && server.sent() >= 32 * 1024; },
                                      deadline)) {
            misses->push_back(QStringLiteral("round %1: the download did not start").arg(round + 1));
            return stopped;
        }
        const QPoint cancelAt(download->right() - 10, download->center().y());
        // Where a screen reader sees Cancel, it is under that point.
        if (const auto cancel = objects.waitFor(cancelName, 5s)) {
            const std::optional<QRect> box = objects.extents(*cancel);
            if (box && !box->isEmpty() && !box->contains(cancelAt)) {
                misses->push_back(QStringLiteral("round %1: Cancel is elsewhere").arg(round + 1));
                return stopped;
            }
        }
        test.input().moveTo(cancelAt);
        if (round == 0)
            test.saveScreenshot(QStringLiteral("downloading"));
        test.input().press();
        std::this_thread::sleep_for(hold);
        test.input().release();
        if (objects.waitFor(downloadName, 5s)) {
            ++stopped;
            continue;
        }
        misses->push_back(QStringLiteral("round %1: the press did not cancel").arg(round + 1));
        if (!test.windows().waitUntil(
                [&] {
                    test.input().clickAt(cancelAt);
                    return objects.waitFor(downloadName, 1s).has_value();
                },
                deadline))
            return stopped;
    }
    return stopped;
}

QString joined(const std::vector<QString> &lines)
{
    QStringList list(lines.begin(), lines.end());
    return list.join(QStringLiteral("; "));
}

/// A case over `Base` whose rounds read the screen as a screen reader does and press with the pointer.
template<typename Base>
class ModelCancelCase : public AccessibleCase<Base>
{
public:
    using PrivateDesktopTest::input;
    using PrivateDesktopTest::saveScreenshot;
    using PrivateDesktopTest::windows;
};

using OndrelSettingsModelCancel = ModelCancelCase<PrivateDesktopTest>;
using OndrelWelcomeModelCancel = ModelCancelCase<WelcomeDesktopTest>;

} // namespace

TEST_F(OndrelSettingsModelCancel, CancelPressedWithThePointerStopsEveryDownload)
{
    const QString sources = desktop().rootPath() + QStringLiteral("/model-sources.json");
    const auto server = servePaced(desktop().rootPath(), sources);
    ASSERT_TRUE(server);
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                         {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")},
                                          {QStringLiteral("ONDREL_TEST_MODEL_SOURCES"), sources}}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const auto notch = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline);
    ASSERT_TRUE(notch);
    input().clickAt(notch->geometry.center());
    const auto panel = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    const std::optional<QRect> area = openSettingsPage(windows(), input(), *panel, deadline);
    ASSERT_TRUE(area) << "the gear did not open the settings page";
    // Down walks the sidebar to Dictation (General, Modules, Shortcuts, Clipboard, Dictation).
    for (int i = 0; i < 4; ++i) {
        const QImage before = windows().grab(*area);
        ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
        ASSERT_TRUE(windows().waitUntil([&] { return differingPixels(windows().grab(*area), before) > 50; }, deadline));
        ASSERT_TRUE(waitUntilStill(*area));
    }
    AccessibleTree &objects = tree(pid);
    const QString downloadName = QStringLiteral("Download the Large v3 Turbo model");
    ASSERT_TRUE(objects.waitFor(downloadName, deadline)) << "no Download for Large v3 Turbo";
    // Tab leaves the sidebar for the general rows and then the two Download
    // buttons: the page scrolls Large v3 Turbo's into view.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(input().pressChord(QStringLiteral("Tab")));
    ASSERT_TRUE(waitUntilStill(*area));

    std::vector<QString> misses;
    const int stopped = cancelRounds(*this, objects, *server, downloadName, [&] { return *area; }, &misses);
    saveScreenshot(QStringLiteral("after-rounds"));
    EXPECT_EQ(stopped, rounds) << joined(misses).toStdString();
    EXPECT_FALSE(QFileInfo::exists(desktop().ondrelDataDirectory() + QStringLiteral("/models/ggml-large-v3-turbo.bin")));
}

TEST_F(OndrelWelcomeModelCancel, CancelPressedWithThePointerStopsEveryDownloadOnTheSetupPage)
{
    const QString sources = desktop().rootPath() + QStringLiteral("/model-sources.json");
    const auto server = servePaced(desktop().rootPath(), sources);
    ASSERT_TRUE(server);
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    OndrelProcess &ondrel = start({{QStringLiteral("ONDREL_TEST_MODEL_SOURCES"), sources}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const auto welcome = waitForWelcome(pid);
    ASSERT_TRUE(welcome) << windows().describeAll().toStdString();
    press(*welcome, QStringLiteral("Return"));
    ASSERT_TRUE(waitForStored(stepKey, 3));
    press(*welcome, QStringLiteral("Return"));
    ASSERT_TRUE(waitForStored(stepKey, 4)) << "Return did not reach the setup page";
    AccessibleTree &objects = tree(pid);
    const QString downloadName = QStringLiteral("Download Large v3 Turbo");
    ASSERT_TRUE(objects.waitFor(downloadName, deadline)) << "no Download on the setup page";

    std::vector<QString> misses;
    const int stopped = cancelRounds(*this, objects, *server, downloadName, [&] { return welcome->geometry; }, &misses);
    saveScreenshot(QStringLiteral("after-rounds"));
    EXPECT_EQ(stopped, rounds) << joined(misses).toStdString();
    EXPECT_FALSE(QFileInfo::exists(desktop().ondrelDataDirectory() + QStringLiteral("/models/ggml-large-v3-turbo.bin")));
}

TEST_F(OndrelWelcomeModelCancel, CancelPressedWithThePointerStopsEveryDownloadOnTheDictationTryItPage)
{
    const QString sources = desktop().rootPath() + QStringLiteral("/model-sources.json");
    const auto server = servePaced(desktop().rootPath(), sources);
    ASSERT_TRUE(server);
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    OndrelProcess &ondrel = start({{QStringLiteral("ONDREL_TEST_MODEL_SOURCES"), sources}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const auto welcome = waitForWelcome(pid);
    ASSERT_TRUE(welcome) << windows().describeAll().toStdString();
    // Introduction, modules, setup and the hub's try-it page, each with Return.
    // The window may stand elsewhere on a try-it page: it is looked up before each press.
    for (const int next : {3, 4, 5, 6}) {
        const auto now = waitForStillWelcome(pid);
        ASSERT_TRUE(now);
        press(*now, QStringLiteral("Return"));
        ASSERT_TRUE(waitForStored(stepKey, next)) << "Return did not reach step " << next;
    }
    AccessibleTree &objects = tree(pid);
    const QString downloadName = QStringLiteral("Download Large v3 Turbo");
    ASSERT_TRUE(objects.waitFor(downloadName, deadline)) << "no model card on the dictation try-it page";
    ASSERT_TRUE(waitForWelcome(pid));

    std::vector<QString> misses;
    const auto welcomeNow = [&] {
        const auto now = waitForWelcome(pid);
        return now ? now->geometry : QRect();
    };
    const int stopped = cancelRounds(*this, objects, *server, downloadName, welcomeNow, &misses);
    saveScreenshot(QStringLiteral("after-rounds"));
    EXPECT_EQ(stopped, rounds) << joined(misses).toStdString();
}

} // namespace ferrick::e2e
