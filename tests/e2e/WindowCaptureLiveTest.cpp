// Window pictures on the private desktop: a magenta fixture window covered
// by a green one still gives its own magenta pixels, with and without a
// compositing manager, and opaque; an iconified window gives none.
#include "PrivateDesktopTest.h"
#include "TargetPaths.h"

#include "Platform/x11/X11CompositeWindowCapture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 20s;

class WindowCaptureLive : public PrivateDesktopTest, public testing::WithParamInterface<bool>
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.trayHost = false;
        options.compositor = GetParam();
        return options;
    }

    std::optional<WindowInfo> startFixture(const QStringList &arguments, const QString &log)
    {
        auto program = desktop().startProgram(QStringLiteral(ONDREL_E2E_FIXTURE_APP), arguments, log);
        if (!program)
            return std::nullopt;
        const pid_t pid = program->pid();
        m_programs.push_back(std::move(program));
        return windows().waitForWindow([pid](const WindowInfo &w) { return w.pid == pid && w.isViewable; },
                                       deadline);
    }

    std::vector<std::unique_ptr<SpawnedProgram>> m_programs;
};

TEST_P(WindowCaptureLive, CoveredWindowGivesItsOwnPixels)
{
    const auto covered = startFixture({QStringLiteral("--window")}, QStringLiteral("magenta"));
    ASSERT_TRUE(covered);
    platform::X11CompositeWindowCapture capture(desktop().displayName());
    // The first picture redirects the window; then cover it completely.
    ASSERT_TRUE(capture.capture(covered->id, 440));
    const auto cover = startFixture({QStringLiteral("--window"), QStringLiteral("--green")}, QStringLiteral("green"));
    ASSERT_TRUE(cover);
    ASSERT_EQ(cover->geometry, covered->geometry); // the same place: nothing of the magenta one is seen
    ASSERT_TRUE(windows().waitUntil(
        [&] { return windows().grab(covered->geometry).pixel(150, 100) == qRgb(0, 255, 0); }, deadline));

    const auto image = capture.capture(covered->id, 440);
    ASSERT_TRUE(image);
    EXPECT_TRUE(capture.hasComposite());
    // The frame with its decorations, no wider than asked.
    EXPECT_LE(std::max(image->width(), image->height()), 440);
    EXPECT_GE(image->width(), covered->geometry.width() * 9 / 10);
    const QPoint inside = covered->geometry.center() - covered->geometry.topLeft()
        + QPoint(covered->frameExtents.left(), covered->frameExtents.top());
    EXPECT_EQ(QColor(image->pixel(inside)).name(), QStringLiteral("#ff00ff"));
    // Opaque as stored, not only as pixel() reads it: an unscaled picture is
    // drawn from its bits, and a top byte of 0 shows the desktop through it.
    ASSERT_EQ(image->format(), QImage::Format_RGB32);
    const auto *bits = reinterpret_cast<const QRgb *>(image->constScanLine(inside.y()));
    EXPECT_EQ(qAlpha(bits[inside.x()]), 255);

    const auto small = capture.capture(covered->id, 100);
    ASSERT_TRUE(small);
    EXPECT_EQ(std::max(small->width(), small->height()), 100);
    const auto least = capture.capture(covered->id, 0);
    ASSERT_TRUE(least);
    EXPECT_EQ(least->size(), QSize(1, 1));

    runOnDesktop(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(covered->id)});
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            const auto all = windows().topLevelWindows();
            return std::none_of(all.begin(), all.end(),
                                [&](const WindowInfo &w) { return w.id == covered->id && w.isViewable; });
        },
        deadline));
    EXPECT_FALSE(capture.capture(covered->id, 440));
    EXPECT_FALSE(capture.capture(0x7FFFFFF, 440)); // no such window
}

INSTANTIATE_TEST_SUITE_P(Compositor, WindowCaptureLive, testing::Bool(),
                         [](const auto &info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });

} // namespace
} // namespace ferrick::e2e
