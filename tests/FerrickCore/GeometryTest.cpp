/*
 * Fixes the edge rules of Rect: the minimum edges belong to it and the maximum edges don't, so
 * rectangles that only touch don't intersect.
 */
#include "FerrickCoreTypes/Geometry.h"

#include <gtest/gtest.h>

using namespace ferrick::core;

TEST(GeometryTest, EdgesAndContainment)
{
    const Rect r{{10, 20}, {100, 40}};
    EXPECT_EQ(r.minX(), 10);
    EXPECT_EQ(r.midX(), 60);
    EXPECT_EQ(r.maxX(), 110);
    EXPECT_EQ(r.minY(), 20);
    EXPECT_EQ(r.midY(), 40);
    EXPECT_EQ(r.maxY(), 60);
    EXPECT_TRUE(r.contains(Point{10, 20}));
    EXPECT_FALSE(r.contains(Point{110, 30}));
    EXPECT_FALSE(r.contains(Point{50, 60}));
    EXPECT_TRUE(r.contains(Rect{{20, 25}, {10, 10}}));
    // With zero size the minimum and maximum edges coincide, so not even the origin is inside.
    EXPECT_FALSE(Rect{}.contains(Point{}));
}

TEST(GeometryTest, IntersectionNeedsSharedArea)
{
    const Rect a{{0, 0}, {10, 10}};
    EXPECT_TRUE(a.intersects(Rect{{5, 5}, {10, 10}}));
    EXPECT_FALSE(a.intersects(Rect{{10, 0}, {10, 10}}));
    EXPECT_FALSE(a.intersects(Rect{{0, 10}, {10, 10}}));
    EXPECT_FALSE(a.intersects(Rect{{5, 5}, {0, 10}}));
}

TEST(GeometryTest, InsetAndOffset)
{
    const Rect r{{0, 0}, {100, 40}};
    EXPECT_EQ(r.insetBy(10, 5), (Rect{{10, 5}, {80, 30}}));
    EXPECT_EQ(r.insetBy(-10, 0), (Rect{{-10, 0}, {120, 40}}));
    // Taking 60 from both sides of 100 would give a width of -20; it stops at 0, placed at the old
    // centre, 50.
    EXPECT_EQ(r.insetBy(60, 0), (Rect{{50, 0}, {0, 40}}));
    EXPECT_EQ(r.offsetBy(5, -5), (Rect{{5, -5}, {100, 40}}));
}
