/*
 * Checks how shelf items describe themselves, how a file item is found again after a move, and
 * which actions each kind of item offers. The name tests run as parameterized suites that share
 * NameRow: each row's text becomes a ShelfText or ShelfFile, and displayName() is compared with
 * the expected string. The bookmark test works on a real file in a temporary folder and depends on
 * its order of steps: bookmark, rename, then delete. The other tests compare fixed inputs with
 * fixed answers.
 */
#include "FerrickShelf/ShelfItem.h"
#include "FerrickShelf/ShelfItemAction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::shelf;

namespace {

ShelfItem textItem(const QString &text)
{
    return ShelfItem{QUuid::createUuid(), ShelfText{text}, 0, std::nullopt};
}

struct NameRow {
    const char *name;
    QString text;
    QString expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in NameRow's own
// namespace. Without it a failing row would be printed as raw bytes.
void PrintTo(const NameRow &row, std::ostream *os)
{
    *os << row.name;
}

class ShelfTextNameTest : public testing::TestWithParam<NameRow>
{
};

TEST_P(ShelfTextNameTest, ShowsTheFirstNonEmptyLineWhole)
{
    EXPECT_EQ(textItem(GetParam().text).displayName(), GetParam().expected);
}

// The first row splits into "", "", " first " and "second"; the third is the first non-empty line,
// and its spaces are kept. A carriage return before the line feed prevents a split, so that text
// comes back whole.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShelfTextNameTest,
    testing::Values(NameRow{"EmptyLinesFirst", QStringLiteral("\n\n first \nsecond"), QStringLiteral(" first ")},
                    NameRow{"LineFeedsOnly", QStringLiteral("\n\n\n"), QString()},
                    NameRow{"Empty", QString(), QString()},
                    NameRow{"CarriageReturnPairsDoNotSplit", QStringLiteral("a\r\nb\r\n"), QStringLiteral("a\r\nb\r\n")}),
    [](const auto &info) { return std::string(info.param.name); });

class ShelfFileNameTest : public testing::TestWithParam<NameRow>
{
};

// A folder given with a trailing slash (as shell completion writes it) is
// named by its last non-empty component, never "".
TEST_P(ShelfFileNameTest, NamesTheLastNonEmptyComponent)
{
    const ShelfItem item{QUuid::createUuid(), ShelfFile{GetParam().text}, 0, std::nullopt};
    EXPECT_EQ(item.displayName(), GetParam().expected);
}

// "/" has no non-empty component to show, so the path itself is the name.
INSTANTIATE_TEST_SUITE_P(
    Paths, ShelfFileNameTest,
    testing::Values(NameRow{"File", QStringLiteral("/home/u/report.pdf"), QStringLiteral("report.pdf")},
                    NameRow{"TrailingSlash", QStringLiteral("/home/u/Documents/"), QStringLiteral("Documents")},
                    NameRow{"TwoTrailingSlashes", QStringLiteral("/home/u/Documents//"), QStringLiteral("Documents")},
                    NameRow{"NoSlash", QStringLiteral("/home/u/Documents"), QStringLiteral("Documents")},
                    NameRow{"Root", QStringLiteral("/"), QStringLiteral("/")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ShelfItemTest, InlineSizeCountsHeldBytesOnly)
{
    // The text has ten characters, and é and è take two bytes each in UTF-8, which gives 12.
    EXPECT_EQ(textItem(QStringLiteral("caf\u00e9 cr\u00e8me")).inlineByteSize(), 12);
    // A file item holds only a path, so the size of the file behind it never counts.
    EXPECT_EQ((ShelfItem{QUuid::createUuid(), ShelfFile{QStringLiteral("/big.iso")}, 0, {}}).inlineByteSize(), 0);
    const ShelfItem image{QUuid::createUuid(), ShelfImage{QByteArray(7, 'x'), QStringLiteral("tiff")}, 0, {}};
    EXPECT_EQ(image.inlineByteSize(), 7);
    EXPECT_EQ(image.displayName(), QStringLiteral("Image.tiff"));
}

TEST(ShelfItemTest, AMovedFileIsFoundWithAFreshBookmarkAndAStaleOneFallsBack)
{
    QTemporaryDir dir;
    const QString before = dir.filePath(QStringLiteral("report.pdf"));
    QFile file(before);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const std::optional<QByteArray> bookmark = ShelfFileLocator::bookmark(before);
    ASSERT_TRUE(bookmark);
    // The bookmark was taken while the file was still at this path, and the item keeps both for
    // the rest of the test.
    const ShelfItem item{QUuid::createUuid(), ShelfFile{before}, 0, bookmark};

    // Not moved: found where it was, no new bookmark.
    EXPECT_EQ(item.resolvedFileLocation(ShelfFileLocator::resolveWithRefresh), (ResolvedFile{before, std::nullopt}));

    const QString after = dir.filePath(QStringLiteral("renamed.pdf"));
    ASSERT_TRUE(QFile::rename(before, after));
    const std::optional<ResolvedFile> moved = item.resolvedFileLocation(ShelfFileLocator::resolveWithRefresh);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->path, after);
    ASSERT_TRUE(moved->refreshedBookmark);
    // The refreshed bookmark must lead to the new path by itself, so that it can replace the one
    // the item holds.
    EXPECT_EQ(ShelfFileLocator::resolve(*moved->refreshedBookmark), after);

    // Gone: the stored path, nothing refreshed.
    ASSERT_TRUE(QFile::remove(after));
    // The item was never updated, so the fallback is its original path, not the later renamed.pdf.
    EXPECT_EQ(item.resolvedFileLocation(ShelfFileLocator::resolveWithRefresh), (ResolvedFile{before, std::nullopt}));
    EXPECT_EQ(item.resolvedFilePath(ShelfFileLocator::resolve), before);
    EXPECT_FALSE(textItem(QStringLiteral("x")).resolvedFilePath(ShelfFileLocator::resolve));
}

TEST(ShelfItemTest, CountSummaryAndTranscribableFiles)
{
    EXPECT_EQ(ShelfFormatter::countSummary(0), QStringLiteral("Shelf empty"));
    EXPECT_EQ(ShelfFormatter::countSummary(1), QStringLiteral("1 item"));
    EXPECT_EQ(ShelfFormatter::countSummary(50), QStringLiteral("50 items"));
    // Only exactly 1 takes the singular; negative counts fall through to the plural form.
    EXPECT_EQ(ShelfFormatter::countSummary(-2), QStringLiteral("-2 items"));
    EXPECT_TRUE(ShelfTranscribable::isTranscribable(QStringLiteral("/a/talk.M4A")));
    EXPECT_FALSE(ShelfTranscribable::isTranscribable(QStringLiteral("/a/notes.txt")));
    // "wav" is the whole file name here, not an extension.
    EXPECT_FALSE(ShelfTranscribable::isTranscribable(QStringLiteral("/a/wav")));
}

TEST(ShelfItemActionTest, FilesGetTheActionsInOrderAndTranscribeOnlyForMedia)
{
    using A = ShelfItemAction;
    EXPECT_EQ(ShelfItemActionPolicy::availableActions(ShelfFile{QStringLiteral("/a/b.pdf")}),
              (std::vector<A>{A::Open, A::ShowInFinder, A::QuickLook, A::CopyPath, A::AirDrop}));
    EXPECT_EQ(ShelfItemActionPolicy::availableActions(ShelfFile{QStringLiteral("/a/b.MP3")}).back(), A::Transcribe);
    EXPECT_TRUE(ShelfItemActionPolicy::availableActions(ShelfText{QStringLiteral("t")}).empty());
    EXPECT_TRUE(ShelfItemActionPolicy::availableActions(ShelfImage{{}, QStringLiteral("png")}).empty());
    EXPECT_EQ(ShelfItemActions::title(A::ShowInFinder), QStringLiteral("Show in Files"));
}

} // namespace
