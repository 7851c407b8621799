// Now playing in the running Ondrel on a private desktop, against the MPRIS
// player fixture: a playing track shows its glance in the notch for 3 s; the
// Media tab shows the title, "artists · album", the art's pixels and a moving
// time, and its controls reach the player (play/pause, next, a click at a
// quarter of the bar, a speed); a browser's track cannot skip; a player that
// quits leaves "Nothing playing" and a new one shows when the panel opens
// again. The one-shot reader reads without a stream helper, and a player that
// answers with errors makes it give up for the stream helper, saying so. A
// stream helper that ended starts again when the panel opens on any tab.
// A killed Ondrel leaves no helper behind.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "FileWait.h"
#include "TargetPaths.h"
#include "PlayerFixtures.h"
#include "PrivateDesktopTest.h"

#include <QDir>

#include <sys/stat.h>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <csignal>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

/// The pids of this test's Ondrel's helper processes running `verb` (not those
/// of a test running beside it).
QList<pid_t> helpers(const QString &verb)
{
    QList<pid_t> found;
    for (const pid_t pid : descendantsOf(::getpid())) {
        const QList<QByteArray> argv = commandLineOf(pid);
        if (argv.size() > 1 && argv.at(0).endsWith("/mpris-adapter") && argv.at(1) == verb.toUtf8())
            found.append(pid);
    }
    return found;
}

class OndrelMedia : public PrivateDesktopTest
{
protected:
    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        QImage art(32, 32, QImage::Format_RGB32);
        art.fill(QColor(0x20, 0xA0, 0x60));
        m_art = desktop().logsPath() + QStringLiteral("/art.png");
        art.save(m_art);
    }

    bool command(const QString &name, const QString &extraKey = {}, const QString &extraValue = {})
    {
        QString payload = QStringLiteral("dict:string:string:command,") + name;
        if (!extraKey.isEmpty())
            payload += u',' + extraKey + u',' + extraValue;
        return runOnDesktop(QStringLiteral("dbus-send"),
                            {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                             QStringLiteral("/app/ferrick/DistributedNotifications"),
                             QStringLiteral("app.ferrick.DistributedNotifications.Notification"),
                             QStringLiteral("string:app.ferrick.test.media.command"), payload});
    }

    /// The first snapshot for which `matches` holds; the last one seen otherwise.
    /// `askedAt`, when given, is when the snapshot that matched was asked for.
    std::optional<QJsonObject> waitForSnapshot(const std::function<bool(const QJsonObject &)> &matches,
                                               std::chrono::milliseconds within = deadline,
                                               std::chrono::steady_clock::time_point *askedAt = nullptr)
    {
        const auto end = std::chrono::steady_clock::now() + within;
        std::optional<QJsonObject> last;
        while (std::chrono::steady_clock::now() < end) {
            QFile::remove(snapshotPath(QStringLiteral("media")));
            if (askedAt)
                *askedAt = std::chrono::steady_clock::now();
            if (!command(QStringLiteral("snapshot")))
                return std::nullopt;
            const auto answerBy = std::chrono::steady_clock::now() + 5s;
            while (!QFile::exists(snapshotPath(QStringLiteral("media"))) && std::chrono::steady_clock::now() < answerBy)
                std::this_thread::sleep_for(20ms);
            QFile file(snapshotPath(QStringLiteral("media")));
            if (file.open(QIODevice::ReadOnly)) {
                last = QJsonDocument::fromJson(file.readAll()).object();
                if (matches(*last))
                    return last;
            }
            std::this_thread::sleep_for(100ms);
        }
        m_lastSnapshot = last ? QString::fromUtf8(QJsonDocument(*last).toJson()) : QStringLiteral("(none)");
        return std::nullopt;
    }

    /// A media player on the desktop's session bus, once its name is there.
    std::unique_ptr<SpawnedProgram> startPlayer(const QString &name, const QStringList &more = {})
    {
        return startMediaPlayer(desktop(), name, more, deadline);
    }
    QString playerOutput(const QString &name) { return e2e::playerOutput(desktop(), name); }
    bool playerSaid(const QString &name, const QString &line)
    {
        return waitForLineInFile(playerOutput(name), [&](const QString &l) { return l == line; }, deadline).has_value();
    }
    QStringList trackOne() const
    {
        return {QStringLiteral("--title"), QStringLiteral("Track 1"), QStringLiteral("--title"), QStringLiteral("Track 2"),
                QStringLiteral("--artist"), QStringLiteral("Artist A"), QStringLiteral("--artist"),
                QStringLiteral("Artist B"), QStringLiteral("--album"), QStringLiteral("Album"),
                QStringLiteral("--length"), QStringLiteral("200"), QStringLiteral("--art-url"),
                QStringLiteral("file://") + m_art};
    }

    OndrelProcess &startWithChannel(bool oneShotReader = false)
    {
        EXPECT_TRUE(writeDefault(QStringLiteral("FKTestMediaControl"), QStringLiteral("-bool"), QStringLiteral("true")));
        EXPECT_TRUE(writeDefault(QStringLiteral("ferrick.media.jxaReaderEnabled"), QStringLiteral("-bool"),
                                 oneShotReader ? QStringLiteral("true") : QStringLiteral("false")));
        QFile::remove(snapshotPath(QStringLiteral("media")));
        return startOndrel({{QStringLiteral("--gate-no-banner")},
                            {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")},
                             {QStringLiteral("ONDREL_DEBUG_LOG"), QStringLiteral("1")}}});
    }

    /// The centre of a control the tab describes.
    static QPoint centre(const QJsonObject &control)
    {
        return {control.value("x").toInt() + control.value("width").toInt() / 2,
                control.value("y").toInt() + control.value("height").toInt() / 2};
    }

    QString m_art;
    QString m_lastSnapshot;
};

/// The tab shows `title` and has come to rest: its controls stand where they
/// stood in the snapshot before (the panel grows open with an animation).
auto tabShows(const QString &title)
{
    return [title, before = std::make_shared<QJsonObject>()](const QJsonObject &s) {
        const QJsonObject tab = s.value("tab").toObject();
        const QJsonObject place = tab.value("playPause").toObject();
        const bool resting = place.value("x") == before->value("x") && place.value("y") == before->value("y");
        *before = place;
        return tab.value("title").toString() == title && resting;
    };
}

TEST_F(OndrelMedia, APlayingTrackShowsInTheNotchAndTheMediaTabWhoseControlsReachThePlayer)
{
    OndrelProcess &ondrel = startWithChannel();
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("running").toBool(); }))
        << m_lastSnapshot.toStdString();
    auto player = startPlayer(QStringLiteral("mediafixture"), trackOne());

    // The glance for 3 s, then gone. Timed from when the snapshot that showed
    // it was asked for: the screenshot and a slow machine's reads come after.
    std::chrono::steady_clock::time_point start;
    const auto glance = waitForSnapshot(
        [](const QJsonObject &s) { return s.value("glance").toString().startsWith(QStringLiteral("♪ Track 1 · Artist A")); },
        deadline, &start);
    saveScreenshot(QStringLiteral("glance"));
    ASSERT_TRUE(glance) << m_lastSnapshot.toStdString();
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("glance").toString().isEmpty(); }, 10s))
        << m_lastSnapshot.toStdString();
    const auto shownFor = std::chrono::steady_clock::now() - start;
    EXPECT_GT(shownFor, 1s) << "the glance left at once";

    // The Media tab.
    ASSERT_TRUE(command(QStringLiteral("open")));
    auto tab = waitForSnapshot(tabShows(QStringLiteral("Track 1")));
    ASSERT_TRUE(tab) << m_lastSnapshot.toStdString();
    saveScreenshot(QStringLiteral("media-tab"));
    QJsonObject shown = tab->value("tab").toObject();
    EXPECT_EQ(shown.value("subtitle").toString(), QStringLiteral("Artist A, Artist B · Album"));
    EXPECT_TRUE(shown.value("artworkImage").toBool());
    EXPECT_EQ(shown.value("artworkPixel").toString(), QStringLiteral("#20a060"));
    const QString firstTime = shown.value("elapsed").toString();
    EXPECT_TRUE(waitForSnapshot([&](const QJsonObject &s) {
        return s.value("tab").toObject().value("elapsed").toString() != firstTime;
    }, 5s)) << "the time does not move";
    EXPECT_TRUE(shown.value("next").toObject().value("enabled").toBool());

    input().clickAt(centre(shown.value("playPause").toObject()));
    EXPECT_TRUE(playerSaid(QStringLiteral("mediafixture"), QStringLiteral("call PlayPause")));
    input().clickAt(centre(shown.value("next").toObject()));
    EXPECT_TRUE(playerSaid(QStringLiteral("mediafixture"), QStringLiteral("call Next")));
    tab = waitForSnapshot(tabShows(QStringLiteral("Track 2")));
    ASSERT_TRUE(tab) << m_lastSnapshot.toStdString();
    const QJsonObject bar = tab->value("tab").toObject().value("bar").toObject();
    input().clickAt({bar.value("x").toInt() + bar.value("width").toInt() / 4,
                     bar.value("y").toInt() + bar.value("height").toInt() / 2});
    // A click lands on a whole pixel: a quarter of the bar is 50 s within one pixel's worth.
    const QString prefix = QStringLiteral("call SetPosition /org/ondrel/track/2 ");
    const auto moved = waitForLineInFile(playerOutput(QStringLiteral("mediafixture")),
                                         [&](const QString &line) { return line.startsWith(prefix); }, deadline);
    ASSERT_TRUE(moved);
    const double pixel = 200e6 / bar.value("width").toInt();
    EXPECT_NEAR(moved->mid(prefix.size()).toDouble(), 50e6, pixel) << moved->toStdString();
    ASSERT_TRUE(command(QStringLiteral("speed"), QStringLiteral("rate"), QStringLiteral("1.5")));
    EXPECT_TRUE(playerSaid(QStringLiteral("mediafixture"), QStringLiteral("set Rate 1.5")));

    // The player quits: nothing playing; a new one shows when the panel opens again.
    player->stop();
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("tab").toObject().value("empty").toBool(); }))
        << m_lastSnapshot.toStdString();
    saveScreenshot(QStringLiteral("nothing-playing"));
    ASSERT_TRUE(command(QStringLiteral("close")));
    auto browser = startPlayer(QStringLiteral("browserfixture"),
                               {QStringLiteral("--title"), QStringLiteral("Clip"), QStringLiteral("--desktop-entry"),
                                QStringLiteral("firefox")});
    ASSERT_TRUE(command(QStringLiteral("open")));
    tab = waitForSnapshot(tabShows(QStringLiteral("Clip")));
    ASSERT_TRUE(tab) << m_lastSnapshot.toStdString();
    saveScreenshot(QStringLiteral("browser"));
    EXPECT_FALSE(tab->value("tab").toObject().value("next").toObject().value("enabled").toBool());
    EXPECT_FALSE(tab->value("tab").toObject().value("previous").toObject().value("enabled").toBool());
    EXPECT_TRUE(tab->value("tab").toObject().value("playPause").toObject().value("enabled").toBool());
}

/// The Media tab with the keyboard alone, read as a screen reader reads it.
class OndrelMediaKeyboard : public OndrelMedia
{
protected:
    void SetUp() override
    {
        OndrelMedia::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        m_bus = std::make_unique<AccessibilityBus>(desktop(), true);
        if (m_bus->lacksProgram())
            GTEST_SKIP() << m_bus->failure().toStdString();
        ASSERT_TRUE(m_bus->isRunning()) << m_bus->failure().toStdString();
    }

    void TearDown() override
    {
        m_tree.reset();
        m_bus.reset();
        OndrelMedia::TearDown();
    }

    /// The spoken name of the deepest object that has the keyboard, if any.
    std::optional<QString> focusedName()
    {
        const QList<AccessibleRef> found = m_tree->findAll(
            QString(), [&](const AccessibleRef &r) { return m_tree->hasState(r, AccessibleTree::focusedState); });
        if (found.isEmpty())
            return std::nullopt;
        return m_tree->name(found.back());
    }

    /// Presses Tab until the object named `name` has the keyboard (at most
    /// `presses` times); the names met on the way go to `met`.
    bool tabTo(const QString &name, QStringList &met, int presses = 40)
    {
        for (int i = 0; i < presses; ++i) {
            const std::optional<QString> before = focusedName();
            if (before == name)
                return true;
            if (!input().pressChord(QStringLiteral("Tab")))
                return false;
            std::optional<QString> now;
            windows().waitUntil([&] { return (now = focusedName()) && now != before; }, 3s);
            met.append(now.value_or(QStringLiteral("(nothing)")));
        }
        return focusedName() == name;
    }

    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<AccessibleTree> m_tree;
};

// A playing track: Tab from the panel's strip reaches Previous, then Pause,
// each named and focused as a screen reader reads it; Space on Pause pauses
// the player, and the button then reads Play.
TEST_F(OndrelMediaKeyboard, PauseReachedByTabPausesThePlayingPlayer)
{
    auto player = startPlayer(QStringLiteral("mediafixture"), trackOne());
    ASSERT_TRUE(playerSaid(QStringLiteral("mediafixture"), QStringLiteral("status Playing")));
    OndrelProcess &ondrel = startWithChannel();
    ASSERT_TRUE(ondrel.isStarted());
    m_tree = std::make_unique<AccessibleTree>(m_bus->address(), ondrel.pid());
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) {
        return s.value("current").toObject().value("title").toString() == QStringLiteral("Track 1");
    })) << m_lastSnapshot.toStdString();
    ASSERT_TRUE(command(QStringLiteral("open")));
    ASSERT_TRUE(waitForSnapshot(tabShows(QStringLiteral("Track 1")))) << m_lastSnapshot.toStdString();
    // The open panel has the keyboard: something in it is focused.
    ASSERT_TRUE(windows().waitUntil([&] { return focusedName().has_value(); }, deadline))
        << "nothing in the panel has the keyboard";

    QStringList met;
    ASSERT_TRUE(tabTo(QStringLiteral("Pause"), met)) << "Tab never reached Pause: " << met.join(" | ").toStdString();
    EXPECT_TRUE(met.contains(QStringLiteral("Previous"))) << met.join(" | ").toStdString();
    EXPECT_FALSE(met.contains(QString())) << "a Tab stop without a name: " << met.join(" | ").toStdString();
    saveScreenshot(QStringLiteral("media-pause-focused"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    EXPECT_TRUE(playerSaid(QStringLiteral("mediafixture"), QStringLiteral("status Paused")));
    // The same button, still with the keyboard, now offers Play.
    EXPECT_TRUE(windows().waitUntil([&] { return focusedName() == QStringLiteral("Play"); }, deadline))
        << focusedName().value_or(QStringLiteral("(nothing)")).toStdString();

    // Tab goes on to Next and the options, and leaves the tab for the footer or the strip.
    met.clear();
    ASSERT_TRUE(tabTo(QStringLiteral("More playback options"), met)) << met.join(" | ").toStdString();
    EXPECT_EQ(met, (QStringList{"Next", "More playback options"}));
}

TEST_F(OndrelMedia, AHelperThatEndedStartsAgainWhenThePanelOpensOnAnyTab)
{
    OndrelProcess &ondrel = startWithChannel();
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("running").toBool(); }))
        << m_lastSnapshot.toStdString();
    QList<pid_t> streams;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while ((streams = helpers(QStringLiteral("stream"))).isEmpty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(streams.isEmpty()) << "no stream helper runs";
    for (const pid_t pid : streams)
        ::kill(pid, SIGKILL);
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return !s.value("running").toBool(); }))
        << m_lastSnapshot.toStdString();

    // A click on the notch opens the panel on its overview; the Media tab is never built.
    const QRect screen = desktop().monitorGeometries().first();
    const auto notch = windows().waitForWindow(
        [&](const WindowInfo &w) {
            return w.pid == ondrel.pid() && w.isViewable && w.isFrameless()
                && std::abs(w.geometry.center().x() - screen.center().x()) <= 2 && w.geometry.top() <= screen.top() + 4;
        },
        deadline);
    ASSERT_TRUE(notch) << windows().describeAll().toStdString();
    input().clickAt(notch->geometry.center());
    const auto open = waitForSnapshot([](const QJsonObject &s) { return s.value("panelOpen").toBool(); });
    ASSERT_TRUE(open) << m_lastSnapshot.toStdString();
    EXPECT_FALSE(open->contains("tab")) << "the Media tab was built";
    ASSERT_TRUE(command(QStringLiteral("close")));
    const auto closed = waitForSnapshot(
        [](const QJsonObject &s) { return !s.value("panelOpen").toBool() && s.value("running").toBool(); });
    ASSERT_TRUE(closed) << m_lastSnapshot.toStdString();
    EXPECT_FALSE(closed->contains("tab"));

    // The reader runs again: a player's new track gives its glance.
    auto player = startPlayer(QStringLiteral("mediafixture"), trackOne());
    const auto glance = waitForSnapshot([](const QJsonObject &s) {
        return s.value("glance").toString().startsWith(QStringLiteral("♪ Track 1 · Artist A"));
    });
    saveScreenshot(QStringLiteral("glance-after-revival"));
    ASSERT_TRUE(glance) << m_lastSnapshot.toStdString();
    EXPECT_FALSE(helpers(QStringLiteral("stream")).isEmpty());
}

TEST_F(OndrelMedia, TheOneShotReaderReadsWithoutAStreamAndGivesUpOnAnErringPlayer)
{
    auto player = startPlayer(QStringLiteral("mediafixture"), trackOne());
    OndrelProcess &ondrel = startWithChannel(true);
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) {
        return s.value("current").toObject().value("title").toString() == QStringLiteral("Track 1");
    })) << m_lastSnapshot.toStdString();
    EXPECT_TRUE(helpers(QStringLiteral("stream")).isEmpty()) << "a stream helper runs";

    // A player that answers with errors: the third read gives up for the stream helper.
    player->stop();
    auto erring = startPlayer(QStringLiteral("erringfixture"), trackOne() + QStringList{QStringLiteral("--error")});
    // Opening the panel reads at once; each failure reads again 5 s later.
    ASSERT_TRUE(command(QStringLiteral("open")));
    const auto refused = waitForSnapshot([](const QJsonObject &s) { return !s.value("refusal").toString().isEmpty(); },
                                         40s);
    ASSERT_TRUE(refused) << m_lastSnapshot.toStdString();
    EXPECT_TRUE(refused->value("refusal").toString().startsWith(QStringLiteral("The system returned an answer")));

    const auto end = std::chrono::steady_clock::now() + 10s;
    while (helpers(QStringLiteral("stream")).isEmpty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(helpers(QStringLiteral("stream")).isEmpty()) << "no stream helper started";
}

TEST_F(OndrelMedia, ArtThatIsNoFileOrTooLargeGivesNoArtAndATitleShowsLiterally)
{
    const QString fifo = desktop().logsPath() + QStringLiteral("/art.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString large = desktop().logsPath() + QStringLiteral("/large.png");
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(50 * 1024 * 1024));
    }
    OndrelProcess &ondrel = startWithChannel();
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("running").toBool(); }))
        << m_lastSnapshot.toStdString();
    ASSERT_TRUE(command(QStringLiteral("open")));
    const QList<std::pair<QString, QString>> cases{{QStringLiteral("<b>x</b> & y"), fifo},
                                                   {QStringLiteral("Zero"), QStringLiteral("/dev/zero")},
                                                   {QStringLiteral("Large"), large}};
    int n = 0;
    for (const auto &[title, art] : cases) {
        const QString name = QStringLiteral("artfixture%1").arg(++n);
        auto player = startPlayer(name, {QStringLiteral("--title"), title, QStringLiteral("--art-url"),
                                         QStringLiteral("file://") + art});
        const auto shown = waitForSnapshot(tabShows(title), 15s);
        ASSERT_TRUE(shown) << title.toStdString() << m_lastSnapshot.toStdString();
        EXPECT_FALSE(shown->value("tab").toObject().value("artworkImage").toBool()) << title.toStdString();
        if (n == 1)
            saveScreenshot(QStringLiteral("literal-title"));
        player->stop();
        ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("tab").toObject().value("empty").toBool(); }))
            << m_lastSnapshot.toStdString();
    }
}

TEST_F(OndrelMedia, AKilledOndrelLeavesNoHelper)
{
    auto player = startPlayer(QStringLiteral("mediafixture"), trackOne());
    OndrelProcess &ondrel = startWithChannel();
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("current").toObject().contains("title"); }))
        << m_lastSnapshot.toStdString();
    const QList<pid_t> streams = helpers(QStringLiteral("stream"));
    ASSERT_FALSE(streams.isEmpty());
    ::kill(ondrel.pid(), SIGKILL);
    const auto end = std::chrono::steady_clock::now() + 10s;
    auto alive = [&] {
        for (const pid_t pid : streams)
            if (QFile::exists(QStringLiteral("/proc/%1").arg(pid)) && helpers(QStringLiteral("stream")).contains(pid))
                return true;
        return false;
    };
    while (alive() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(alive()) << "the stream helper outlived Ondrel";
}

} // namespace

} // namespace ferrick::e2e
