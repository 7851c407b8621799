/*
 * Checks an in-memory picture cache that holds one entry per window id and returns it only if the
 * process id and the application match too. Entries leave by being replaced, by being the longest
 * stored when the cache is full, or by a prune for their application. Pictures of a single colour
 * show which store call a result came from.
 */
#include "FerrickDock/DockThumbnailCache.h"

#include <gtest/gtest.h>

namespace ferrick::dock {
namespace {

const QString editor = QStringLiteral("org.example.Editor");
const QString viewer = QStringLiteral("org.example.Viewer");

QImage filled(Qt::GlobalColor colour)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A miss stays nullopt, so comparing with a colour fails both for a missing picture and for a
// wrong one.
std::optional<QColor> colourOf(const std::optional<QImage> &image)
{
    return image ? std::optional<QColor>(image->pixelColor(0, 0)) : std::nullopt;
}

TEST(DockThumbnailCacheTest, AWindowIdReusedByAnotherProgramNeverShowsTheOldPicture)
{
    DockThumbnailCache cache(64);
    cache.store(filled(Qt::red), 7, 100, editor);
    EXPECT_EQ(colourOf(cache.image(7, 100, editor)), QColor(Qt::red));
    // The editor's window is gone and the X server hands id 7 to another program.
    EXPECT_FALSE(cache.image(7, 200, viewer));
    EXPECT_FALSE(cache.image(7, 200, editor)) << "another process of the same application";
    EXPECT_FALSE(cache.image(7, 100, viewer)) << "another application under a recycled process id";
    // The new owner's capture takes the id over.
    cache.store(filled(Qt::blue), 7, 200, viewer);
    EXPECT_EQ(colourOf(cache.image(7, 200, viewer)), QColor(Qt::blue));
    EXPECT_FALSE(cache.image(7, 100, editor));
    // The second store replaced the first, since both use id 7.
    EXPECT_EQ(cache.size(), 1);
}

TEST(DockThumbnailCacheTest, EvictsTheLongestStoredWhateverWasReadSince)
{
    DockThumbnailCache cache(64);
    for (std::uint32_t id = 1; id <= 64; ++id)
        cache.store(filled(Qt::red), id, 100, editor);
    EXPECT_TRUE(cache.image(1, 100, editor)); // a read does not refresh the entry
    cache.store(filled(Qt::red), 65, 100, editor);
    EXPECT_FALSE(cache.image(1, 100, editor));
    EXPECT_TRUE(cache.image(2, 100, editor));

    // Storing a window again makes it the newest.
    cache.store(filled(Qt::green), 2, 100, editor);
    // Storing window 2 again moved it behind 65, so 3 is now the longest stored and has to go.
    cache.store(filled(Qt::red), 66, 100, editor);
    EXPECT_EQ(colourOf(cache.image(2, 100, editor)), QColor(Qt::green));
    EXPECT_FALSE(cache.image(3, 100, editor));
    EXPECT_EQ(cache.size(), 64);

    // A capacity of 0 is raised to 1, so the latest picture is still kept.
    DockThumbnailCache tiny(0);
    EXPECT_EQ(tiny.capacity(), 1);
    tiny.store(filled(Qt::red), 1, 100, editor);
    tiny.store(filled(Qt::red), 2, 100, editor);
    EXPECT_FALSE(tiny.image(1, 100, editor));
    EXPECT_TRUE(tiny.image(2, 100, editor));
}

TEST(DockThumbnailCacheTest, PruningDropsOnlyThatApplicationsGoneWindows)
{
    DockThumbnailCache cache(3);
    cache.store(filled(Qt::red), 1, 100, editor);
    cache.store(filled(Qt::red), 3, 100, editor);
    cache.store(filled(Qt::red), 9, 300, viewer);
    // Id 2 is listed but not cached, which does no harm. Window 9 is not listed either, but it
    // belongs to the viewer and stays.
    cache.prune(editor, {1, 2});
    EXPECT_TRUE(cache.image(1, 100, editor));
    EXPECT_FALSE(cache.image(3, 100, editor));
    EXPECT_TRUE(cache.image(9, 300, viewer));
    // The freed place is used before anything older is dropped.
    cache.store(filled(Qt::red), 4, 100, editor);
    EXPECT_TRUE(cache.image(1, 100, editor));
    EXPECT_EQ(cache.size(), 3);
}

} // namespace
} // namespace ferrick::dock
