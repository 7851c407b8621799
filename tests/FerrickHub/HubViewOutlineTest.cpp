// The root view's outline as it reaches the screen: offscreen renders of the
// compact notch body and of the expanded panel with its content, sampled away
// from the anti-aliased edges. The renders are saved for a person to look at.
#include "TargetPaths.h"

#include "FerrickHub/HubView.h"
#include "FerrickHub/PanelShell.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace ferrick::hub {
namespace {

using core::HubPresentationState;

enum class Expect { Clear, Body };

struct Sample {
    const char *where;
    QPoint point;
    Expect expect;
};

class HubViewOutlineTest : public ::testing::Test
{
protected:
    /// The view as the window shows it: its children over its own painting,
    /// on a transparent window.
    QImage render(HubView &view, const QString &name)
    {
        view.show();
        QApplication::processEvents();
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QString directory = QStringLiteral(ONDREL_HUB_SCREENSHOT_DIR);
        QDir().mkpath(directory);
        EXPECT_TRUE(image.save(directory + QLatin1Char('/') + name));
        return image;
    }

    /// Outside points are fully transparent; inside points are opaque and the
    /// colour of the body low in its middle (clear of any text).
    void expectSamples(const QImage &image, const std::vector<Sample> &samples)
    {
        const QRgb body = image.pixel(image.width() / 2, image.height() - 12);
        ASSERT_EQ(qAlpha(body), 255) << "the body is opaque";
        for (const Sample &s : samples) {
            SCOPED_TRACE(s.where);
            const QRgb pixel = image.pixel(s.point);
            if (s.expect == Expect::Clear) {
                EXPECT_EQ(qAlpha(pixel), 0) << "at " << s.point.x() << "," << s.point.y();
            } else {
                EXPECT_EQ(qAlpha(pixel), 255) << "at " << s.point.x() << "," << s.point.y();
                EXPECT_NEAR(qRed(pixel), qRed(body), 2);
                EXPECT_NEAR(qGreen(pixel), qGreen(body), 2);
                EXPECT_NEAR(qBlue(pixel), qBlue(body), 2);
            }
        }
    }
};

// Shoulders 15 and hem 20: on a 600 x 440 panel the body runs from x 15 to
// 585, the shoulders curve from the top corners down to (15, 15) and
// (585, 15), and the bottom corners round from (15, 420) to (35, 440).
TEST_F(HubViewOutlineTest, ExpandedContentTakesTheNotchOutline)
{
    HubView view;
    view.setAttribute(Qt::WA_TranslucentBackground);
    view.resize(600, 440);
    HubViewModel model;
    model.state = HubPresentationState::Expanded;
    model.notchReserve = 32;
    model.reduceTransparency = true;
    // The panel frame paints its plate to every edge of the view.
    view.setExpandedContent(new PanelShell(nullptr, nullptr, nullptr));
    view.setModel(model);
    ASSERT_EQ(view.presentation(), HubViewPresentation::ExpandedContent);

    const QImage image = render(view, QStringLiteral("notch-expanded.png"));
    expectSamples(image, {
                             {"top left, beside the shoulder", {3, 10}, Expect::Clear},
                             {"top left, under the shoulder's curve", {8, 4}, Expect::Clear},
                             {"top left, inside the shoulder", {12, 2}, Expect::Body},
                             {"top left, just inside the body", {20, 10}, Expect::Body},
                             {"top right, beside the shoulder", {596, 10}, Expect::Clear},
                             {"top right, inside the shoulder", {587, 2}, Expect::Body},
                             {"left of the body", {6, 300}, Expect::Clear},
                             {"right of the body", {593, 300}, Expect::Clear},
                             {"just inside the left edge", {19, 300}, Expect::Body},
                             {"bottom left, in the rounded-off corner", {18, 437}, Expect::Clear},
                             {"bottom left, inside the curve", {26, 430}, Expect::Body},
                             {"bottom right, in the rounded-off corner", {581, 437}, Expect::Clear},
                             {"bottom right, inside the curve", {573, 430}, Expect::Body},
                             {"bottom edge between the corners", {300, 437}, Expect::Body},
                         });
}

TEST_F(HubViewOutlineTest, ExpandedWithoutContentHasTheSameOutline)
{
    HubView view;
    view.setAttribute(Qt::WA_TranslucentBackground);
    view.resize(600, 440);
    HubViewModel model;
    model.state = HubPresentationState::Expanded;
    model.reduceTransparency = true;
    view.setModel(model);
    ASSERT_EQ(view.presentation(), HubViewPresentation::Unavailable);
    const QImage image = render(view, QStringLiteral("notch-expanded-unavailable.png"));
    expectSamples(image, {
                             {"top left, beside the shoulder", {3, 10}, Expect::Clear},
                             {"left of the body", {6, 300}, Expect::Clear},
                             {"bottom left, in the rounded-off corner", {18, 437}, Expect::Clear},
                             {"bottom right, in the rounded-off corner", {581, 437}, Expect::Clear},
                             {"bottom left, inside the curve", {26, 430}, Expect::Body},
                         });
}

// Shoulders 6 and hem 14 on a 360 x 58 body, pure black; collapsing an
// expanded view gives it back.
TEST_F(HubViewOutlineTest, CompactBodyKeepsItsSmallerOutlineInBlack)
{
    HubView view;
    view.setAttribute(Qt::WA_TranslucentBackground);
    view.resize(360, 58);
    HubViewModel model;
    model.state = HubPresentationState::Expanded;
    view.setExpandedContent(new PanelShell(nullptr, nullptr, nullptr));
    view.setModel(model);
    model.state = HubPresentationState::Compact;
    view.setExpandedContent(nullptr);
    view.setModel(model);

    const QImage image = render(view, QStringLiteral("notch-compact.png"));
    EXPECT_EQ(image.pixel(180, 46), qRgb(0, 0, 0));
    expectSamples(image, {
                             {"beside the shoulder", {2, 20}, Expect::Clear},
                             {"inside the shoulder", {5, 0}, Expect::Body},
                             {"just inside the left edge", {9, 30}, Expect::Body},
                             {"bottom left, in the rounded-off corner", {8, 56}, Expect::Clear},
                             {"bottom left, inside the curve", {14, 50}, Expect::Body},
                             {"bottom right, in the rounded-off corner", {351, 56}, Expect::Clear},
                             {"right of the body", {357, 30}, Expect::Clear},
                         });
    const auto *cut = view.findChild<QWidget *>(QStringLiteral("hubOutlineCut"));
    EXPECT_TRUE(!cut || cut->isHidden()) << "the compact body is clipped by its own painting";
}

} // namespace
} // namespace ferrick::hub
