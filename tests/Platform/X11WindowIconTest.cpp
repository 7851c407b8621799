/*
 * Checks how an icon is chosen from property data, how a thumbnail's size is worked out, and how
 * icons are read from windows on a live X server. The first two parts call static functions on
 * plain values and need no display. The icons are single-coloured squares, so one pixel of the
 * result tells which source was picked.
 */
#include "Platform/x11/X11CompositeWindowCapture.h"

#include "XvfbServer.h"

// GoogleTest before Xlib, whose macros (None, Bool, Status) break its headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

using namespace ferrick::platform;
using ferrick::testsupport::XvfbServer;

namespace {

/// A `_NET_WM_ICON` value: each size filled with one colour.
std::vector<unsigned long> icons(const std::vector<std::pair<int, QRgb>> &sizes)
{
    std::vector<unsigned long> values;
    for (const auto &[side, colour] : sizes) {
        // Each icon is its width, its height and then its pixels, so a side of 16 adds 2 + 256 =
        // 258 values.
        values.push_back(static_cast<unsigned long>(side));
        values.push_back(static_cast<unsigned long>(side));
        values.insert(values.end(), std::size_t(side) * std::size_t(side), static_cast<unsigned long>(colour));
    }
    return values;
}

struct PickCase {
    const char *name;
    std::vector<std::pair<int, QRgb>> sizes;
    std::optional<QRgb> expected;
};

class X11WindowIconPick : public ::testing::TestWithParam<PickCase>
{
};

TEST_P(X11WindowIconPick, TakesTheSmallestAtLeastAsLargeElseTheLargest)
{
    const PickCase &c = GetParam();
    const std::vector<unsigned long> values = icons(c.sizes);
    const auto image = X11CompositeWindowCapture::pickIcon(values.data(), values.size(), 64);
    ASSERT_EQ(image.has_value(), c.expected.has_value());
    if (!image)
        return;
    EXPECT_EQ(image->size(), QSize(64, 64));
    EXPECT_EQ(image->pixel(32, 32), *c.expected);
}

constexpr QRgb red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu;

// The requested side is 64. Of 256, 16 and 96 the answer is 96, the smallest not below 64; of 16,
// 48 and 32 it is 48, scaled up. Neither list is sorted, so position must not decide.
INSTANTIATE_TEST_SUITE_P(
    Rows, X11WindowIconPick,
    ::testing::Values(PickCase{"ExactSize", {{16, red}, {64, green}, {128, blue}}, green},
                      PickCase{"SmallestLargerOne", {{256, red}, {16, green}, {96, blue}}, blue},
                      PickCase{"OnlySmallerOnesTakeTheLargest", {{16, red}, {48, green}, {32, blue}}, green},
                      PickCase{"Empty", {}, std::nullopt}),
    [](const ::testing::TestParamInfo<PickCase> &info) { return std::string(info.param.name); });

TEST(X11WindowIconPickEdge, AValueNamingMorePixelsThanItHoldsIsCutThere)
{
    // A complete red icon is followed by a header claiming 64 by 64. That size would match the
    // request exactly, but red must win because the data stops short.
    std::vector<unsigned long> values = icons({{16, red}});
    values.push_back(64);
    values.push_back(64);
    values.push_back(green); // one pixel of 4096
    const auto image = X11CompositeWindowCapture::pickIcon(values.data(), values.size(), 64);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(32, 32), red);
    // 100000 times 100000 does not fit in 32 bits, so the size check must not wrap round to a
    // small number.
    const unsigned long huge[] = {100000, 100000, 0};
    EXPECT_FALSE(X11CompositeWindowCapture::pickIcon(huge, 3, 64));
}

TEST(X11WindowPictureSize, TheLongerSideFitsAndNoSideIsEverEmpty)
{
    struct Row {
        QSize window;
        int maxPixel;
        QSize expected;
    };
    // For 1440 by 900 at 320 the height is 900 * 320 / 1440 = 200. A window within the limit is
    // not enlarged, and 2000 by 3 would get a height of 0.48, which is held at 1.
    const Row rows[] = {
        {{1440, 900}, 320, {320, 200}}, {{1440, 900}, 440, {440, 275}}, {{300, 1000}, 320, {96, 320}},
        {{100, 80}, 320, {100, 80}},    {{800, 600}, 0, {1, 1}},        {{800, 600}, -5, {1, 1}},
        {{2000, 3}, 320, {320, 1}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(X11CompositeWindowCapture::thumbnailSize(row.window, row.maxPixel), row.expected)
            << row.window.width() << "x" << row.window.height() << " at " << row.maxPixel;
}

TEST(X11WindowIconLive, ReadsTheIconAWindowPublishesAndNoneForAWindowWithout)
{
    XvfbServer server;
    ONDREL_REQUIRE_XVFB(server);
    Display *display = XOpenDisplay(server.displayName().constData());
    ASSERT_TRUE(display);
    const Window with = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
    const Window without = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
    const std::vector<unsigned long> value = icons({{32, red}, {64, blue}});
    // Xlib takes format 32 data as an array of long, even where long is 64 bits wide, hence the
    // element type.
    XChangeProperty(display, with, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(value.data()), int(value.size()));
    // The capture is given only the display name, not this connection, so the windows and the
    // property must have reached the server before it asks.
    XSync(display, False);

    X11CompositeWindowCapture capture(server.displayName());
    const auto icon = capture.icon(with, 64);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixel(10, 10), blue);
    EXPECT_FALSE(capture.icon(without, 64));
    XDestroyWindow(display, with);
    XSync(display, False);
    EXPECT_FALSE(capture.icon(with, 64)); // gone
    XCloseDisplay(display);
}

} // namespace
