/*
 * Checks how one media player is picked from several and how the pick is written as JSON, both as
 * a stream line and as the answer to a single read. What one side writes is read back by another:
 * the stream line goes through NowPlayingDecoder and the read's answer mostly through Qt's parser,
 * so a key or unit changed on one side fails here. The parameterised suites at the end write
 * single numbers and strings and compare them byte for byte with Qt's compact writer.
 */
#include "FerrickMedia/NowPlayingDecoder.h"
#include "FerrickMedia/adapter/MprisPlayerChoice.h"
#include "FerrickMedia/adapter/MprisReadAnswer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ferrick::media::adapter {
namespace {

// The title defaults to a non-empty text because a player without one is no candidate. Tests of
// that rule pass an empty title.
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
    // Status is compared before name: c wins because it plays, although a sorts before it.
    EXPECT_EQ(choosePlayer({player("b", "Paused"), player("c", "Playing"), player("a", "Stopped")})->busName,
              "org.mpris.MediaPlayer2.c");
    EXPECT_EQ(choosePlayer({player("b", "Paused"), player("a", "Stopped")})->busName, "org.mpris.MediaPlayer2.b");
    // With equal status the name decides, so the order in the list does not matter.
    EXPECT_EQ(choosePlayer({player("b", "Playing"), player("a", "Playing")})->busName, "org.mpris.MediaPlayer2.a");
    // The missing title rules a out before its status is looked at, so even a stopped player beats
    // it.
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
    // The state holds microseconds and the decoded track seconds: 200e6 comes back as 200 and the
    // position of 50e6 as 50.
    state.lengthMicroseconds = 200e6;
    state.positionMicroseconds = 50e6;
    state.rate = 1.5;
    // The line is stamped 1000 while the decoder is told that now is 0, so a capture time of 1000
    // can only have come from the line.
    const auto track = NowPlayingDecoder::decode(QString::fromUtf8(streamLine(state, QByteArray("art"), 1000)), 0);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->artist, "Artist A, Artist B");
    // Without a desktop entry the identifier is the bus name less its MPRIS prefix, with the
    // instance suffix kept. A desktop entry takes its place, as checked below.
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
    // A true result means that the rate is refused.
    EXPECT_TRUE(refuseRate(state, 1.5)) << "no range given: only 1";
    EXPECT_FALSE(refuseRate(state, 1));
    state.minimumRate = 0.5;
    state.maximumRate = 2;
    EXPECT_FALSE(refuseRate(state, 1.5));
    EXPECT_TRUE(refuseRate(state, 2.5));
    // NaN is neither below 0.5 nor above 2, so a plain comparison with the two bounds would let it
    // through.
    EXPECT_TRUE(refuseRate(state, std::nan("")));
    state.positionMicroseconds = 30e6;
    // The offset is the wanted position less the current one: 50,000,000 − 30,000,000 = 20,000,000
    // µs.
    EXPECT_EQ(seekOffset(state, 50'000'000), 20e6);
}

TEST(MprisPlayerChoiceTest, ReadAnswerCarriesLoadedAndTheError)
{
    // The error is written next to itemNil, so an answer can report that there is no player and
    // still say why.
    const QJsonObject none =
        QJsonDocument::fromJson(QByteArray::fromStdString(readAnswer(true, std::nullopt, 0, "refused"))).object();
    EXPECT_TRUE(none.value("loaded").toBool());
    EXPECT_TRUE(none.value("itemNil").toBool());
    EXPECT_EQ(none.value("err").toString(), "refused");
    ReadPlayer playing;
    playing.busName = "org.mpris.MediaPlayer2.a";
    playing.playbackStatus = "Playing";
    playing.title = "T";
    // The time goes in as Unix seconds and comes out counted from the start of 2001, which is
    // 978307200, so 978307201 becomes 1.
    const QJsonObject one =
        QJsonDocument::fromJson(QByteArray::fromStdString(readAnswer(true, chooseReadPlayer({playing}), 978307201, {})))
            .object();
    EXPECT_EQ(one.value("timestamp").toDouble(), 1);
    EXPECT_EQ(one.value("client").toString(), "a");
}

TEST(MprisPlayerChoiceTest, ReadAnswerIsOneCompactObjectInKeyOrder)
{
    ReadPlayer player;
    player.busName = "org.mpris.MediaPlayer2.fixture";
    player.desktopEntry = "ondrelfixture";
    player.playbackStatus = "Paused";
    player.title = "<b>x</b> & \"y\"";
    player.artists = {"Artist A", "Artist B"};
    player.album = "Альбом";
    player.lengthMicroseconds = 200e6;
    player.rate = 1.5;
    // Compared as raw text, so the key order and the escaping count too. A paused player is
    // written with rate 0 although its own rate is 1.5, and the position that was not set becomes
    // null. Cyrillic letters, < and & stay as they are, while the quotes are escaped.
    EXPECT_EQ(readAnswer(false, player, 978307201.25, {}),
              R"({"album":"Альбом","artist":"Artist A, Artist B","client":"ondrelfixture","duration":200,)"
              R"("elapsedTime":null,"isPlaying":false,"itemNil":false,"loaded":false,"playbackRate":0,)"
              R"("timestamp":1.25,"title":"<b>x</b> & \"y\""})");
    // Without a player the track's keys are left out, not written as null, and an empty error text
    // adds no err key.
    EXPECT_EQ(readAnswer(true, std::nullopt, 0, {}), R"({"itemNil":true,"loaded":true})");
}

// The read's answer is written without Qt; Ondrel reads it back with Qt. Its
// numbers and strings are the bytes Qt's JSON writer gives for them.
QByteArray qtMember(const QJsonValue &value)
{
    QJsonObject object;
    object.insert(QStringLiteral("v"), value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Puts our text into the same wrapper, so that a difference in the comparison can come only from
// the value.
QByteArray ourMember(const std::string &written)
{
    return QByteArray::fromStdString("{\"v\":" + written + "}");
}

// The name becomes part of the test's name, so it has to be unique within the suite and made of
// letters and digits.
struct NumberCase {
    const char *name;
    double value;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the row
// type. Failures then print the row's name, not its bytes.
void PrintTo(const NumberCase &row, std::ostream *out) { *out << row.name; }
class ReadAnswerNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ReadAnswerNumberTest, WritesNumbersAsQtDoes)
{
    std::string written;
    json::appendNumber(written, GetParam().value);
    EXPECT_EQ(ourMember(written), qtMember(GetParam().value));
}

// The rows sit where number formats tend to differ: signed zero, the switch to exponents, the
// smallest positive double, and 2^53 with the next double above it. The sum 0.1 + 0.2 needs 17
// digits to read back the same. JSON has no NaN or infinity, for which Qt writes null.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ReadAnswerNumberTest,
    testing::Values(NumberCase{"Zero", 0.0}, NumberCase{"NegativeZero", -0.0}, NumberCase{"Integer", 200},
                    NumberCase{"Negative", -3.25}, NumberCase{"Fraction", 1.122999},
                    NumberCase{"Timestamp", 819029224.6930001}, NumberCase{"Tenth", 0.1 + 0.2},
                    NumberCase{"Thousandth", 0.001}, NumberCase{"TenThousandth", 0.0001},
                    NumberCase{"SmallWithDigits", 0.000123456}, NumberCase{"Tiny", 5e-324},
                    NumberCase{"LargeFraction", 123456789012.5}, NumberCase{"TwoToThe53", 9007199254740992.0},
                    NumberCase{"PastTwoToThe53", 9007199254740994.0}, NumberCase{"Huge", 1e21},
                    NumberCase{"HugeWithDigits", 1.2345e300}, NumberCase{"LargeRound", 1.8446744073709552e19},
                    NumberCase{"NotANumber", std::nan("")},
                    NumberCase{"Infinite", std::numeric_limits<double>::infinity()}),
    [](const testing::TestParamInfo<NumberCase> &info) { return info.param.name; });

struct StringCase {
    const char *name;
    QString value;
    // The default, npos, means no cut.
    std::size_t limit = std::string_view::npos;
};
void PrintTo(const StringCase &row, std::ostream *out) { *out << row.name; }
class ReadAnswerStringTest : public testing::TestWithParam<StringCase> {};

TEST_P(ReadAnswerStringTest, WritesStringsAsQtDoes)
{
    const StringCase &row = GetParam();
    std::string written;
    json::appendString(written, row.value.toStdString(), row.limit);
    // QString::left counts UTF-16 units, so the limit must be counted in them too, although
    // appendString is given UTF-8.
    const QString cut = row.limit == std::string_view::npos ? row.value : row.value.left(qsizetype(row.limit));
    EXPECT_EQ(ourMember(written), qtMember(cut));
}

// In CutBeforeAPair 119 letters leave one unit for an emoji that needs two, so the cut splits the
// pair and our bytes must match what Qt writes for the lone half. In CutAfterAPair 118 + 2 = 120
// keeps the emoji whole and drops bc. The 130 Cyrillic letters take 260 bytes, yet 120 letters
// must remain, not 120 bytes.
INSTANTIATE_TEST_SUITE_P(
    Strings, ReadAnswerStringTest,
    testing::Values(StringCase{"Plain", QStringLiteral("Track 1")},
                    StringCase{"QuotesAndBackslash", QStringLiteral("say \"hi\" \\ bye")},
                    StringCase{"ControlCharacters", QStringLiteral("a\b\f\n\r\t\u0001\u001f\u007fz")},
                    StringCase{"Cyrillic", QStringLiteral("ну и всё")},
                    StringCase{"Emoji", QStringLiteral("\U0001F3B5 song")},
                    StringCase{"CutBeforeAPair", QString(119, u'a') + QStringLiteral("\U0001F3B5"), 120},
                    StringCase{"CutAfterAPair", QString(118, u'a') + QStringLiteral("\U0001F3B5bc"), 120},
                    StringCase{"CutInCyrillic", QString(130, u'ж'), 120}),
    [](const testing::TestParamInfo<StringCase> &info) { return info.param.name; });

} // namespace
} // namespace ferrick::media::adapter
