/*
 * Checks a cache that holds the art of one address at a time and calls a supplied fetch function
 * when the address changes. The function notes each address it is asked for, so the test can tell
 * a kept answer, including a kept failure, from a new fetch.
 */
#include "FerrickMedia/adapter/CurrentArt.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace ferrick::media::adapter {
namespace {

constexpr qsizetype artBytes = 2 * 1024 * 1024;

TEST(CurrentArtTest, KeepsOnlyTheCurrentAddressesArt)
{
    QStringList fetched;
    CurrentArt art([&](const QString &address) -> std::optional<QByteArray> {
        fetched.append(address);
        if (address.endsWith(QLatin1String("missing")))
            return std::nullopt;
        return QByteArray(artBytes, 'x');
    });

    // A player that changes its art address every second, for a while.
    for (int i = 0; i < 50; ++i) {
        // Keeping all 50 pictures would take 100 MiB; the total must stay at 2 MiB in each round.
        const std::optional<QByteArray> &kept = art.artOf(QStringLiteral("file:///tmp/art-%1.png").arg(i));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->size(), artBytes);
        EXPECT_EQ(art.keptBytes(), artBytes) << "the art of earlier addresses is let go";
    }

    // The loop ended on art-49, which is therefore the current address.
    fetched.clear();
    art.artOf(QStringLiteral("file:///tmp/art-49.png"));
    art.artOf(QStringLiteral("file:///tmp/art-49.png"));
    EXPECT_TRUE(fetched.isEmpty()) << "the current address is not fetched again";

    EXPECT_FALSE(art.artOf(QStringLiteral("file:///tmp/missing")));
    EXPECT_FALSE(art.artOf(QStringLiteral("file:///tmp/missing")));
    EXPECT_EQ(fetched, QStringList{QStringLiteral("file:///tmp/missing")}) << "a failed fetch is not retried per line";
    EXPECT_EQ(art.keptBytes(), 0);

    EXPECT_TRUE(art.artOf(QStringLiteral("file:///tmp/art-1.png"))) << "an earlier address is fetched anew";
    // The fetch function would return bytes for this address, so an empty result shows it was not
    // used.
    EXPECT_FALSE(art.artOf(QString())) << "no address (no player) gives none";
    EXPECT_EQ(art.keptBytes(), 0);
}

} // namespace
} // namespace ferrick::media::adapter
