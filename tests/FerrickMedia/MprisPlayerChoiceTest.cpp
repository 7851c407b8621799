#include "FerrickMedia/NowPlayingDecoder.h"
#include "FerrickMedia/adapter/MprisPlayerChoice.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace ferrick::media::adapter {
namespace {

PlayerState player(const QString &name, const QString &status, const QString &title = QStringLiteral("T"))
{
    PlayerState state;
    state.busName = QStringLiteral("org.mpris.MediaPlayer2.") + name;
    state.playbackStatus = status;
    state.title = title;
    return state;
}

TEST(MprisPlayerChoiceTest, PlayingBeforePausedBeforeTheRestThenTheLowestName)
{
    EXPECT_EQ(choosePlayer({player("b", "Paused"), player("c", "Playing"), player("a", "Stopped")})->busName,
              "org.mpris.MediaPlayer2.c");
    EXPECT_EQ(choosePlayer({player("b", "Paused"), player("a", "Stopped")})->busName, "org.mpris.MediaPlayer2.b");
    EXPECT_EQ(choosePlayer({player("b", "Playing"), player("a", "Playing")})->busName, "org.mpris.MediaPlayer2.a");
    EXPECT_EQ(choosePlayer({player("a", "Playing", {}), player("b", "Stopped")})->busName,
              "org.mpris.MediaPlayer2.b")
        << "a player without a title is none";
    EXPECT_FALSE(choosePlayer({player("a", "Playing", {})}));
}

TEST(MprisPlayerChoiceTest, TheLineIsWhatTheDecoderReads)
{
    PlayerState state = player("vlc.instance42", "Playing", "Track 1");
    state.artists = {"Artist A", "Artist B"};
    state.album = "Album";
    state.lengthMicroseconds = 200e6;
    state.positionMicroseconds = 50e6;
    state.rate = 1.5;
    const auto track = NowPlayingDecoder::decode(QString::fromUtf8(streamLine(state, QByteArray("art"), 1000)), 0);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->artist, "Artist A, Artist B");
    EXPECT_EQ(track->bundleIdentifier, "vlc.instance42");
    EXPECT_EQ(track->duration, 200);
    EXPECT_EQ(track->elapsedTime, 50);
    EXPECT_EQ(track->playbackRate, 1.5);
    EXPECT_EQ(track->capturedAt, 1000);
    EXPECT_EQ(track->artworkData, QByteArray("art"));
    state.desktopEntry = "firefox";
    EXPECT_EQ(identifierOf(state), "firefox");
    EXPECT_EQ(streamLine(std::nullopt, std::nullopt, 0), "{}");
}

TEST(MprisPlayerChoiceTest, RatesOutsideThePlayersRangeAreRefused)
{
    PlayerState state = player("a", "Playing");
    EXPECT_TRUE(refuseRate(state, 1.5)) << "no range given: only 1";
    EXPECT_FALSE(refuseRate(state, 1));
    state.minimumRate = 0.5;
    state.maximumRate = 2;
    EXPECT_FALSE(refuseRate(state, 1.5));
    EXPECT_TRUE(refuseRate(state, 2.5));
    EXPECT_TRUE(refuseRate(state, std::nan("")));
    state.positionMicroseconds = 30e6;
    EXPECT_EQ(seekOffset(state, 50'000'000), 20e6);
}

TEST(MprisPlayerChoiceTest, ReadAnswerCarriesLoadedAndTheError)
{
    const QJsonObject none = QJsonDocument::fromJson(readAnswer(true, std::nullopt, 0, QStringLiteral("refused"))).object();
    EXPECT_TRUE(none.value("loaded").toBool());
    EXPECT_TRUE(none.value("itemNil").toBool());
    EXPECT_EQ(none.value("err").toString(), "refused");
    const QJsonObject one = QJsonDocument::fromJson(readAnswer(true, player("a", "Playing"), 978307201, {})).object();
    EXPECT_EQ(one.value("timestamp").toDouble(), 1);
    EXPECT_EQ(one.value("client").toString(), "a");
}

} // namespace
} // namespace ferrick::media::adapter
