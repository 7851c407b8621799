/*
 * Pins the byte layout of requests and the text form of replies exchanged with a resident
 * recogniser. A request is an 8-byte header, id then sample count, followed by 4 bytes per sample;
 * a reply is a decimal id, a tab and the text.
 */
#include "FerrickSTT/ResidentParakeetWire.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace ferrick::stt;

TEST(ResidentParakeetWire, EncodesIdCountAndSamplesLittleEndian)
{
    const std::vector<float> samples {1.0f, -0.5f};
    const QByteArray frame = ResidentParakeetWire::request(0x01020304u, samples);
    ASSERT_EQ(frame.size(), 8 + 4 * 2);
    // The lowest byte comes first, so 0x01020304 starts with 04. The explicit length 8 is needed
    // because a zero byte would otherwise end the literal.
    EXPECT_EQ(frame.left(8), QByteArray("\x04\x03\x02\x01\x02\x00\x00\x00", 8));
    // 1.0f = 0x3F800000, -0.5f = 0xBF000000
    EXPECT_EQ(frame.mid(8), QByteArray("\x00\x00\x80\x3f\x00\x00\x00\xbf", 8));
}

TEST(ResidentParakeetWire, EmptyPieceIsAHeaderOnly)
{
    EXPECT_EQ(ResidentParakeetWire::request(4294967295u, {}), QByteArray("\xff\xff\xff\xff\x00\x00\x00\x00", 8));
}

TEST(ResidentParakeetWire, ReadsAReplyOnlyWithADecimalIdOf32BitsAndATab)
{
    using Reply = std::optional<std::pair<std::uint32_t, QString>>;
    const auto read = [](const QString &line) -> Reply {
        const auto reply = ResidentParakeetWire::reply(line);
        return reply ? Reply {{reply->id, reply->text}} : std::nullopt;
    };
    // Only the first tab separates; later ones belong to the text, which may also be empty.
    EXPECT_EQ(read(QStringLiteral("7\thello\tthere")), Reply({7, QStringLiteral("hello\tthere")}));
    EXPECT_EQ(read(QStringLiteral("4294967295\t")), Reply({4294967295u, QString()}));
    // 4294967296 is one above the largest 32-bit value, and the last line uses a digit outside
    // ASCII.
    for (const QString &line : {QStringLiteral("4294967296\tx"), QStringLiteral("\tx"), QStringLiteral("READY"),
                                QStringLiteral("-1\tx"), QStringLiteral("+1\tx"), QStringLiteral("1 \tx"),
                                QStringLiteral("\u0661\tx")})
        EXPECT_EQ(read(line), std::nullopt) << line.toStdString();
}
