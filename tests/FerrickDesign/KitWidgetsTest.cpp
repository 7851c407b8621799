// The kit's widgets rendered offscreen in two themes and two styles: sizes,
// sampled colours away from anti-aliased edges, and interaction through QTest.
#include "FerrickDesign/DSBadge.h"
#include "BuildTree.h"
#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSCard.h"
#include "FerrickDesign/DSEmptyState.h"
#include "FerrickDesign/DSFrameInk.h"
#include "FerrickDesign/DSGlassBackground.h"
#include "FerrickDesign/DSHex.h"
#include "FerrickDesign/DSHoverCard.h"
#include "FerrickDesign/DSPressableButton.h"
#include "FerrickDesign/DSIconTile.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSMenuChip.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSProgressBar.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSSectionLabel.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSettingsChoice.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsMetrics.h"
#include "FerrickDesign/DSSettingsPage.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSettingsRowLayout.h"
#include "FerrickDesign/DSSlider.h"
#include "FerrickDesign/DSSwitch.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTextButton.h"
#include "FerrickDesign/DSTextField.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDesign/StylePalette.h"
#include "FerrickDesign/StyleTile.h"
#include "FerrickDesign/ThemeTable.h"
#include "FerrickDesign/ThemeTile.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QMenu>
#include <QVBoxLayout>
#include <QEnterEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QPainter>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <functional>

using namespace ferrick::design;

namespace {

// One row of the parameter table. A theme key, a light or dark variant and a style key are turned
// into a whole environment by environmentFor, and the name becomes the suffix of the generated
// test name, so it must be unique and made of letters and digits.
struct Look {
    const char *name;
    ThemeKey theme;
    ThemeVariant variant;
    StyleKey style;
};

/// Test names and failure messages show the row's name.
void PrintTo(const Look &row, std::ostream *out) { *out << row.name; }

// The theme goes through StylePalette::effective together with the style, so expected colours
// already include what the style does to the palette. A variant other than Dark gives the light
// scheme. Fields not set here, such as menuHouse, keep their defaults.
DesignEnvironment environmentFor(const Look &look)
{
    DesignEnvironment env;
    env.theme = StylePalette::effective(look.theme, look.variant, look.style);
    env.style = look.style;
    env.colorScheme = look.variant == ThemeVariant::Dark ? ColorScheme::Dark : ColorScheme::Light;
    return env;
}

// Compares red, green and blue separately and ignores alpha, so a translucent pixel can match an
// opaque colour; tests that care about opacity check it on its own. With the default tolerance,
// 100 against 103 passes and 100 against 104 does not.
bool near(QColor a, QColor b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

::testing::AssertionResult pixelIs(const QImage &image, QPoint at, QColor expected)
{
    // Points are image pixels, so positions written in widget coordinates fit at a device pixel
    // ratio of 1. For a premultiplied image pixelColor divides the alpha out again, which lets a
    // translucent pixel be compared by its own colour.
    const QColor actual = image.pixelColor(at);
    if (near(actual, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << at.x() << "," << at.y() << " is "
                                         << actual.name().toStdString() << ", expected "
                                         << expected.name().toStdString();
}

// Sends the event straight to the widget instead of moving a pointer, so it works on a host that
// was not shown, and the handler has run by the time this returns.
void hover(QWidget *w, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
    }
}

// Qt's accessibility cache owns the returned interface, so callers must not delete it.
QAccessibleInterface *a11y(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// Jumps the clock to its end instead of waiting. A running animation that plays forward once takes
// its end value and stops, which keeps the tests independent of real time.
void finish(QVariantAnimation *animation)
{
    animation->setCurrentTime(animation->duration());
}

} // namespace

// Runs each TEST_P body once per Look, with a fresh host and environment each time. Expected
// colours come from env, while the widgets find theirs through the scope installed on the host, so
// both must hold the same values.
class KitWidgetTest : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        env = environmentFor(GetParam());
        // The scope has to be on the host before widgets are added, because add asks a widget for
        // its size hint right after parenting it.
        DesignScope::install(host.get())->setEnvironment(env);
        // This is a static setting that outlives the fixture, which is why TearDown hands back an
        // empty value.
        DSSymbolCatalogue::setIconDirectoryForTesting((ferrick::buildtree::sourceDir() + QStringLiteral("/deps/npm/node_modules/lucide-static/icons")));
    }
    void TearDown() override { DSSymbolCatalogue::setIconDirectoryForTesting({}); }

    // Gives the widget to the host, which then owns and deletes it, and sizes it. The default
    // QSize is -1 by -1 and therefore invalid, which selects the size hint. QSize(120, 0) is
    // valid, so it really gives height 0 and the caller must set the height afterwards.
    template<typename W>
    W *add(W *widget, QSize size = {})
    {
        // Parenting comes before sizing so that the size hint is worked out inside the host's
        // environment, where fonts and metrics may depend on the style.
        widget->setParent(host.get());
        widget->resize(size.isValid() ? size : widget->sizeHint());
        return widget;
    }
    // The grab includes the widget's window background, so unpainted places are not transparent
    // here; use bare where transparency matters.
    QImage render(QWidget *w) { return w->grab().toImage(); }
    // Resolves against the fixture's env, not the scope on the host. A test that installs a
    // changed environment must work out its expected colours from that copy.
    QColor paint(DSControlPaint p) const { return env.paint(p); }
    const StyleTokens &tokens() const { return env.styleTokens(); }

    // Owns the widgets passed to add. It is destroyed with the fixture, after TearDown has run.
    std::unique_ptr<QWidget> host;
    // Stays as SetUp made it. Tests that need another environment change a copy and install that,
    // so this one can be installed again to go back.
    DesignEnvironment env;
};

TEST_P(KitWidgetTest, ButtonSizesFillAndLip)
{
    auto *compact = add(new DSButton(QStringLiteral("Continue"), DSButton::Variant::Primary, DSButton::Size::Compact));
    const bool plinth = tokens().anatomy.button == ButtonAnatomy::Plinth;
    // A plinth button reserves three more pixels of height for its lip, giving 27 instead of 24.
    EXPECT_EQ(compact->sizeHint().height(), 24 + (plinth ? 3 : 0));
    // The height stays at the hint, so the lip keeps its room while the width grows to 160 and
    // leaves plain face near the left edge for the sample at x 6.
    compact->resize(160, compact->sizeHint().height());
    const DSButton::Paints p = DSButton::paints(DSButton::Variant::Primary, tokens().anatomy.button, true);
    EXPECT_TRUE(pixelIs(render(compact), QPoint(6, 12), paint(p.fill)));

    // The same pixel is sampled again, so the change from the primary fill to Elevated comes from
    // disabling alone.
    compact->setEnabled(false);
    EXPECT_TRUE(pixelIs(render(compact), QPoint(6, 12), paint(DSControlPaint::Elevated)));

    auto *ghost = add(new DSButton(QStringLiteral("Skip"), DSButton::Variant::Ghost, DSButton::Size::Compact));
    // A ghost button gets no lip: its height is 24 under the plinth anatomy as well, unlike the
    // primary one above.
    EXPECT_EQ(ghost->sizeHint().height(), 24);
}

TEST_P(KitWidgetTest, ButtonClicksAndPressDimsTheLabelOnly)
{
    auto *button = add(new DSButton(QStringLiteral("Go"), DSButton::Variant::Secondary, DSButton::Size::Regular),
                       QSize(120, 0));
    // The height of 0 passed to add counts as a valid size, so the real height is set here;
    // otherwise the click at y 8 would miss the button.
    button->resize(120, button->sizeHint().height());
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(60, 8));
    EXPECT_EQ(clicked.count(), 1);
    button->setFocus(Qt::TabFocusReason);
    // The key is sent to the button itself, so the host need not be shown or active. Press and
    // release of Space together count as one click, which takes the total to 2.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 2);
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(60, 8));
    // The count staying at 2 shows that the disabled button swallowed the click.
    EXPECT_EQ(clicked.count(), 2);
}

// The press look eases in and out over 0.12 s; a view that reduces motion
// gets it at once, and may change its mind between presses.
TEST_P(KitWidgetTest, PressableEasesItsPressUnlessMotionIsReduced)
{
    // The painter fills the whole rectangle it is given, so a single pixel on the left edge tells
    // whether the face has shrunk.
    auto *button = add(new DSPressableButton(
        [](QPainter &p, const QRectF &r, const DesignEnvironment &e) {
            p.fillRect(r, e.themeColor(ThemeToken::Text));
        },
        QSize(60, 24)));
    QVariantAnimation *clock = button->pressAnimation();
    bool reduced = false;
    // The predicate reads the local by reference, so the loop changes its answer between presses
    // without setting it again. This holds the button to asking at each press rather than
    // remembering the first answer.
    button->setReducesMotion([&reduced] { return reduced; });
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced" : "full motion");
        reduced = reduce;
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(30, 12));
        // With full motion the press starts the clock; with reduced motion the clock must stay
        // idle.
        EXPECT_EQ(clock->state() == QAbstractAnimation::Running, !reduce);
        if (!reduce) {
            // 60 ms is halfway through the 0.12 s ease, so the progress must lie strictly between
            // its two ends whatever the easing curve makes of it.
            clock->setCurrentTime(60);
            EXPECT_GT(button->pressProgress(), 0);
            EXPECT_LT(button->pressProgress(), 1);
            finish(clock);
        }
        // In the reduced pass the clock was not finished by hand, so a progress of 1 here proves
        // that the press took effect at once.
        EXPECT_DOUBLE_EQ(button->pressProgress(), 1);
        // Pressed, the face has shrunk off the button's edge.
        EXPECT_FALSE(pixelIs(render(button), QPoint(0, 12), env.themeColor(ThemeToken::Text)));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(30, 12));
        EXPECT_EQ(clock->state() == QAbstractAnimation::Running, !reduce);
        // In the reduced pass the clock is already idle at this point, and driving it to its end
        // must still leave the progress at 0.
        finish(clock);
        EXPECT_DOUBLE_EQ(button->pressProgress(), 0);
        EXPECT_TRUE(pixelIs(render(button), QPoint(0, 12), env.themeColor(ThemeToken::Text)));
    }
}

TEST_P(KitWidgetTest, BorderedButtonHoverElevates)
{
    auto *button = add(new DSBorderedButton(QStringLiteral("Reset")));
    EXPECT_EQ(button->height(), 24);
    // Half of the 24 pixel height and five pixels in, past the border and its anti-aliased edge.
    const QPoint sample(5, 12);
    EXPECT_TRUE(pixelIs(render(button), sample, paint(DSControlPaint::SurfaceTone)));
    hover(button, true);
    EXPECT_TRUE(button->isHovering());
    EXPECT_TRUE(pixelIs(render(button), sample, paint(DSControlPaint::Elevated)));
    // The pointer leaves before the button is disabled, so the last sample shows the disabled
    // resting face and not a leftover hover.
    hover(button, false);
    button->setEnabled(false);
    EXPECT_TRUE(pixelIs(render(button), sample, paint(DSControlPaint::SurfaceTone)));
}

TEST_P(KitWidgetTest, CardDrawsSurfaceInsideItsFrame)
{
    // Of the 160 by 80 card only the centre is sampled, far from the frame and the corners.
    auto *card = add(new DSCard, QSize(160, 80));
    const QImage image = render(card);
    EXPECT_TRUE(pixelIs(image, QPoint(80, 40), env.themeColor(ThemeToken::Surface)));
}

TEST_P(KitWidgetTest, CardClipsItsContentToItsShapeAndFramesItOnTop)
{
    auto *card = add(new DSCard, QSize(160, 80));
    // Content that reaches into the corners: a red sheet over the whole face.
    QWidget *face = card->contentLayout()->parentWidget();
    // The sheet is a child of the face but is not put in its layout, so the layout's margins
    // cannot inset it and it really reaches the corners.
    auto *sheet = new QWidget(face);
    QPalette red = sheet->palette();
    red.setColor(QPalette::Window, Qt::red);
    sheet->setPalette(red);
    sheet->setAutoFillBackground(true);
    sheet->setGeometry(0, 0, 160, 80);

    const QImage image = render(card);
    EXPECT_TRUE(pixelIs(image, QPoint(80, 40), Qt::red)) << "the content shows inside the card";
    // The corner pixel proves clipping only if it lies wholly outside the curve. With a round
    // corner of radius 4 its inner corner (1, 1) is 3 x 1.41 = 4.24 from the arc's centre, just
    // beyond the radius; with smaller radii it could be partly covered by the sheet.
    if (DSRoundedRectangle::radius(DSRadiusRole::Lg, tokens()) >= 4) {
        EXPECT_FALSE(pixelIs(image, QPoint(0, 0), Qt::red)) << "the corner lies outside the card's shape";
    }
    // A frame thinner than one pixel would blend with the red below it, so its colour is compared
    // only from a width of 1 upwards.
    if (DSFrameInk::width(tokens()) >= 1) {
        EXPECT_TRUE(pixelIs(image, QPoint(0, 40), DSFrameInk::color(env))) << "the frame line lies over the content";
    }
}

TEST_P(KitWidgetTest, BadgeTakesTheAccentSoftWithoutATint)
{
    // Without a tint the badge falls back to the soft accent, while the icon tile below falls back
    // to the mark accent. The two defaults differ and are easily mixed up.
    auto *badge = add(new DSBadge(QStringLiteral("NEW")));
    EXPECT_EQ(badge->resolvedTint(), env.accentColor(DSAccentRole::Soft));
    auto *themed = add(new DSBadge(QStringLiteral("OK"), DSTint::theme(ThemeToken::Success)));
    EXPECT_EQ(themed->resolvedTint(), env.themeColor(ThemeToken::Success));
    auto *tile = add(new DSIconTile(QStringLiteral("gearshape"), {}, 28, true));
    EXPECT_EQ(tile->resolvedTint(), env.accentColor(DSAccentRole::Mark));
    EXPECT_EQ(tile->size(), QSize(28, 28));
}

TEST_P(KitWidgetTest, SwitchTogglesAnimatesAndPaints)
{
    auto *sw = add(new DSSwitch(QStringLiteral("Wi-Fi"), false));
    EXPECT_EQ(sw->size(), QSize(28, 16));
    const SwitchShape shape = tokens().anatomy.switchShape;
    const DSSwitch::Paints off = DSSwitch::paints(false, true, shape);
    // The switch is 28 wide and its knob rests on the left when off, so x 21 hits the track and x
    // 8 the knob. Once it is on, the samples mirror to 28 - 21 = 7 for the track and 28 - 8 = 20
    // for the knob.
    EXPECT_TRUE(pixelIs(render(sw), QPoint(21, 8), paint(off.track)));
    EXPECT_TRUE(pixelIs(render(sw), QPoint(8, 8), paint(off.knob)));

    QSignalSpy toggled(sw, &QAbstractButton::toggled);
    // The host is shown before the click because the slide is expected of a visible switch; the
    // animation checks below depend on it.
    host->show();
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(14, 8));
    EXPECT_TRUE(sw->isChecked());
    EXPECT_EQ(toggled.count(), 1);
    // A visible switch slides: the knob starts where it was and eases to the new side.
    EXPECT_EQ(sw->toggleAnimation()->state(), QAbstractAnimation::Running);
    // Read straight after the click, before the event loop has run the clock to its end, so the
    // slide must still be under way.
    EXPECT_LT(sw->onProgress(), 1);
    EXPECT_EQ(sw->toggleAnimation()->duration(), 120);
    EXPECT_EQ(sw->toggleAnimation()->easingCurve().type(), QEasingCurve::OutQuad);
    // Must come before the next render, or the samples would catch the knob somewhere along its
    // way.
    finish(sw->toggleAnimation());
    EXPECT_DOUBLE_EQ(sw->onProgress(), 1);
    EXPECT_TRUE(pixelIs(render(sw), QPoint(7, 8), paint(DSControlPaint::AccentMark)));
    EXPECT_TRUE(pixelIs(render(sw), QPoint(20, 8), paint(DSControlPaint::KnobOn)));

    // The local variable hides the helper of the same name, hence the direct query.
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(sw);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("On"));
    EXPECT_TRUE(a11y->state().checkable);

    sw->setEnabled(false);
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(14, 8));
    EXPECT_TRUE(sw->isChecked());
    // A disabled switch keeps its on state, with the track on the left, but the track changes from
    // the accent to the border colour.
    EXPECT_TRUE(pixelIs(render(sw), QPoint(7, 8), paint(DSControlPaint::Border)));
}

TEST_P(KitWidgetTest, LabelledSwitchTogglesFromAnywhereOnTheRow)
{
    // The second argument is not the checked state: a single click leaves this switch checked, so
    // it began unchecked although true was passed.
    auto *sw = add(new DSSwitch(QStringLiteral("Show in menu bar"), true), QSize(260, 24));
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(120, 12));
    EXPECT_TRUE(sw->isChecked());
    // The graphic ends flush with the right edge of the 260 wide row, while the click landed at x
    // 120 and still toggled it.
    EXPECT_EQ(sw->graphicRect().right(), 260);
}

TEST_P(KitWidgetTest, SegmentedChoosesAndPaintsTheSelectedCell)
{
    auto *seg = add(new DSSegmented(QStringLiteral("Mode"),
                                    {{0, QStringLiteral("Auto")}, {1, QStringLiteral("Light")}, {2, QStringLiteral("Dark")}},
                                    1));
    EXPECT_EQ(seg->height(), 24);
    int cells = 0;
    for (auto *cell : seg->cells())
        cells += cell->sizeHint().width();
    // The control's width is the sum of its cells plus 4. Cells of 40, 44 and 42 would give 126 +
    // 4 = 130.
    EXPECT_EQ(seg->sizeHint().width(), cells + 4);

    QSignalSpy written(seg, &DSSegmented::selectionWritten);
    DSSegmentedCellButton *dark = seg->cells()[2];
    QTest::mouseClick(dark, Qt::LeftButton, {}, QPoint(3, 10));
    EXPECT_EQ(seg->selection(), QVariant(2));
    // The second click lands on the cell that is already selected. The signal reports a write and
    // not a change, so a listener must expect repeats.
    QTest::mouseClick(dark, Qt::LeftButton, {}, QPoint(3, 10));
    EXPECT_EQ(written.count(), 2); // the same value is written again

    const DSSegmented::Paints selected = DSSegmented::paints(true, false, true, tokens().anatomy.selection);
    // The control takes its hint size before rendering, so that the cells have their final
    // geometry when the sample points are taken from them.
    seg->resize(seg->sizeHint());
    const QImage image = render(seg);
    // The image covers the whole control, so the point is the cell's own corner plus a small
    // offset that stays left of its text.
    const QPoint inDark = dark->geometry().topLeft() + QPoint(4, 10);
    EXPECT_TRUE(pixelIs(image, inDark, paint(selected.cell)));

    hover(seg->cells()[0], true);
    const QPoint inAuto = seg->cells()[0]->geometry().topLeft() + QPoint(4, 10);
    // The control is rendered anew because the image above was taken before the hover. Auto is not
    // the selected cell, so the hover colour shows on it.
    EXPECT_TRUE(pixelIs(render(seg), inAuto, paint(DSControlPaint::Elevated)));
}

TEST_P(KitWidgetTest, SliderClicksKeysAndInertWhenDisabled)
{
    // The arguments are the value, the range and the step, so the slider can rest at 0, 0.25, 0.5,
    // 0.75 and 1.
    auto *slider = add(new DSSlider(0.25, {0, 1}, 0.25), QSize(114, 20));
    QSignalSpy edited(slider, &DSSlider::valueEdited);
    // 37 of 114 pixels is about 0.32, which lies nearer to 0.25 than to 0.5, so the click snaps
    // back to the value the slider already had.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(37, 10));
    EXPECT_DOUBLE_EQ(slider->value(), 0.25);
    slider->setFocus(Qt::TabFocusReason);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider->value(), 0.5);
    // The Up key changes nothing on this slider; Right is the key that moved it one step, from
    // 0.25 to 0.5.
    QTest::keyClick(slider, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(slider->value(), 0.5);
    // The two edits are the click and the Right key. The click counts even though the value stayed
    // 0.25, while Up reports nothing.
    EXPECT_EQ(edited.count(), 2);
    // x 3 lies in the part to the left of the knob, which is filled at a value of 0.5.
    EXPECT_TRUE(pixelIs(render(slider), QPoint(3, 10), env.accentColor(DSAccentRole::Mark)));
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(slider);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("50 percent"));

    slider->setMuted(true);
    EXPECT_TRUE(pixelIs(render(slider), QPoint(3, 10), paint(DSControlPaint::TextMuted)));
    slider->setEnabled(false);
    EXPECT_EQ(slider->focusPolicy(), Qt::NoFocus);
    // At x 100 an enabled slider would go to the upper end of its range, so a value still at 0.5
    // shows that the click was ignored.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_DOUBLE_EQ(slider->value(), 0.5);
}

TEST_P(KitWidgetTest, TextFieldOutlineFollowsFocusAndError)
{
    auto *field = add(new DSTextField(QStringLiteral("Name")), QSize(200, 28));
    EXPECT_EQ(field->height(), 28);
    // The outline runs along row 0. The sample is at half the width, far from the corners.
    const QPoint top(100, 0);
    EXPECT_TRUE(pixelIs(render(field), top, paint(DSControlPaint::Control)));
    field->setHasError(true);
    EXPECT_TRUE(pixelIs(render(field), top, paint(DSControlPaint::Danger)));
    int submitted = 0;
    auto *submitting = add(new DSTextField(QStringLiteral("Key"), QStringLiteral("abc"), false, [&] { ++submitted; }),
                           QSize(200, 28));
    // The key goes to the inner line edit, since that is the widget that receives typing; the
    // field passes Return on to the submit callback and keeps its text.
    QTest::keyClick(submitting->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, 1);
    EXPECT_EQ(submitting->text(), QStringLiteral("abc"));
}

TEST_P(KitWidgetTest, HoverCardLiftsIntoItsOwnRoomWithoutBeingCut)
{
    // The painted card, without its shadow (drawn outside onto the parent);
    // polished first, as polishing gives it its shadow.
    const auto paintedBounds = [](DSHoverCard *card) {
        card->ensurePolished();
        // Clearing the effect removes the shadow for good: polishing happens once per widget, so
        // the second measurement of the same card does not bring it back.
        card->setGraphicsEffect(nullptr);
        QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        card->render(&image, {}, {}, QWidget::DrawChildren);
        QRect painted;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 8)
                    painted |= QRect(x, y, 1, 1);
        return painted;
    };
    // The narrow card has room for the full hover scale. On the wide one the same scale would add
    // far more pixels than the margin holds, so the lift has to be limited.
    for (const QSize size : {QSize(240, 60), QSize(1600, 60)}) {
        SCOPED_TRACE(size.width());
        auto *card = add(new DSHoverCard, size);
        const QRect rest = paintedBounds(card);
        hover(card, true);
        // The hover starts the lift and this takes it to its end, so the bounds are measured at
        // full size.
        finish(card->hoverAnimation());
        const QRect lifted = paintedBounds(card);
        EXPECT_LT(lifted.left(), rest.left()) << "the lift shows";
        EXPECT_GT(lifted.right(), rest.right());
        EXPECT_GT(lifted.left(), 0) << "nothing is cut at the sides";
        // Strict comparisons at the sides require at least one untouched column on both sides; at
        // top and bottom the card may reach the edge.
        EXPECT_LT(lifted.right(), size.width() - 1);
        EXPECT_GE(lifted.top(), 0);
        EXPECT_LE(lifted.bottom(), size.height() - 1);
    }
    EXPECT_DOUBLE_EQ(DSHoverCard::fittedScale(1, QSizeF(232, 56), QSizeF(240, 60)), DSHoverCard::hoverScale);
    // The wide card is held to the room less one pixel on either side: 1600 - 2 = 1598 over a
    // resting width of 1592, about 1.0038. The narrow card would have (240 - 2) / 232, about
    // 1.026, and so keeps the full scale.
    EXPECT_DOUBLE_EQ(DSHoverCard::fittedScale(1, QSizeF(1592, 56), QSizeF(1600, 60)), 1598.0 / 1592.0);
    // The first argument is how far the hover has come; at 0 the card keeps its own size.
    EXPECT_DOUBLE_EQ(DSHoverCard::fittedScale(0, QSizeF(232, 56), QSizeF(240, 60)), 1);
}

TEST_P(KitWidgetTest, MenuChipSizeHoverAndPicker)
{
    auto *chip = add(new DSMenuChip(QStringLiteral("Input"), QStringLiteral("System"), {std::make_pair(QVariant(1), QStringLiteral("System")),
                                                               std::make_pair(QVariant(2), QStringLiteral("Other"))},
                                    1));
    chip->setValueText(QStringLiteral("System"));
    EXPECT_EQ(chip->height(), 24);
    // The last argument caps the width: the long device name would need more, yet the hint stays
    // at exactly 120.
    auto *wide = add(new DSMenuChip(QStringLiteral("Microphone"), QStringLiteral("A very long device name indeed"),
                                    {}, QVariant(), std::nullopt, 120.0));
    EXPECT_EQ(wide->sizeHint().width(), 120);
    EXPECT_TRUE(pixelIs(render(chip), QPoint(4, 12), paint(DSControlPaint::Elevated)));
    hover(chip, true);
    EXPECT_TRUE(pixelIs(render(chip), QPoint(4, 12), paint(DSControlPaint::Border)));
    QSignalSpy chosen(chip, &DSMenuChip::selectionChosen);
    // Triggering the action picks the option without opening the menu. The actions stand in the
    // order of the options, so index 1 is the option with value 2.
    chip->menu()->actions().at(1)->trigger();
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(chip->selection(), QVariant(2));
    EXPECT_TRUE(chip->menu()->actions().at(1)->isChecked());
    EXPECT_FALSE(chip->menu()->actions().at(0)->isChecked());
}

TEST_P(KitWidgetTest, MenuChipFilledOnRequestOpensOnClickAndAnEmptyOneDoesNot)
{
    auto *lazy = add(new DSMenuChip(QStringLiteral("Output")));
    QObject::connect(lazy, &DSMenuChip::menuRequested, lazy, [lazy] {
        // Clearing first keeps repeated openings from piling up entries, since the signal arrives
        // at each request.
        lazy->menu()->clear();
        lazy->menu()->addAction(QStringLiteral("Speakers"));
    });
    // The click returns while the menu is open, so the menu does not block. The handler fills it
    // during the click, which is why the chip may test for emptiness only after emitting the
    // request.
    lazy->click();
    EXPECT_TRUE(lazy->menu()->isVisible()) << "the menu is filled before the chip looks at it";
    EXPECT_EQ(lazy->menu()->actions().size(), 1);
    lazy->menu()->hide();

    auto *empty = add(new DSMenuChip(QStringLiteral("Nothing")));
    QSignalSpy asked(empty, &DSMenuChip::menuRequested);
    empty->click();
    // The empty chip does ask for its menu, but since nothing filled it, nothing opens.
    EXPECT_EQ(asked.count(), 1);
    EXPECT_FALSE(empty->menu()->isVisible());

    // The menu still holds its Speakers entry, so staying closed is due to the chip being disabled
    // and not to an empty menu.
    lazy->setEnabled(false);
    lazy->click();
    EXPECT_FALSE(lazy->menu()->isVisible()) << "a disabled chip opens nothing";
}

TEST_P(KitWidgetTest, SettingsStructure)
{
    auto *group = add(new DSSettingsGroup);
    EXPECT_EQ(group->ruleCount(), 0);
    for (int i = 0; i < 4; ++i)
        group->addRow(new DSSettingsRow(QStringLiteral("Row %1").arg(i), {}, nullptr));
    EXPECT_EQ(group->rowCount(), 4);
    // Four rows need three rules, one between each pair of neighbours and none at the ends.
    EXPECT_EQ(group->findChildren<DSSettingsRule *>().size(), 3);

    auto *row = add(new DSSettingsRow(QStringLiteral("Short"), {}, nullptr), QSize(300, 0));
    EXPECT_GE(row->heightForWidth(300), 40);

    auto *toggle = add(new DSSettingsToggleRow(QStringLiteral("Launch at login"), std::nullopt, false, false));
    toggle->resize(400, toggle->sizeHint().height());
    EXPECT_EQ(toggle->themedSwitch()->accessibleName(), QStringLiteral("Launch at login"));
    QSignalSpy toggled(toggle, &DSSettingsToggleRow::toggled);
    // The click is aimed at the switch itself, inside its 28 by 16 graphic.
    QTest::mouseClick(toggle->themedSwitch(), Qt::LeftButton, {}, QPoint(14, 8));
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(toggled.count(), 1); // a click is one turn

    // An assistive technology's Toggle, and a toggle from anywhere, are turns too.
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(toggle->themedSwitch());
    ASSERT_NE(spoken, nullptr);
    // Asserted rather than expected, as the lines below dereference it.
    ASSERT_NE(spoken->actionInterface(), nullptr);
    EXPECT_TRUE(spoken->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    spoken->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(toggle->isOn());
    toggle->themedSwitch()->toggle();
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(toggled.count(), 3);
    // The spy counts from 0: entry 0 is the click, entry 1 the spoken toggle to off and entry 2
    // the direct toggle to on.
    EXPECT_EQ(toggled.at(1).at(0).toBool(), false);
    EXPECT_EQ(toggled.at(2).at(0).toBool(), true);
    // The system switch follows although the themed one was used, so both agree whichever of them
    // is on show.
    EXPECT_TRUE(toggle->systemSwitch()->isChecked());

    // setOn is no turn.
    toggle->setOn(false);
    // Setting the state from code updates the switches but emits nothing, so a caller can write a
    // stored value back without hearing its own echo.
    EXPECT_FALSE(toggle->systemSwitch()->isChecked());
    EXPECT_EQ(toggled.count(), 3);
}

TEST_P(KitWidgetTest, ProgressBarAndPageHeader)
{
    auto *bar = add(new DSProgressBar(0.5), QSize(100, 4));
    // At 0.5 the 100 wide bar changes colour at x 50, so 25 and 75 lie in the middle of the filled
    // and the empty half.
    EXPECT_TRUE(pixelIs(render(bar), QPoint(25, 2), env.accentColor(DSAccentRole::Mark)));
    EXPECT_TRUE(pixelIs(render(bar), QPoint(75, 2), env.themeColor(ThemeToken::Hairline)));
    auto *header = add(new DSPageHeader(QStringLiteral("Audio")));
    EXPECT_EQ(header->height(), 40);
}

namespace {

/// Whether some well-covered pixel inside `area` carries `ink` (text and
/// symbols are anti-aliased, so only their colour is compared, not coverage).
::testing::AssertionResult hasInk(const QImage &image, QRect area, QColor ink)
{
    // Clipping keeps the loop inside the image. If nothing is left, the loops do not run and the
    // check fails instead of passing on an empty area.
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Weakly covered pixels lose colour precision when the alpha is divided out, so they
            // are skipped, and the tolerance is wider than the one for flat areas.
            if (c.alpha() >= 128 && near(c, ink, 8))
                return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure() << "no " << ink.name().toStdString() << " pixel in " << area.x() << ","
                                         << area.y() << " " << area.width() << "x" << area.height();
}

/// `w` drawn without any window background, so what it leaves unpainted stays transparent.
QImage bare(QWidget *w)
{
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Leaving out DrawWindowBackground is the point of this helper: with it the background would
    // fill the image and no pixel could be found clear.
    w->render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

::testing::AssertionResult isClear(const QImage &image, QPoint at)
{
    // Clear means an alpha of exactly 0; even a trace of anti-aliasing fails.
    if (image.pixelColor(at).alpha() == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << at.x() << "," << at.y() << " has alpha "
                                         << image.pixelColor(at).alpha();
}

} // namespace

TEST_P(KitWidgetTest, GlassBackgroundFillsContainerAtMaterialOpacityWithUnscaledRoundCorners)
{
    const struct {
        const char *name;
        double radius;
        bool cornerFilled;
    } cases[] = {{"square", 0, true}, {"rounded", 16, false}};
    QColor container = DSHex::color(env.theme.container);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *glass = add(new DSGlassBackground(c.radius), QSize(200, 100));
        const QImage image = bare(glass);
        // This compares the colour without its alpha, and the next line checks the opacity
        // separately.
        EXPECT_TRUE(pixelIs(image, QPoint(100, 50), container));
        EXPECT_NEAR(image.pixelColor(100, 50).alphaF(), DSGlassBackground::materialOpacity, 0.01);
        // Inside a round corner of this radius, outside a chamfer or a larger (scaled) radius.
        EXPECT_GT(image.pixelColor(6, 6).alpha(), 200);
        EXPECT_EQ(image.pixelColor(0, 0).alpha() > 0, c.cornerFilled);
        // The last pixel of the 200 by 100 image, so the opposite corner is held to the same
        // shape.
        EXPECT_EQ(image.pixelColor(199, 99).alpha() > 0, c.cornerFilled);
    }
}

TEST_P(KitWidgetTest, EmptyStateWrapsItsMessageUnderTheGlyph)
{
    auto *empty = add(new DSEmptyState(QStringLiteral("clipboard"),
                                       QStringLiteral("Nothing copied yet. Copy some text anywhere and it shows up here.")));
    // 2000 pixels are wide enough for the whole message on one line, which must agree with the
    // size hint to within a pixel of rounding.
    const int oneLine = empty->heightForWidth(2000);
    EXPECT_NEAR(oneLine, empty->sizeHint().height(), 1);
    const int narrow = 120;
    const int wrapped = empty->heightForWidth(narrow);
    // What remains of the one-line height after the glyph and the gap is the height of one text
    // line; the later checks build on it.
    const int lineHeight = oneLine - int(DSEmptyState::glyphSize + DSEmptyState::spacing);
    // Two lines more than the single one make three, with 2 pixels of slack for rounding. A line
    // height of 16 would require at least 30 more pixels.
    EXPECT_GE(wrapped, oneLine + 2 * lineHeight - 2); // at least three lines
    EXPECT_EQ(a11y(empty)->text(QAccessible::Name), empty->message());

    empty->resize(narrow, wrapped);
    const QImage image = bare(empty);
    const QColor ink = DSInk::color(DSInkRole::Secondary, env);
    // The glyph is centred, so half of the width it leaves free lies to its left.
    const int glyphLeft = (narrow - int(DSEmptyState::glyphSize)) / 2;
    EXPECT_TRUE(hasInk(image, QRect(glyphLeft, 0, int(DSEmptyState::glyphSize), int(DSEmptyState::glyphSize)), ink));
    EXPECT_TRUE(isClear(image, QPoint(2, 10))); // beside the glyph
    EXPECT_TRUE(hasInk(image, QRect(0, wrapped - lineHeight, narrow, lineHeight), ink)); // the last line
    // Three pixels below the glyph is still in the gap, which shows that the text does not begin
    // right under it.
    EXPECT_TRUE(isClear(image, QPoint(narrow / 2, int(DSEmptyState::glyphSize) + 3))); // the gap
}

TEST_P(KitWidgetTest, SectionLabelIconAndTint)
{
    const QColor accent = env.accentColor(DSAccentRole::Mark);
    const struct {
        const char *name;
        QString icon;
        // The tint is a function of the environment, and a null one selects the secondary text
        // colour.
        DSSectionLabel::Tint tint;
        QColor expected;
    } cases[] = {
        {"iconAccentTint", QStringLiteral("mic"), [](const DesignEnvironment &e) { return e.accentColor(DSAccentRole::Mark); }, accent},
        {"plainDefaultTint", QString(), nullptr, paint(DSControlPaint::TextSecondary)},
    };
    // A temporary label measures the text alone. It is given the host as parent so that it uses
    // the same environment, and it removes itself from the host when the statement ends.
    const int textOnly = DSSectionLabel(QStringLiteral("Input"), {}, nullptr, host.get()).sizeHint().width();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *label = add(new DSSectionLabel(QStringLiteral("Input"), c.icon, c.tint));
        // Without an icon neither its size nor the gap is reserved, so the text starts at x 0 and
        // the label is no wider than its text.
        const int iconPart = c.icon.isEmpty() ? 0 : int(DSSectionLabel::iconSize + DSSectionLabel::spacing);
        EXPECT_EQ(label->width(), textOnly + iconPart);
        EXPECT_GE(label->height(), int(DSSectionLabel::iconSize));
        const QImage image = bare(label);
        if (!c.icon.isEmpty()) {
            EXPECT_TRUE(hasInk(image, QRect(0, 0, int(DSSectionLabel::iconSize), label->height()), c.expected));
            EXPECT_TRUE(isClear(image, QPoint(int(DSSectionLabel::iconSize) + 1, label->height() / 2))); // the gap
        }
        EXPECT_TRUE(hasInk(image, QRect(iconPart, 0, label->width() - iconPart, label->height()), c.expected));
    }
}

TEST_P(KitWidgetTest, TextButtonWashesOnlyWhileHovered)
{
    const struct {
        const char *name;
        DSTextButtonSize size;
        bool menuHouse;
        int height;
    } cases[] = {{"footer", DSTextButtonSize::Footer, false, 28},
                 {"row", DSTextButtonSize::Row, false, 24},
                 {"rowInMenu", DSTextButtonSize::Row, true, 24}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The house setting is changed on a copy, and the expected wash is taken from that copy,
        // so the fixture's env stays untouched.
        DesignEnvironment house = env;
        house.menuHouse = c.menuHouse;
        DesignScope::install(host.get())->setEnvironment(house);
        auto *button = add(new DSTextButton(c.size, QStringLiteral("Clear all"), DSStyledFont{}, Qt::red));
        EXPECT_EQ(button->height(), c.height);
        // The button is as wide as its label plus the inset on both sides, which leaves the strip
        // where the face is sampled.
        EXPECT_EQ(button->width(), button->label()->sizeHint().width() + 2 * int(DSTextButtonMetrics::horizontalInset));
        const QPoint face(3, c.height / 2); // inside the inset, left of the label
        EXPECT_TRUE(isClear(bare(button), face));

        hover(button, true);
        EXPECT_TRUE(button->isHovering());
        const QColor wash = DSTextButtonFill::hover(c.menuHouse, house.theme).color();
        // The wash is translucent, so it is read from a bare image; its colour and its alpha are
        // then compared separately.
        const QColor shown = bare(button).pixelColor(face);
        EXPECT_TRUE(near(shown, wash)) << shown.name().toStdString();
        EXPECT_NEAR(shown.alphaF(), wash.alphaF(), 0.02);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, c.height / 2));
        EXPECT_EQ(clicked.count(), 1);
        hover(button, false);
        // After the pointer leaves the face must be fully transparent again, also after a click.
        EXPECT_TRUE(isClear(bare(button), face));
    }
}

TEST_P(KitWidgetTest, TextButtonLabelsWriteInTheirOwnColourNotTheButtons)
{
    QFont big;
    // Large bold letters have strokes wide enough to contain well-covered pixels, which hasInk
    // needs.
    big.setPixelSize(18);
    big.setBold(true);
    // A label nested in the caller's widget, as rows with several texts are built.
    auto *nested = new QWidget;
    auto *text = new QLabel(QStringLiteral("Nested"), nested);
    text->setFont(big);
    QPalette palette = text->palette();
    // The label's own palette is set to blue and the button gets no ink of its own, so blue pixels
    // prove that the button leaves the nested label's colour alone.
    palette.setColor(QPalette::WindowText, Qt::blue);
    text->setPalette(palette);
    (new QVBoxLayout(nested))->addWidget(text);
    const struct {
        const char *name;
        DSTextButton *button;
        QColor ink;
    } cases[] = {{"fromText", new DSTextButton(DSTextButtonSize::Footer, QStringLiteral("Clear"), DSStyledFont{big}, Qt::red), Qt::red},
                 {"nestedLabel", new DSTextButton(DSTextButtonSize::Footer, nested), Qt::blue}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The buttons were created without a parent in the table; this hands them to the host and
        // sizes them.
        add(c.button);
        EXPECT_TRUE(hasInk(bare(c.button), c.button->rect(), c.ink));
    }
}

TEST_P(KitWidgetTest, ThemeTileDrawsItsOwnThemeAndRingWhenSelected)
{
    // The expected paints come from the plain theme table and not from env.theme, which the style
    // has adjusted: a tile shows its theme independently of the style in use.
    const ThemeTile::Paints p = ThemeTile::paints(ThemeTable::palette(GetParam().theme, GetParam().variant));
    auto *tile = add(new ThemeTile(GetParam().theme, GetParam().variant, QStringLiteral("Seal"), false));
    EXPECT_EQ(tile->width(), 84);
    EXPECT_GT(tile->height(), 58 + int(ThemeTile::nameSpacing));
    // The sample points below are offsets from the face's corner, since the ring takes up room
    // around the face.
    const QPoint o = tile->faceRect().topLeft().toPoint();
    const struct {
        const char *name;
        QPoint at;
        std::uint32_t hex;
    } samples[] = {{"field", {72, 25}, p.field}, {"plate", {60, 28}, p.plate},  {"line", {20, 16}, p.line},
                   {"button", {20, 35}, p.button}, {"switch", {50, 35}, p.switchTrack}};
    const QImage image = bare(tile);
    for (const auto &s : samples)
        EXPECT_TRUE(pixelIs(image, o + s.at, DSHex::color(s.hex))) << s.name;
    const QPoint ringTop(42, 0);
    EXPECT_TRUE(isClear(image, ringTop));
    // The name is looked for from y 60 downwards, two pixels below the 58 high framed face, to the
    // bottom of the tile.
    EXPECT_TRUE(hasInk(image, QRect(0, 58 + 2, 84, tile->height() - 60), env.themeColor(ThemeToken::Text2)));

    tile->setSelected(true);
    const QImage selected = bare(tile);
    EXPECT_TRUE(pixelIs(selected, ringTop, DSHex::color(p.ring)));
    // Halfway down the 58 pixel frame on its left edge. Together with the top sample this shows
    // that the ring goes round more than one side.
    EXPECT_TRUE(pixelIs(selected, QPoint(0, 29), DSHex::color(p.ring)));
    EXPECT_TRUE(hasInk(selected, QRect(0, 58 + 2, 84, tile->height() - 60), env.themeColor(ThemeToken::Text)));
}

TEST_P(KitWidgetTest, StyleTileDrawsTheStyleAndItsLip)
{
    const Look look = GetParam();
    const StyleTile::Paints p = StyleTile::paints(look.style, look.theme, look.variant);
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        auto *tile = add(new StyleTile(look.style, look.theme, look.variant, QStringLiteral("Style"), selected));
        // Both kinds of tile must come out the same size for the same name, so that they line up
        // in one grid.
        EXPECT_EQ(tile->size(), ThemeTile(look.theme, look.variant, QStringLiteral("Style"), false, host.get()).sizeHint());
        const QPoint o = tile->faceRect().topLeft().toPoint();
        const QImage image = bare(tile);
        EXPECT_TRUE(pixelIs(image, o + QPoint(72, 25), DSHex::color(p.field)));
        EXPECT_TRUE(pixelIs(image, o + QPoint(30, 40), DSHex::color(p.plate)));
        EXPECT_TRUE(pixelIs(image, o + QPoint(52, 30), DSHex::color(p.button)));
        // This point lies low on the drawn button. A style with a lip shows the lip colour here,
        // the others simply more button.
        EXPECT_TRUE(pixelIs(image, o + QPoint(52, 36), DSHex::color(p.hasLip ? StyleTile::lipColor(p.button) : p.button)));
        EXPECT_TRUE(hasInk(image, QRect(o + QPoint(13, 11), QSize(26, 24)), DSHex::color(p.ink)));
        if (selected)
            EXPECT_TRUE(pixelIs(image, QPoint(42, 0), DSHex::color(p.ring)));
        else
            EXPECT_TRUE(isClear(image, QPoint(42, 0)));
    }
}

TEST_P(KitWidgetTest, SettingsChoiceFollowsTheHouse)
{
    const std::vector<std::pair<QVariant, QString>> options = {{1, QStringLiteral("System")}, {2, QStringLiteral("Other")}};
    auto *choice = add(new DSSettingsChoice(QStringLiteral("Input"), QStringLiteral("System"), options, 1, 150.0));
    EXPECT_FALSE(choice->chip()->isHidden());
    EXPECT_TRUE(choice->popUp()->isHidden());
    EXPECT_EQ(choice->sizeHint().width(), 150);
    EXPECT_EQ(a11y(choice->chip())->text(QAccessible::Name), QStringLiteral("Input"));
    EXPECT_EQ(a11y(choice->chip())->text(QAccessible::Value), QStringLiteral("System"));

    // Only the environment changes and the same widget must switch between chip and pop-up, so
    // nothing is rebuilt and the selection has to survive.
    DesignEnvironment house = env;
    house.menuHouse = true;
    DesignScope::install(host.get())->setEnvironment(house);
    EXPECT_TRUE(choice->chip()->isHidden());
    EXPECT_FALSE(choice->popUp()->isHidden());
    EXPECT_EQ(choice->sizeHint(), choice->popUp()->sizeHint()); // its natural size; the width is not used
    EXPECT_EQ(choice->popUp()->accessibleName(), QStringLiteral("Input"));
    EXPECT_EQ(choice->popUp()->currentText(), QStringLiteral("System"));

    QSignalSpy chosen(choice, &DSSettingsChoice::selectionChosen);
    // Down moves the combo box from its first entry to the second, which carries the value 2.
    QTest::keyClick(choice->popUp(), Qt::Key_Down);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0), QVariant(2));
    EXPECT_EQ(choice->selection(), QVariant(2));
    EXPECT_EQ(choice->chip()->selection(), QVariant(2)); // the chip agrees when the house changes back

    // Going back to the fixture's environment shows the chip again and hides the pop-up.
    DesignScope::install(host.get())->setEnvironment(env);
    EXPECT_FALSE(choice->chip()->isHidden());
    EXPECT_TRUE(choice->popUp()->isHidden());
}

TEST_P(KitWidgetTest, ScrollEdgeFadeOverlayShowsBandsWhereContentRunsOn)
{
    auto *area = add(new QScrollArea, QSize(200, 100));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    // 400 pixels of content in a 100 pixel view give a scroll range of 0 to 300; the table's
    // values are its start, its middle and its end.
    content->setFixedSize(200, 400);
    area->setWidget(content);
    host->show();
    auto *fade = new DSScrollEdgeFadeModifier(area, false);
    DSScrollEdgeFadeOverlay *overlay = fade->overlay();
    EXPECT_EQ(overlay->geometry(), area->viewport()->rect());
    EXPECT_TRUE(overlay->isVisible()); // attached to an area already on screen
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QColor plate = DSHex::color(env.theme.plate);
    const int h = overlay->height();
    auto settle = [overlay] {
        for (QVariantAnimation *a : {overlay->topAnimation(), overlay->bottomAnimation()}) {
            // An idle animation is left as it is; only one that the last scroll or resize started
            // is taken to its end.
            if (a->state() == QAbstractAnimation::Running)
                finish(a);
        }
    };

    const struct {
        const char *name;
        int scrollValue;
        bool top, bottom;
    } cases[] = {{"atTop", 0, false, true}, {"middle", 150, true, true}, {"atBottom", 300, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        area->verticalScrollBar()->setValue(c.scrollValue);
        settle();
        EXPECT_EQ(overlay->topOpacity(), c.top ? 1.0 : 0.0);
        EXPECT_EQ(overlay->bottomOpacity(), c.bottom ? 1.0 : 0.0);
        const QImage image = bare(overlay);
        const QPoint topEdge(100, 0), bottomEdge(100, h - 1), middle(100, h / 2);
        if (c.top) {
            EXPECT_TRUE(pixelIs(image, topEdge, plate));
            // The limit is 230 and not 255 because the band may already begin to fade within its
            // first pixel.
            EXPECT_GT(image.pixelColor(topEdge).alpha(), 230);
        } else {
            EXPECT_TRUE(isClear(image, topEdge));
        }
        if (c.bottom) {
            EXPECT_TRUE(pixelIs(image, bottomEdge, plate));
            EXPECT_GT(image.pixelColor(bottomEdge).alpha(), 230);
        } else {
            EXPECT_TRUE(isClear(image, bottomEdge));
        }
        // Clear in all three positions, so the two bands do not reach each other across the
        // middle.
        EXPECT_TRUE(isClear(image, middle));
    }

    // 50 pixels of content in the 100 pixel view leave nothing to scroll, which must also remove
    // the top band left from the last position.
    content->setFixedSize(200, 50); // everything fits: no band
    settle();
    EXPECT_EQ(overlay->topOpacity(), 0.0);
    EXPECT_EQ(overlay->bottomOpacity(), 0.0);
}

// Four chosen combinations and not the full grid of themes and styles. The generator uses the
// row's name, so failures read by look instead of by index.
INSTANTIATE_TEST_SUITE_P(Looks, KitWidgetTest,
                         ::testing::Values(Look{"OndrelDarkOndrel", ThemeKey::Ondrel, ThemeVariant::Dark, StyleKey::Ondrel},
                                           Look{"SealLightOndrel", ThemeKey::Seal, ThemeVariant::Light, StyleKey::Ondrel},
                                           Look{"OndrelDarkSarang", ThemeKey::Ondrel, ThemeVariant::Dark, StyleKey::Sarang},
                                           Look{"SealLightPainted", ThemeKey::Seal, ThemeVariant::Light, StyleKey::Painted}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(KitHostTest, MenuHousePageIsFixedWidthAndRowsDenser)
{
    QWidget host;
    DesignEnvironment env;
    env.menuHouse = true;
    DesignScope::install(&host)->setEnvironment(env);
    auto *page = new DSSettingsPage(&host);
    EXPECT_EQ(page->width(), 300);
    EXPECT_EQ(page->contentLayout()->contentsMargins(), QMargins(16, 16, 16, 16));
    auto *row = new DSSettingsRow(QStringLiteral("Label"), {}, nullptr, &host);
    EXPECT_EQ(row->rowLayout()->contentsMargins().top(), 5);
    auto *toggle = new DSSettingsToggleRow(QStringLiteral("Sync"), std::nullopt, true, false, false,
                                           QStringLiteral("Sync notes"), &host);
    // isHidden reports a widget's own hidden flag, so it works although the host is not shown;
    // isVisible would be false for both switches.
    EXPECT_TRUE(toggle->themedSwitch()->isHidden());
    EXPECT_FALSE(toggle->systemSwitch()->isHidden());
    // The explicit name wins over the row's title, Sync; without one the title is used, as the
    // toggle row in SettingsStructure shows.
    EXPECT_EQ(toggle->systemSwitch()->accessibleName(), QStringLiteral("Sync notes"));
}

TEST(KitRowLayoutTest, PlacesLabelAndControlByWidth)
{
    const struct {
        const char *name;
        int width;
        bool forcesBelow;
        bool below;
    } cases[] = {{"wideTrailing", 400, false, false}, {"narrowBelow", 150, false, true}, {"forcedBelow", 400, true, true}};
    const QMargins margins(12, 6, 12, 6);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget row;
        DesignScope::install(&row);
        auto *layout = new DSSettingsRowLayout(c.forcesBelow, &row);
        layout->setContentsMargins(margins);
        layout->setMinimumRowHeight(44);
        auto *label = new QLabel(QStringLiteral("Launch Ondrel at login"), &row);
        auto *control = new DSSwitch(QStringLiteral("Launch at login"), false, &row);
        layout->addWidget(label);
        layout->addWidget(control);
        const int height = layout->heightForWidth(c.width);
        EXPECT_GE(height, 44);
        // The layout is asked for its height first and then given exactly that, as a parent would
        // do it. This places the children without showing the row.
        layout->setGeometry(QRect(0, 0, c.width, height));
        const QRect l = label->geometry(), k = control->geometry();
        EXPECT_EQ(k.size(), control->sizeHint());
        EXPECT_EQ(l.left(), margins.left());
        // QRect's bottom is the last row inside the rectangle, hence the - 1: a height of 44 with
        // a margin of 6 allows at most 37.
        EXPECT_LE(k.bottom(), height - 1 - margins.bottom());
        if (c.below) {
            EXPECT_EQ(k.left(), margins.left());
            // The control starts at the first row below the label, bottom plus 1, after the
            // stacked spacing.
            EXPECT_EQ(k.top(), l.bottom() + 1 + int(DSSettingsMetrics::stackedSpacing));
        } else {
            // With a width of 400 and a margin of 12 the last column of the control is 387.
            EXPECT_EQ(k.right(), c.width - 1 - margins.right());
            EXPECT_LE(l.right() + int(DSSettingsRowPlacementRule::gap), k.left());
            // One pixel of play, because halving odd heights rounds differently for the row and
            // for its children.
            EXPECT_LE(std::abs(k.center().y() - height / 2), 1);
            EXPECT_LE(std::abs(l.center().y() - height / 2), 1);
        }
    }
}

namespace {

// Four rows; each row of the table does something to them and says how many stay shown.
struct GroupChange {
    const char *name;
    // Gets the group and its four rows in the order they were added. A change may delete rows, so
    // the test does not touch the vector afterwards.
    std::function<void(DSSettingsGroup &, std::vector<QWidget *> &)> change;
    int shownRows;
};

// Adds nothing of its own; it exists to give the suite a GroupChange parameter. The test body
// builds its own host for both passes.
class DSSettingsGroupChangeTest : public ::testing::TestWithParam<GroupChange>
{
};

} // namespace

TEST_P(DSSettingsGroupChangeTest, RulesLieOnlyBetweenShownRows)
{
    // The same change runs with the group not yet shown and on screen, because Qt sends different
    // events when a child is hidden under an invisible parent.
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "group on screen" : "group not yet shown");
        QWidget host;
        DesignScope::install(&host);
        auto *group = new DSSettingsGroup(&host);
        std::vector<QWidget *> rows;
        for (int i = 0; i < 4; ++i) {
            rows.push_back(new DSSettingsRow(QStringLiteral("Row %1").arg(i), {}, nullptr));
            group->addRow(rows.back());
        }
        if (shown) {
            host.show();
            QCoreApplication::processEvents();
        }
        GetParam().change(*group, rows);
        // Lets posted events run, so that updates the group may have put off are done before the
        // layout is read.
        QCoreApplication::processEvents();

        // What a person sees from top to bottom: rows (R) and rules (-).
        QString seen;
        for (int i = 0; i < group->layout()->count(); ++i) {
            QWidget *w = group->layout()->itemAt(i)->widget();
            // Layout items without a widget are skipped. isHidden is used because isVisible would
            // be false throughout in the pass where the host is not shown.
            if (w && !w->isHidden())
                seen += qobject_cast<DSSettingsRule *>(w) ? QLatin1Char('-') : QLatin1Char('R');
        }
        // Three shown rows give the expected string R-R-R. Comparing the whole string catches a
        // rule at the top, at the bottom or next to another rule, which a bare count would miss.
        QStringList expected(GetParam().shownRows, QStringLiteral("R"));
        EXPECT_EQ(seen, expected.join(QLatin1Char('-')));
        // The row count takes in shown rows only, so hiding a row lowers it just as deleting one
        // does.
        EXPECT_EQ(group->rowCount(), GetParam().shownRows);
        EXPECT_EQ(group->ruleCount(), std::max(0, GetParam().shownRows - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DSSettingsGroupChangeTest,
    ::testing::Values(
        GroupChange{"Nothing", [](DSSettingsGroup &, std::vector<QWidget *> &) {}, 4},
        GroupChange{"HideFirst", [](DSSettingsGroup &, std::vector<QWidget *> &r) { r[0]->hide(); }, 3},
        GroupChange{"HideMiddle", [](DSSettingsGroup &, std::vector<QWidget *> &r) { r[1]->hide(); }, 3},
        GroupChange{"HideLast", [](DSSettingsGroup &, std::vector<QWidget *> &r) { r[3]->hide(); }, 3},
        GroupChange{"HideTwoNeighbours",
                    [](DSSettingsGroup &, std::vector<QWidget *> &r) {
                        // Rows 0 and 3 remain and become neighbours, so just one of the three
                        // rules between them may stay: R-R.
                        r[1]->hide();
                        r[2]->hide();
                    },
                    2},
        GroupChange{"HideAllButOne",
                    [](DSSettingsGroup &, std::vector<QWidget *> &r) {
                        // A single row is left in the middle of the group, with no rule above or
                        // below it.
                        r[0]->hide();
                        r[1]->hide();
                        r[3]->hide();
                    },
                    1},
        GroupChange{"HideThenShowAgain",
                    [](DSSettingsGroup &, std::vector<QWidget *> &r) {
                        r[0]->hide();
                        // The rule that went away with the first row has to come back with it.
                        r[0]->show();
                    },
                    4},
        GroupChange{"DeleteFirst", [](DSSettingsGroup &, std::vector<QWidget *> &r) { delete r[0]; }, 3},
        GroupChange{"DeleteLast", [](DSSettingsGroup &, std::vector<QWidget *> &r) { delete r[3]; }, 3},
        GroupChange{"RemoveMiddle",
                    [](DSSettingsGroup &g, std::vector<QWidget *> &r) {
                        g.removeRow(r[1]);
                        // removeRow takes the row out of the group but does not delete it, so the
                        // caller does that here.
                        delete r[1];
                    },
                    3},
        GroupChange{"MoveLastElsewhere",
                    [](DSSettingsGroup &g, std::vector<QWidget *> &r) { r[3]->setParent(g.parentWidget()); }, 3}),
    [](const auto &info) { return std::string(info.param.name); });
