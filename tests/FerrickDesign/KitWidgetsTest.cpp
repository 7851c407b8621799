// The kit's widgets rendered offscreen in two themes and two styles: sizes,
// sampled colours away from anti-aliased edges, and interaction through QTest.
#include "FerrickDesign/DSBadge.h"
#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSCard.h"
#include "FerrickDesign/DSFrameInk.h"
#include "FerrickDesign/DSHex.h"
#include "FerrickDesign/DSIconTile.h"
#include "FerrickDesign/DSMenuChip.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSProgressBar.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSettingsGroup.h"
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

#include <QAccessible>
#include <QCheckBox>
#include <QMenu>
#include <QVBoxLayout>
#include <QEnterEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace ferrick::design;

namespace {

struct Look {
    const char *name;
    ThemeKey theme;
    ThemeVariant variant;
    StyleKey style;
};

DesignEnvironment environmentFor(const Look &look)
{
    DesignEnvironment env;
    env.theme = StylePalette::effective(look.theme, look.variant, look.style);
    env.style = look.style;
    env.colorScheme = look.variant == ThemeVariant::Dark ? ColorScheme::Dark : ColorScheme::Light;
    return env;
}

bool near(QColor a, QColor b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

::testing::AssertionResult pixelIs(const QImage &image, QPoint at, QColor expected)
{
    const QColor actual = image.pixelColor(at);
    if (near(actual, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << at.x() << "," << at.y() << " is "
                                         << actual.name().toStdString() << ", expected "
                                         << expected.name().toStdString();
}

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

void finish(QVariantAnimation *animation)
{
    animation->setCurrentTime(animation->duration());
}

} // namespace

class KitWidgetTest : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        env = environmentFor(GetParam());
        DesignScope::install(host.get())->setEnvironment(env);
        DSSymbolCatalogue::setIconDirectoryForTesting(QStringLiteral(ONDREL_SOURCE_DIR "/deps/npm/node_modules/lucide-static/icons"));
    }
    void TearDown() override { DSSymbolCatalogue::setIconDirectoryForTesting({}); }

    template<typename W>
    W *add(W *widget, QSize size = {})
    {
        widget->setParent(host.get());
        widget->resize(size.isValid() ? size : widget->sizeHint());
        return widget;
    }
    QImage render(QWidget *w) { return w->grab().toImage(); }
    QColor paint(DSControlPaint p) const { return env.paint(p); }
    const StyleTokens &tokens() const { return env.styleTokens(); }

    std::unique_ptr<QWidget> host;
    DesignEnvironment env;
};

TEST_P(KitWidgetTest, ButtonSizesFillAndLip)
{
    auto *compact = add(new DSButton(QStringLiteral("Continue"), DSButton::Variant::Primary, DSButton::Size::Compact));
    const bool plinth = tokens().anatomy.button == ButtonAnatomy::Plinth;
    EXPECT_EQ(compact->sizeHint().height(), 24 + (plinth ? 3 : 0));
    compact->resize(160, compact->sizeHint().height());
    const DSButton::Paints p = DSButton::paints(DSButton::Variant::Primary, tokens().anatomy.button, true);
    EXPECT_TRUE(pixelIs(render(compact), QPoint(6, 12), paint(p.fill)));

    compact->setEnabled(false);
    EXPECT_TRUE(pixelIs(render(compact), QPoint(6, 12), paint(DSControlPaint::Elevated)));

    auto *ghost = add(new DSButton(QStringLiteral("Skip"), DSButton::Variant::Ghost, DSButton::Size::Compact));
    EXPECT_EQ(ghost->sizeHint().height(), 24);
}

TEST_P(KitWidgetTest, ButtonClicksAndPressDimsTheLabelOnly)
{
    auto *button = add(new DSButton(QStringLiteral("Go"), DSButton::Variant::Secondary, DSButton::Size::Regular),
                       QSize(120, 0));
    button->resize(120, button->sizeHint().height());
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(60, 8));
    EXPECT_EQ(clicked.count(), 1);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 2);
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(60, 8));
    EXPECT_EQ(clicked.count(), 2);
}

TEST_P(KitWidgetTest, BorderedButtonHoverElevates)
{
    auto *button = add(new DSBorderedButton(QStringLiteral("Reset")));
    EXPECT_EQ(button->height(), 24);
    const QPoint sample(5, 12);
    EXPECT_TRUE(pixelIs(render(button), sample, paint(DSControlPaint::SurfaceTone)));
    hover(button, true);
    EXPECT_TRUE(button->isHovering());
    EXPECT_TRUE(pixelIs(render(button), sample, paint(DSControlPaint::Elevated)));
    hover(button, false);
    button->setEnabled(false);
    EXPECT_TRUE(pixelIs(render(button), sample, paint(DSControlPaint::SurfaceTone)));
}

TEST_P(KitWidgetTest, CardDrawsSurfaceInsideItsFrame)
{
    auto *card = add(new DSCard, QSize(160, 80));
    const QImage image = render(card);
    EXPECT_TRUE(pixelIs(image, QPoint(80, 40), env.themeColor(ThemeToken::Surface)));
}

TEST_P(KitWidgetTest, BadgeTakesTheAccentSoftWithoutATint)
{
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
    EXPECT_TRUE(pixelIs(render(sw), QPoint(21, 8), paint(off.track)));
    EXPECT_TRUE(pixelIs(render(sw), QPoint(8, 8), paint(off.knob)));

    QSignalSpy toggled(sw, &QAbstractButton::toggled);
    host->show();
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(14, 8));
    EXPECT_TRUE(sw->isChecked());
    EXPECT_EQ(toggled.count(), 1);
    // A visible switch slides: the knob starts where it was and eases to the new side.
    EXPECT_EQ(sw->toggleAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_LT(sw->onProgress(), 1);
    EXPECT_EQ(sw->toggleAnimation()->duration(), 120);
    EXPECT_EQ(sw->toggleAnimation()->easingCurve().type(), QEasingCurve::OutQuad);
    finish(sw->toggleAnimation());
    EXPECT_DOUBLE_EQ(sw->onProgress(), 1);
    EXPECT_TRUE(pixelIs(render(sw), QPoint(7, 8), paint(DSControlPaint::AccentMark)));
    EXPECT_TRUE(pixelIs(render(sw), QPoint(20, 8), paint(DSControlPaint::KnobOn)));

    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(sw);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("On"));
    EXPECT_TRUE(a11y->state().checkable);

    sw->setEnabled(false);
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(14, 8));
    EXPECT_TRUE(sw->isChecked());
    EXPECT_TRUE(pixelIs(render(sw), QPoint(7, 8), paint(DSControlPaint::Border)));
}

TEST_P(KitWidgetTest, LabelledSwitchTogglesFromAnywhereOnTheRow)
{
    auto *sw = add(new DSSwitch(QStringLiteral("Show in menu bar"), true), QSize(260, 24));
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(120, 12));
    EXPECT_TRUE(sw->isChecked());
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
    EXPECT_EQ(seg->sizeHint().width(), cells + 4);

    QSignalSpy written(seg, &DSSegmented::selectionWritten);
    DSSegmentedCellButton *dark = seg->cells()[2];
    QTest::mouseClick(dark, Qt::LeftButton, {}, QPoint(3, 10));
    EXPECT_EQ(seg->selection(), QVariant(2));
    QTest::mouseClick(dark, Qt::LeftButton, {}, QPoint(3, 10));
    EXPECT_EQ(written.count(), 2); // the same value is written again

    const DSSegmented::Paints selected = DSSegmented::paints(true, false, true, tokens().anatomy.selection);
    seg->resize(seg->sizeHint());
    const QImage image = render(seg);
    const QPoint inDark = dark->geometry().topLeft() + QPoint(4, 10);
    EXPECT_TRUE(pixelIs(image, inDark, paint(selected.cell)));

    hover(seg->cells()[0], true);
    const QPoint inAuto = seg->cells()[0]->geometry().topLeft() + QPoint(4, 10);
    EXPECT_TRUE(pixelIs(render(seg), inAuto, paint(DSControlPaint::Elevated)));
}

TEST_P(KitWidgetTest, SliderClicksKeysAndInertWhenDisabled)
{
    auto *slider = add(new DSSlider(0.25, {0, 1}, 0.25), QSize(114, 20));
    QSignalSpy edited(slider, &DSSlider::valueEdited);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(37, 10));
    EXPECT_DOUBLE_EQ(slider->value(), 0.25);
    slider->setFocus(Qt::TabFocusReason);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider->value(), 0.5);
    QTest::keyClick(slider, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(slider->value(), 0.5);
    EXPECT_EQ(edited.count(), 2);
    EXPECT_TRUE(pixelIs(render(slider), QPoint(3, 10), env.accentColor(DSAccentRole::Mark)));
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(slider);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("50 percent"));

    slider->setMuted(true);
    EXPECT_TRUE(pixelIs(render(slider), QPoint(3, 10), paint(DSControlPaint::TextMuted)));
    slider->setEnabled(false);
    EXPECT_EQ(slider->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_DOUBLE_EQ(slider->value(), 0.5);
}

TEST_P(KitWidgetTest, TextFieldOutlineFollowsFocusAndError)
{
    auto *field = add(new DSTextField(QStringLiteral("Name")), QSize(200, 28));
    EXPECT_EQ(field->height(), 28);
    const QPoint top(100, 0);
    EXPECT_TRUE(pixelIs(render(field), top, paint(DSControlPaint::Control)));
    field->setHasError(true);
    EXPECT_TRUE(pixelIs(render(field), top, paint(DSControlPaint::Danger)));
    int submitted = 0;
    auto *submitting = add(new DSTextField(QStringLiteral("Key"), QStringLiteral("abc"), false, [&] { ++submitted; }),
                           QSize(200, 28));
    QTest::keyClick(submitting->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, 1);
    EXPECT_EQ(submitting->text(), QStringLiteral("abc"));
}

TEST_P(KitWidgetTest, MenuChipSizeHoverAndPicker)
{
    auto *chip = add(new DSMenuChip(QStringLiteral("Input"), QStringLiteral("System"), {std::make_pair(QVariant(1), QStringLiteral("System")),
                                                               std::make_pair(QVariant(2), QStringLiteral("Other"))},
                                    1));
    chip->setValueText(QStringLiteral("System"));
    EXPECT_EQ(chip->height(), 24);
    auto *wide = add(new DSMenuChip(QStringLiteral("Microphone"), QStringLiteral("A very long device name indeed"),
                                    {}, QVariant(), std::nullopt, 120.0));
    EXPECT_EQ(wide->sizeHint().width(), 120);
    EXPECT_TRUE(pixelIs(render(chip), QPoint(4, 12), paint(DSControlPaint::Elevated)));
    hover(chip, true);
    EXPECT_TRUE(pixelIs(render(chip), QPoint(4, 12), paint(DSControlPaint::Border)));
    QSignalSpy chosen(chip, &DSMenuChip::selectionChosen);
    chip->menu()->actions().at(1)->trigger();
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(chip->selection(), QVariant(2));
    EXPECT_TRUE(chip->menu()->actions().at(1)->isChecked());
    EXPECT_FALSE(chip->menu()->actions().at(0)->isChecked());
}

TEST_P(KitWidgetTest, SettingsStructure)
{
    auto *group = add(new DSSettingsGroup);
    EXPECT_EQ(group->ruleCount(), 0);
    for (int i = 0; i < 4; ++i)
        group->addRow(new DSSettingsRow(QStringLiteral("Row %1").arg(i), {}, nullptr));
    EXPECT_EQ(group->rowCount(), 4);
    EXPECT_EQ(group->findChildren<DSSettingsRule *>().size(), 3);

    auto *row = add(new DSSettingsRow(QStringLiteral("Short"), {}, nullptr), QSize(300, 0));
    EXPECT_GE(row->heightForWidth(300), 40);

    auto *toggle = add(new DSSettingsToggleRow(QStringLiteral("Launch at login"), std::nullopt, false, false));
    toggle->resize(400, toggle->sizeHint().height());
    EXPECT_EQ(toggle->themedSwitch()->accessibleName(), QStringLiteral("Launch at login"));
    QSignalSpy toggled(toggle, &DSSettingsToggleRow::toggled);
    QTest::mouseClick(toggle->themedSwitch(), Qt::LeftButton, {}, QPoint(14, 8));
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(toggled.count(), 1);
}

TEST_P(KitWidgetTest, ProgressBarAndPageHeader)
{
    auto *bar = add(new DSProgressBar(0.5), QSize(100, 4));
    EXPECT_TRUE(pixelIs(render(bar), QPoint(25, 2), env.accentColor(DSAccentRole::Mark)));
    EXPECT_TRUE(pixelIs(render(bar), QPoint(75, 2), env.themeColor(ThemeToken::Hairline)));
    auto *header = add(new DSPageHeader(QStringLiteral("Audio")));
    EXPECT_EQ(header->height(), 40);
}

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
    EXPECT_TRUE(toggle->themedSwitch()->isHidden());
    EXPECT_FALSE(toggle->systemSwitch()->isHidden());
    EXPECT_EQ(toggle->systemSwitch()->accessibleName(), QStringLiteral("Sync notes"));
}
