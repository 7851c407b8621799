// The keyboard's side of the kit, in a shown and active window offscreen: the
// order Tab reads a view in, the focus ring every control shows in every
// style (the focused picture against the unfocused one), a focused control
// shown whole in its scroll area, and a choice list opening on its choice.
#include "BuildTree.h"
#include "FerrickDesign/AccentPaletteResolver.h"
#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSContrast.h"
#include "FerrickDesign/DSFocusReveal.h"
#include "FerrickDesign/DSHoverCard.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSMenuChip.h"
#include "FerrickDesign/DSPressableButton.h"
#include "FerrickDesign/DSReadingOrder.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDesign/StylePalette.h"

#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace ferrick::design;

namespace {

/// A shown, active window holding the widgets of a case.
class ActiveWindow
{
public:
    ActiveWindow()
    {
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }
    bool isActive() { return QTest::qWaitForWindowActive(&window); }

    QWidget window;
};

QStringList names(const std::vector<QWidget *> &widgets)
{
    QStringList out;
    for (const QWidget *w : widgets)
        out << w->objectName();
    return out;
}

QPushButton *button(const QString &name, QWidget *parent, QRect geometry = {})
{
    auto *b = new QPushButton(name, parent);
    b->setObjectName(name);
    if (geometry.isValid())
        b->setGeometry(geometry);
    b->show();
    return b;
}

// MARK: Reading order

struct OrderCase {
    const char *name;
    std::vector<QRect> rects;
    std::vector<std::size_t> expected;
};
void PrintTo(const OrderCase &c, std::ostream *out) { *out << c.name; }

class ReadingOrderTest : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(ReadingOrderTest, ReadsBandsTopToBottomAndColumnsLeftToRight)
{
    EXPECT_EQ(DSReadingOrder::order(GetParam().rects), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ReadingOrderTest,
    ::testing::Values(
        OrderCase{"OneLineOfDifferentHeights", {{100, 0, 20, 20}, {0, 4, 20, 12}, {50, 2, 20, 16}}, {1, 2, 0}},
        OrderCase{"RowsMadeBottomUp", {{0, 80, 200, 30}, {0, 40, 200, 30}, {0, 0, 200, 30}}, {2, 1, 0}},
        OrderCase{"ASidebarIsReadWholeBeforeThePageBesideIt",
                  {{60, 40, 200, 30}, {60, 0, 200, 30}, {0, 0, 50, 300}},
                  {2, 1, 0}},
        OrderCase{"IndentedRowsBesideASidebarKeepTheirOrder",
                  {{60, 80, 200, 30}, {80, 40, 180, 30}, {60, 0, 200, 30}, {0, 0, 50, 300}},
                  {3, 2, 1, 0}},
        // Cards that overlap by their lift room still read as two lines: the
        // second line's left button does not come before the first's right one.
        OrderCase{"LinesOverlappingALittleStayTwoLines", {{0, 27, 30, 30}, {150, 0, 30, 30}}, {1, 0}},
        OrderCase{"ColumnsOfAGrid", {{110, 40, 100, 30}, {0, 40, 100, 30}, {110, 0, 100, 30}, {0, 0, 100, 30}},
                  {3, 2, 1, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

// Widgets made in any order, some later and some moved, are read as they
// stand; a scroll area's content is read where the area stands even when
// scrolled out of view; hidden, disabled and nameless containers are no stops.
TEST(ReadingOrderWidgetsTest, StopsFollowThePageNotTheOrderOfMaking)
{
    ActiveWindow host;
    QWidget &page = host.window;
    button(QStringLiteral("last"), &page, {0, 260, 100, 24});
    auto *scroll = new QScrollArea(&page);
    scroll->setGeometry(0, 100, 200, 100);
    auto *content = new QWidget;
    content->resize(180, 400);
    button(QStringLiteral("inside-low"), content, {0, 300, 100, 24});
    button(QStringLiteral("inside-high"), content, {0, 10, 100, 24});
    scroll->setWidget(content);
    scroll->show();
    scroll->verticalScrollBar()->setValue(250);
    button(QStringLiteral("right"), &page, {200, 0, 100, 24});
    button(QStringLiteral("left"), &page, {0, 2, 100, 20});
    button(QStringLiteral("hidden"), &page, {0, 50, 100, 24})->hide();
    button(QStringLiteral("disabled"), &page, {120, 50, 100, 24})->setEnabled(false);
    // Made last, moved to the top (a note pinned).
    button(QStringLiteral("pinned"), &page, {0, 220, 100, 24})->move(0, -40);
    ASSERT_TRUE(host.isActive());

    EXPECT_EQ(names(DSReadingOrder::stops(&page)),
              (QStringList{QStringLiteral("pinned"), QStringLiteral("left"), QStringLiteral("right"),
                           QStringLiteral("inside-high"), QStringLiteral("inside-low"), QStringLiteral("last")}));
    EXPECT_FALSE(DSReadingOrder::isStop(scroll)) << "a nameless scroll area is a container";
    scroll->setAccessibleName(QStringLiteral("Events"));
    EXPECT_TRUE(DSReadingOrder::isStop(scroll));

    // A widget that is no stop is placed where it stands when asked for.
    QWidget *label = new QWidget(&page);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(120, 0, 60, 24);
    label->show();
    const QStringList withLabel = names(DSReadingOrder::stops(&page, label));
    EXPECT_EQ(withLabel.indexOf(QStringLiteral("label")), withLabel.indexOf(QStringLiteral("left")) + 1);
}

// Qt's own chain through a view in layout order: a control made after the
// rest and placed first in the view (a row that came) is where the chain
// enters the view from the control before it, and a control outside the
// view's layout comes after those in it.
TEST(ReadingOrderWidgetsTest, TheChainEntersAViewAtItsFirstStopWhateverWasMadeFirst)
{
    ActiveWindow host;
    auto *column = new QVBoxLayout(&host.window);
    auto *sidebar = new QPushButton(QStringLiteral("sidebar"));
    sidebar->setObjectName(QStringLiteral("sidebar"));
    column->addWidget(sidebar);
    auto *page = new QWidget;
    auto *rows = new QVBoxLayout(page);
    auto *second = new QPushButton(QStringLiteral("second"));
    second->setObjectName(QStringLiteral("second"));
    rows->addWidget(second);
    column->addWidget(page);
    auto *footer = new QPushButton(QStringLiteral("footer"));
    footer->setObjectName(QStringLiteral("footer"));
    column->addWidget(footer);
    // Made last, placed first in the page.
    auto *first = new QPushButton(QStringLiteral("first"));
    first->setObjectName(QStringLiteral("first"));
    rows->insertWidget(0, first);
    button(QStringLiteral("loose"), page, {0, 80, 60, 24});
    ASSERT_TRUE(host.isActive());

    const QList<QWidget *> stops = DSReadingOrder::layoutStops(page);
    EXPECT_EQ(names(std::vector<QWidget *>(stops.begin(), stops.end())),
              (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("loose")}));
    DSReadingOrder::chainLayout(page, DSReadingOrder::Entry::AtStart);
    QStringList met;
    sidebar->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < 4; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        met << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(met, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("loose"),
                                QStringLiteral("footer")}));
}

// MARK: Focus ring

struct RingLook {
    const char *name;
    ThemeKey theme;
    ThemeVariant variant;
    StyleKey style;
};
void PrintTo(const RingLook &look, std::ostream *out) { *out << look.name; }

/// A control as a view makes it, under test.
struct RingControl {
    const char *name;
    std::function<QWidget *()> make;
};

std::vector<RingControl> ringControls()
{
    return {
        {"PrimaryButton",
         [] { return new DSButton(QStringLiteral("Continue"), DSButton::Variant::Primary, DSButton::Size::Regular); }},
        {"SecondaryButton",
         [] { return new DSButton(QStringLiteral("Back"), DSButton::Variant::Secondary, DSButton::Size::Regular); }},
        {"GhostButton", [] { return new DSButton(QStringLiteral("Skip"), DSButton::Variant::Ghost, DSButton::Size::Compact); }},
        {"MenuChip",
         [] {
             return new DSMenuChip(QStringLiteral("Keep awake"), QStringLiteral("Off"),
                                   {{QVariant(0), QStringLiteral("Off")}, {QVariant(1), QStringLiteral("On")}}, 0);
         }},
        // A face of the owner's, filled with the accent as the timer's Start is.
        {"PressableAccentFace",
         [] {
             auto *b = new DSPressableButton(
                 [](QPainter &p, const QRectF &r, const DesignEnvironment &e) {
                     DSRoundedRectangle(DSRadiusRole::Md).fill(e.accentColor(DSAccentRole::Fill)).draw(p, r, e.styleTokens());
                 },
                 QSize(88, 28));
             b->setText(QStringLiteral("Start"));
             return b;
         }},
        // A face in the focus colour itself.
        {"PressableFocusFace",
         [] {
             return new DSPressableButton(
                 [](QPainter &p, const QRectF &r, const DesignEnvironment &e) {
                     p.fillRect(r, e.paint(DSControlPaint::Focus));
                 },
                 QSize(60, 28));
         }},
        {"HoverCard", [] { return new DSHoverCard; }},
    };
}

class FocusRingTest : public ::testing::TestWithParam<RingLook>
{
protected:
    void SetUp() override
    {
        env.theme = StylePalette::effective(GetParam().theme, GetParam().variant, GetParam().style);
        env.style = GetParam().style;
        env.colorScheme = GetParam().variant == ThemeVariant::Dark ? ColorScheme::Dark : ColorScheme::Light;
        env.accent = AccentPaletteResolver::resolvedPalette(AccentSource::theme(), env.theme);
        DesignScope::install(&host.window)->setEnvironment(env);
        // The window's own background is the plate, as in the panel (a grab starts from it).
        QPalette palette = host.window.palette();
        palette.setColor(QPalette::Window, env.themeColor(ThemeToken::Plate));
        host.window.setPalette(palette);
        DSSymbolCatalogue::setIconDirectoryForTesting(ferrick::buildtree::sourceDir()
                                                      + QStringLiteral("/deps/npm/node_modules/lucide-static/icons"));
    }
    void TearDown() override { DSSymbolCatalogue::setIconDirectoryForTesting({}); }

    ActiveWindow host;
    DesignEnvironment env;
};

/// The pixels whose colour changes by a contrast of 3:1 or more between two
/// pictures of one control.
int changedPixels(const QImage &a, const QImage &b)
{
    int changed = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const auto hex = [](QRgb c) { return std::uint32_t(c & 0xFFFFFF); };
            if (DSContrast::ratio(hex(a.pixel(x, y)), hex(b.pixel(x, y))) >= 3.0)
                ++changed;
        }
    return changed;
}

// Each control's focused picture differs from its unfocused one by a ring a
// person sees: at least a line of one point all round that changes by a
// contrast of 3:1, on a filled accent face and on a face of the focus colour too.
TEST_P(FocusRingTest, AFocusedControlShowsARingThatStandsOutFromItsFace)
{
    auto *other = new QPushButton(QStringLiteral("elsewhere"), &host.window);
    other->setGeometry(300, 260, 90, 30);
    other->show();
    ASSERT_TRUE(host.isActive());
    for (const RingControl &control : ringControls()) {
        SCOPED_TRACE(control.name);
        QWidget *widget = control.make();
        widget->setParent(&host.window);
        const QSize size = widget->sizeHint().isValid() && widget->sizeHint().width() > 0 ? widget->sizeHint()
                                                                                            : QSize(120, 44);
        widget->setGeometry(QRect(QPoint(10, 10), size.expandedTo(QSize(80, 24))));
        widget->show();
        other->setFocus(Qt::TabFocusReason);
        // Over the window's plate, as in the panel.
        const auto picture = [&] {
            QImage image(widget->size(), QImage::Format_ARGB32);
            image.fill(env.themeColor(ThemeToken::Plate));
            QPainter painter(&image);
            painter.drawPixmap(0, 0, widget->grab());
            painter.end();
            return image;
        };
        const QImage unfocused = picture();
        widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(widget->hasFocus());
        ASSERT_TRUE(DSKit::showsFocusRing(widget));
        const QImage focused = picture();
        const int perimeter = 2 * (widget->width() + widget->height());
        EXPECT_GE(changedPixels(unfocused, focused), perimeter)
            << "focused and unfocused pictures hardly differ (" << widget->width() << "×" << widget->height()
            << "): at the middle of the top edge " << QColor(unfocused.pixel(widget->width() / 2, 1)).name().toStdString()
            << " became " << QColor(focused.pixel(widget->width() / 2, 1)).name().toStdString() << ", and "
            << QColor(unfocused.pixel(widget->width() / 2, 2)).name().toStdString() << " became "
            << QColor(focused.pixel(widget->width() / 2, 2)).name().toStdString();
        delete widget;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, FocusRingTest,
    ::testing::Values(RingLook{"OndrelDarkOndrel", ThemeKey::Ondrel, ThemeVariant::Dark, StyleKey::Ondrel},
                      RingLook{"SealLightOndrel", ThemeKey::Seal, ThemeVariant::Light, StyleKey::Ondrel},
                      RingLook{"OndrelDarkManual", ThemeKey::Ondrel, ThemeVariant::Dark, StyleKey::Manual},
                      RingLook{"NordicLightManual", ThemeKey::Nordic, ThemeVariant::Light, StyleKey::Manual},
                      RingLook{"OndrelDarkPainted", ThemeKey::Ondrel, ThemeVariant::Dark, StyleKey::Painted},
                      RingLook{"SealLightPainted", ThemeKey::Seal, ThemeVariant::Light, StyleKey::Painted},
                      RingLook{"OndrelDarkSarang", ThemeKey::Ondrel, ThemeVariant::Dark, StyleKey::Sarang},
                      RingLook{"CypressLightSarang", ThemeKey::Cypress, ThemeVariant::Light, StyleKey::Sarang},
                      RingLook{"OndrelDarkHardware", ThemeKey::Ondrel, ThemeVariant::Dark, StyleKey::Hardware},
                      RingLook{"GlacierLightHardware", ThemeKey::Glacier, ThemeVariant::Light, StyleKey::Hardware}),
    [](const auto &info) { return std::string(info.param.name); });

// The focus coming back from the chip's own list (opened and closed from the
// keyboard) keeps the ring; a click's focus never shows it.
TEST(FocusRingReasonsTest, FocusBackFromAMenuKeepsTheRingItHad)
{
    ActiveWindow host;
    auto *chip = new DSMenuChip(QStringLiteral("Theme"), QStringLiteral("Dark"),
                                {{QVariant(0), QStringLiteral("Light")}, {QVariant(1), QStringLiteral("Dark")}}, 1,
                                std::nullopt, std::nullopt, &host.window);
    chip->show();
    ASSERT_TRUE(host.isActive());
    const auto focusIn = [&](Qt::FocusReason reason) {
        QFocusEvent event(QEvent::FocusIn, reason);
        QCoreApplication::sendEvent(chip, &event);
    };
    chip->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(DSKit::showsFocusRing(chip));
    focusIn(Qt::PopupFocusReason);
    EXPECT_TRUE(DSKit::showsFocusRing(chip)) << "back from its list";
    focusIn(Qt::ActiveWindowFocusReason);
    EXPECT_TRUE(DSKit::showsFocusRing(chip)) << "back with its window";
    focusIn(Qt::MouseFocusReason);
    EXPECT_FALSE(DSKit::showsFocusRing(chip));
    focusIn(Qt::PopupFocusReason);
    EXPECT_FALSE(DSKit::showsFocusRing(chip)) << "a click's focus stays without a ring";
}

// MARK: Choice list

// The list opens with the current choice highlighted: Down and Return choose
// the one after it (not the first again).
TEST(MenuChipKeyboardTest, TheListOpensOnTheCurrentChoice)
{
    ActiveWindow host;
    auto *chip = new DSMenuChip(QStringLiteral("Keep awake"), QStringLiteral("30 min"),
                                {{QVariant(0), QStringLiteral("Off")},
                                 {QVariant(30), QStringLiteral("30 min")},
                                 {QVariant(60), QStringLiteral("1 hour")}},
                                30, std::nullopt, std::nullopt, &host.window);
    chip->show();
    ASSERT_TRUE(host.isActive());
    QSignalSpy chosen(chip, &DSMenuChip::selectionChosen);
    chip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chip, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip->menu()->isVisible(); }));
    ASSERT_NE(chip->menu()->activeAction(), nullptr);
    EXPECT_EQ(chip->menu()->activeAction()->data(), QVariant(30));
    QTest::keyClick(chip->menu(), Qt::Key_Down);
    QTest::keyClick(chip->menu(), Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.front().front(), QVariant(60));
}

// MARK: Scrolled into view

class FocusRevealTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        DSFocusReveal::install();
        scroll = new QScrollArea(&host.window);
        scroll->setGeometry(0, 0, 200, 200);
        scroll->setFocusPolicy(Qt::NoFocus);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        for (int i = 0; i < 20; ++i) {
            auto *b = new QPushButton(QStringLiteral("Row %1").arg(i));
            b->setFixedHeight(30);
            rows.push_back(b);
            column->addWidget(b);
        }
        scroll->setWidget(content);
        scroll->setWidgetResizable(true);
        if (GetParam())
            new DSScrollEdgeFadeModifier(scroll, false);
        scroll->show();
    }

    /// The row's place in the view (viewport coordinates).
    QRect inView(QWidget *row) const
    {
        return QRect(row->mapTo(scroll->viewport(), QPoint()), row->size());
    }

    ActiveWindow host;
    QScrollArea *scroll = nullptr;
    std::vector<QPushButton *> rows;
};

// A control the keyboard reaches below or above the view, or half cut at its
// lower edge, is scrolled to, whole and clear of the fades; a click's focus
// moves nothing.
TEST_P(FocusRevealTest, AFocusedControlIsScrolledIntoViewWhole)
{
    ASSERT_TRUE(host.isActive());
    const QMargins margins = DSFocusReveal::margins(scroll);
    EXPECT_EQ(margins.bottom(), GetParam() ? 24 : 4);
    // Row 4 lies at 160…190 of a 200-high view: under the bottom fade.
    rows[4]->setFocus(Qt::TabFocusReason);
    EXPECT_LE(inView(rows[4]).bottom() + 1 + margins.bottom(), scroll->viewport()->height());
    EXPECT_GE(inView(rows[4]).top(), 0);

    rows[12]->setFocus(Qt::TabFocusReason);
    EXPECT_GE(inView(rows[12]).top(), margins.top());
    EXPECT_LE(inView(rows[12]).bottom() + 1 + margins.bottom(), scroll->viewport()->height());

    rows[2]->setFocus(Qt::BacktabFocusReason);
    EXPECT_GE(inView(rows[2]).top(), std::min(margins.top(), rows[2]->y()));

    const int value = scroll->verticalScrollBar()->value();
    rows[19]->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), value) << "a click scrolls nothing";
}

INSTANTIATE_TEST_SUITE_P(Fades, FocusRevealTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "WithEdgeFades" : "Plain"; });

} // namespace
