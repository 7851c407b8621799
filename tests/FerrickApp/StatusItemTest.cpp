/*
 * Checks how the tray icon looks and reads, from the drawn seal up to the assembled StatusItem. A
 * StatusItemPresentation is made from the recording, limits and meeting inputs,
 * StatusItemButtonStyle turns it into an image and a title, and UpdateReminderPresentation then
 * adds the update arrow and tooltip. The tests check these steps one by one and then through
 * StatusItem::apply, reading the result back from the QSystemTrayIcon. Images are judged by
 * sampling pixels or counting red ones, so the thresholds leave room for antialiasing. The last
 * test covers the texts that tell the user where the menu is found.
 */
#include "FerrickApp/shell/statusitem/StatusItem.h"
#include "BuildTree.h"
#include "FerrickApp/shell/statusitem/StatusItemButton.h"
#include "FerrickApp/shell/statusitem/StatusItemButtonStyle.h"
#include "FerrickApp/shell/statusitem/StatusMenuPlace.h"
#include "FerrickDesign/StatusItemSeal.h"
#include "FerrickApp/updates/UpdateReminderPresentation.h"

#include "FerrickDesign/DSSymbolCatalogue.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <cmath>

using namespace ferrick;
using namespace ferrick::app;
using stt::StatusItemPresentation;

namespace {

/// The device pixel that contains a point given in the seal's 18 × 18 coordinates.
QColor pixelAt(const QImage &image, QPointF point)
{
    // At ratio 2 the point 3.25 becomes 6.5 and floors to pixel 6. The quarter points used below
    // therefore fall in the middle of a device pixel, away from its edges.
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(std::floor(point.x() * ratio)), int(std::floor(point.y() * ratio)));
}

int redPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison adds 0 or 1. The limits accept nearly opaque, clearly red pixels and
            // leave out the faint ones along an antialiased edge.
            count += c.alpha() > 200 && c.red() > 200 && c.green() < 100 && c.blue() < 100;
        }
    return count;
}

// Fixture for tests that draw catalogue symbols: it points the catalogue at the icons in the
// source tree. The setting is made through a static call and not on an object of the test, so
// TearDown sets it back to an empty value for the tests that follow.
class StatusItemLook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        design::DSSymbolCatalogue::setIconDirectoryForTesting(
            (ferrick::buildtree::sourceDir() + QStringLiteral("/deps/npm/node_modules/lucide-static/icons")));
    }
    void TearDown() override { design::DSSymbolCatalogue::setIconDirectoryForTesting({}); }
};

} // namespace

TEST(StatusItemSeal, FillsTheRoundedSquareAndPunchesTheGlyphOut)
{
    const QImage seal = design::StatusItemSeal::image(2.0);
    // 18 points at ratio 2 are 36 device pixels. The samples below rely on this size, so a
    // mismatch ends the test here.
    ASSERT_EQ(seal.size(), QSize(36, 36));
    EXPECT_EQ(seal.devicePixelRatio(), 2.0);

    EXPECT_EQ(pixelAt(seal, {0.25, 0.25}).alpha(), 0) << "outside the square";
    // The body is compared exactly, alpha included, because this sample lies well inside the
    // square where no edge is blended in.
    EXPECT_EQ(pixelAt(seal, {3.25, 9.25}).rgba(), design::StatusItemSeal::squareColor.rgba()) << "the square's body";
    EXPECT_EQ(pixelAt(seal, {1.75, 9.25}).alpha(), 255) << "the rim";
    // Lightness runs from 0 to 255, so below 64 means a dark rim, whatever its exact colour.
    EXPECT_LT(pixelAt(seal, {1.75, 9.25}).lightness(), 64) << "the rim";

    const QPainterPath glyph = design::StatusItemSeal::glyphPath();
    // The outline comes from a font, so it can be empty on a machine without the character. The
    // centre computed next would then mean nothing.
    ASSERT_FALSE(glyph.isEmpty()) << "no installed font has U+25C8";
    const QPointF centre = glyph.boundingRect().center();
    // The centre of the bounding box must lie in the filled part of the outline, or the
    // punched-out check below would sample a spot that was not cut.
    ASSERT_TRUE(glyph.contains(centre));
    EXPECT_NEAR(centre.x(), 9.0, 1.0) << "centred on the vertical midline";
    // y grows downwards, so "above the baseline" means a value smaller than 18 - 4.75 = 13.25.
    EXPECT_LT(centre.y(), 18 - 4.75) << "above the baseline";
    EXPECT_LT(pixelAt(seal, centre).alpha(), 16) << "the glyph is punched out";

    EXPECT_EQ(design::StatusItemSeal::image(1.0).size(), QSize(18, 18));
    const QList<QSize> sizes = design::StatusItemSeal::icon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(22, 22)) && sizes.contains(QSize(48, 48)));
}

TEST_F(StatusItemLook, ButtonImageIsTheSealOrTheRedRecordSymbol)
{
    // A limits text is passed on purpose: it belongs in the title and must leave the image equal
    // to the plain seal.
    const QImage idle = StatusItemButtonStyle::image(StatusItemPresentation::make(false, QStringLiteral("42%"), {}), 2.0);
    EXPECT_EQ(idle, design::StatusItemSeal::image(2.0));

    const QImage recording = StatusItemButtonStyle::image(StatusItemPresentation::make(true, {}, {}), 2.0);
    EXPECT_EQ(recording.size(), QSize(36, 36));
    EXPECT_GT(redPixels(recording), 40);

    // Same recording input with only the tint switched off, so the red is shown to come from
    // isTinted and not from the symbol itself.
    StatusItemPresentation untinted = StatusItemPresentation::make(true, {}, {});
    untinted.isTinted = false;
    EXPECT_EQ(redPixels(StatusItemButtonStyle::image(untinted, 2.0)), 0);

    StatusItemPresentation unknown = StatusItemPresentation::make(true, {}, {});
    unknown.glyph = StatusItemPresentation::SystemSymbol{QStringLiteral("no.such.symbol")};
    EXPECT_GT(redPixels(StatusItemButtonStyle::image(unknown, 2.0)), 40) << "an undrawable symbol still shows a dot";
}

namespace {

// One case: the inputs from recording to fallback, then the three texts expected on the button.
// The name becomes the suffix of the test's name, so it has to be unique and made of letters and
// digits.
struct BadgeRow {
    const char *name;
    bool recording;
    std::optional<QString> limits;
    std::optional<QString> meeting;
    bool updateAvailable;
    // Tooltip to use when no update is available; with an update the tooltip reads "Update
    // available" instead.
    std::optional<QString> fallback;
    QString title;
    // nullopt means that the button must end up without a tooltip, which is different from not
    // checking it.
    std::optional<QString> toolTip;
    QString trayToolTip;
};

class StatusItemBadge : public ::testing::TestWithParam<BadgeRow>
{
};

} // namespace

TEST_P(StatusItemBadge, TitleAndToolTipFollowPresentationAndUpdate)
{
    const BadgeRow &row = GetParam();
    StatusItemButton button;
    // A stale tooltip is planted first, so the rows that expect nullopt prove that it is cleared
    // and not merely left unset.
    button.toolTip = QStringLiteral("left over from before");
    StatusItemButtonStyle::apply(StatusItemPresentation::make(row.recording, row.limits, row.meeting), button);
    UpdateReminderPresentation::apply(row.updateAvailable, button, row.fallback);
    EXPECT_EQ(button.title, row.title);
    EXPECT_EQ(button.toolTip, row.toolTip);
    EXPECT_EQ(button.trayToolTip(), row.trayToolTip);
    EXPECT_FALSE(button.image.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusItemBadge,
    ::testing::Values(
        BadgeRow{"IdleNothing", false, {}, {}, false, {}, "", std::nullopt, "Ondrel"},
        BadgeRow{"LimitsWithSpokenLabel", false, QStringLiteral("42%"), {}, false, QStringLiteral("42 percent used"),
                 "42%", QStringLiteral("42 percent used"), "Ondrel  42%\n42 percent used"},
        BadgeRow{"UpdateTakesTheToolTip", false, QStringLiteral("42%"), {}, true, QStringLiteral("42 percent used"),
                 "42% \u2191", QStringLiteral("Update available"), "Ondrel  42% \u2191\nUpdate available"},
        BadgeRow{"UpdateWithoutTitle", false, {}, {}, true, {}, " \u2191", QStringLiteral("Update available"),
                 "Ondrel  \u2191\nUpdate available"},
        BadgeRow{"MeetingDot", false, {}, QStringLiteral("Standup"), false, {}, "\u25CF", std::nullopt,
                 "Ondrel \u2014 Standup  \u25CF"},
        BadgeRow{"RecordingHidesLimitsAndMeeting", true, QStringLiteral("42%"), QStringLiteral("Standup"), false, {},
                 "", std::nullopt, "Ondrel \u2014 recording"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StatusItemLook, StatusItemWiresTrayMenuClickAndLook)
{
    int activations = 0;
    StatusItem item(StatusMenuBuilder::Actions{});
    item.setOnActivated([&] { ++activations; });
    EXPECT_EQ(item.trayIcon()->contextMenu(), item.menuBuilder().menu());
    EXPECT_FALSE(item.isVisible());
    EXPECT_EQ(item.trayIcon()->toolTip(), QStringLiteral("Ondrel"));
    EXPECT_FALSE(item.trayIcon()->icon().isNull());

    // The signals are emitted by hand, so the wiring is tested without a real tray. Context is the
    // request for the menu and must not count as an activation as well.
    Q_EMIT item.trayIcon()->activated(QSystemTrayIcon::Context);
    Q_EMIT item.trayIcon()->activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(activations, 0);
    Q_EMIT item.trayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(activations, 1);

    // The arguments are the presentation, whether an update is available, and the fallback
    // tooltip, so this one call covers both steps of the badge test.
    item.apply(StatusItemPresentation::make(true, {}, {}), true, std::nullopt);
    EXPECT_EQ(item.trayIcon()->toolTip(), QStringLiteral("Ondrel \u2014 recording  \u2191\nUpdate available"));
    EXPECT_GT(redPixels(item.trayIcon()->icon().pixmap(QSize(36, 36)).toImage()), 40);

    item.setVisible(true);
    EXPECT_TRUE(item.isVisible());
    item.setVisible(false);
    EXPECT_FALSE(item.isVisible());
}

// The limits figure re-applies the presentation every 30 s whether or not it
// changed: the same inputs again leave the drawn icon alone (drawing it wakes
// worker threads), a change draws it anew.
TEST_F(StatusItemLook, TheSamePresentationAgainDrawsNothingNew)
{
    StatusItem item(StatusMenuBuilder::Actions{});
    const auto figure = [](const QString &text) { return StatusItemPresentation::make(false, text, std::nullopt); };
    item.apply(figure(QStringLiteral("42%")), false, QStringLiteral("Codex 42% used"));
    // A QIcon's cache key changes when another icon is built, so an equal key after the second
    // apply shows that the icon was left alone.
    const qint64 drawn = item.trayIcon()->icon().cacheKey();
    const QString toolTip = item.trayIcon()->toolTip();
    item.apply(figure(QStringLiteral("42%")), false, QStringLiteral("Codex 42% used"));
    EXPECT_EQ(item.trayIcon()->icon().cacheKey(), drawn) << "the same look was drawn again";

    // From here each call changes something: first the figure, then only the update flag, then the
    // recording state. Each change has to get past the check that skips equal input.
    item.apply(figure(QStringLiteral("43%")), false, QStringLiteral("Codex 43% used"));
    EXPECT_NE(item.trayIcon()->toolTip(), toolTip);
    item.apply(figure(QStringLiteral("43%")), true, QStringLiteral("Codex 43% used"));
    EXPECT_TRUE(item.trayIcon()->toolTip().contains(QStringLiteral("Update available")));
    item.apply(StatusItemPresentation::make(true, QStringLiteral("43%"), std::nullopt), true, std::nullopt);
    EXPECT_GT(redPixels(item.trayIcon()->icon().pixmap(QSize(36, 36)).toImage()), 40);
}

TEST(StatusMenuPlaceTest, TheTrayWhileItShowsTheIconElseTheHubsSurface)
{
    using core::HubSurfaceID;
    using hub::BubbleForm;
    // One row of inputs with the place they lead to and both texts for that place.
    struct Case {
        bool trayIconShown;
        HubSurfaceID surface;
        BubbleForm form;
        StatusMenuPlace place;
        const char *directions;
        /// What the welcome's last page says.
        const char *whereabouts;
    };
    // The first two rows differ only in surface, and the shown tray icon wins in both. Without it
    // the surface decides: the notch gives Notch even with the Button form, and on the floating
    // island the form picks between edge tab and round button.
    for (const Case &c : {
             Case{true, HubSurfaceID::FloatingIsland, BubbleForm::EdgeNotch, StatusMenuPlace::Tray, "see tray menu",
                  "Find Ondrel in the menu bar under \u25C8."},
             Case{true, HubSurfaceID::Notch, BubbleForm::EdgeNotch, StatusMenuPlace::Tray, "see tray menu",
                  "Find Ondrel in the menu bar under \u25C8."},
             Case{false, HubSurfaceID::Notch, BubbleForm::Button, StatusMenuPlace::Notch, "right-click the notch",
                  "Right-click the notch for Ondrel\u2019s menu."},
             Case{false, HubSurfaceID::FloatingIsland, BubbleForm::EdgeNotch, StatusMenuPlace::EdgeTab,
                  "right-click the edge tab", "Right-click the edge tab for Ondrel\u2019s menu."},
             Case{false, HubSurfaceID::FloatingIsland, BubbleForm::Button, StatusMenuPlace::RoundButton,
                  "right-click the round button", "Right-click the round button for Ondrel\u2019s menu."},
         }) {
        EXPECT_EQ(statusMenuPlace(c.trayIconShown, c.surface, c.form), c.place);
        EXPECT_EQ(statusMenuDirections(c.place), QString::fromUtf8(c.directions));
        EXPECT_EQ(statusMenuWhereabouts(c.place), QString::fromUtf8(c.whereabouts));
    }
}
