/*
 * Drives MprisMediaPlayers against fake players on a private session bus, so no real player is
 * touched. A test publishes its players on connections of their own, asks which are playing, then
 * pauses, queries and resumes the one found. Answers arrive through callbacks, so each request is
 * followed by a wait before its result is examined.
 */
#include "Platform/dbus/MprisMediaPlayers.h"

#include "PrivateSessionBus.h"

#include <QDBusConnection>
#include <QObject>

#include <gtest/gtest.h>

using namespace ferrick::platform;
using dbustest::PrivateSessionBus;

namespace {

/// A media player on its own connection, as another program would be.
class TestPlayer final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
public:
    QString playbackStatus() const { return status; }
    // Backs the PlaybackStatus property; Pause and Play rewrite it, and a test may set it before
    // publishing the player.
    QString status = QStringLiteral("Playing");
    int pauses = 0;
    int plays = 0;

public Q_SLOTS:
    void Pause()
    {
        ++pauses;
        status = QStringLiteral("Paused");
    }
    void Play()
    {
        ++plays;
        status = QStringLiteral("Playing");
    }
};

class MprisMediaPlayersTest : public ::testing::Test
{
protected:
    // One bus serves the whole suite, so a player left behind by one test would show up in the
    // next one's list.
    static inline std::unique_ptr<PrivateSessionBus> bus;
    static void SetUpTestSuite() { bus = std::make_unique<PrivateSessionBus>(); }
    static void TearDownTestSuite() { bus.reset(); }

    void SetUp() override { ONDREL_REQUIRE_PRIVATE_BUS(bus); }

    /// Puts a player on the bus under `name`; its connection lives as long as the test.
    QDBusConnection publish(TestPlayer &player, const QString &name)
    {
        QDBusConnection connection = bus->connect();
        // The object goes up before the name is claimed, so a client that sees the name finds the
        // player already there. The slots must be exported for Pause and Play, the properties for
        // PlaybackStatus.
        EXPECT_TRUE(connection.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player,
                                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        EXPECT_TRUE(connection.registerService(name));
        return connection;
    }

    std::vector<MediaPlayerIdentity> playing(MprisMediaPlayers &players)
    {
        // Empty until the callback runs, which tells an empty list apart from no answer. After a
        // timeout the failure is recorded and the caller gets an empty list.
        std::optional<std::vector<MediaPlayerIdentity>> answer;
        players.playingPlayers([&](std::vector<MediaPlayerIdentity> list) { answer = std::move(list); });
        EXPECT_TRUE(dbustest::waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(std::vector<MediaPlayerIdentity>{});
    }
};

} // namespace

TEST_F(MprisMediaPlayersTest, FindsThePlayingPlayersAndPausesAndResumesThem)
{
    TestPlayer music, idle;
    idle.status = QStringLiteral("Stopped");
    const QDBusConnection musicConnection = publish(music, QStringLiteral("org.mpris.MediaPlayer2.music"));
    const QDBusConnection idleConnection = publish(idle, QStringLiteral("org.mpris.MediaPlayer2.idle"));
    MprisMediaPlayers players(bus->connect());

    const auto found = playing(players);
    // The idle player is on the bus too, but its status is "Stopped", so it is left out.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().busName, QStringLiteral("org.mpris.MediaPlayer2.music"));
    EXPECT_EQ(found.front().owner, musicConnection.baseService());

    players.pause(found.front());
    ASSERT_TRUE(dbustest::waitUntil([&] { return music.pauses == 1; }));
    // The outer optional tells whether the callback ran, the inner one whether the player gave an
    // answer.
    std::optional<std::optional<bool>> isPlaying;
    players.isPlaying(found.front(), [&](std::optional<bool> answer) { isPlaying = answer; });
    ASSERT_TRUE(dbustest::waitUntil([&] { return isPlaying.has_value(); }));
    EXPECT_EQ(*isPlaying, std::optional<bool>(false));

    players.play(found.front());
    ASSERT_TRUE(dbustest::waitUntil([&] { return music.plays == 1; }));
    EXPECT_EQ(idle.pauses + idle.plays, 0);
}

TEST_F(MprisMediaPlayersTest, APlayerThatLeftAnswersNothing)
{
    MprisMediaPlayers players(bus->connect());
    std::optional<std::optional<bool>> isPlaying;
    players.isPlaying({QStringLiteral("org.mpris.MediaPlayer2.gone"), QStringLiteral(":1.9999")},
                      [&](std::optional<bool> answer) { isPlaying = answer; });
    ASSERT_TRUE(dbustest::waitUntil([&] { return isPlaying.has_value(); }));
    // Tests that the inner optional is empty. An answer of "not playing" would hold a value and
    // fail here.
    EXPECT_FALSE(*isPlaying);
    EXPECT_TRUE(playing(players).empty());
}

#include "MprisMediaPlayersTest.moc"
