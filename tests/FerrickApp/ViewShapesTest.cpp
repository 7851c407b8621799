// Each view whose outline follows the current style, rendered in a style that
// cuts its corners at 45 degrees and one with square corners, against the
// kit's shape for that style.

#include "StyleShapeProbe.h"

#include "FerrickDesign/AccentHouse.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/StyleTable.h"
#include "FerrickDesign/ThemeStore.h"
#include "FerrickHub/BubbleTooltipPanel.h"
#include "FerrickSettings/DictationTab.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/fake/FakePanelWindow.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace ferrick {
namespace {

using design::DSRadiusRole;
using design::DSRoundedRectangle;
using design::StyleKey;
using testsupport::ShapeFill;

/// Everything a row builds lives here until the case ends.
struct ShapeStage {
    platform::MemoryDefaultsStore defaults;
    design::AccentStore store{defaults, false};
    platform::FakePanelWindowFactory panels;
    std::vector<std::shared_ptr<void>> keep;

    template <typename T> T &hold(std::shared_ptr<T> object)
    {
        keep.push_back(object);
        return *object;
    }
};

/// What a row hands back: the widget to render, the rectangle (in its
/// coordinates) whose corners follow the kit's shape, and that shape.
struct ShapeSample {
    QWidget *widget = nullptr;
    QRectF rect;
    DSRoundedRectangle kitShape;
    ShapeFill fill = ShapeFill::Filled;
};

struct ViewShapeRow {
    const char *view;
    /// Builds the view in `style` (already chosen on `stage.store`).
    std::function<ShapeSample(ShapeStage &stage, StyleKey style)> sample;
};

const std::vector<ViewShapeRow> &rows()
{
    static const std::vector<ViewShapeRow> table = {
        // The hub's own surfaces.
        {"bubble tooltip",
         [](ShapeStage &stage, StyleKey) {
             auto &panel = stage.hold(std::make_shared<hub::BubbleTooltipPanel>(stage.panels, stage.store, nullptr, false));
             QWidget *label = panel.window().contentWidget();
             return ShapeSample{label, QRectF(label->rect()), DSRoundedRectangle(DSRadiusRole::Sm)};
         }},
        // Dictation.
        {"dictation tab's file button",
         [](ShapeStage &stage, StyleKey) {
             auto &host = stage.hold(std::make_shared<QWidget>());
             new design::AccentHouse(&host, stage.store);
             settings::DictationTab::Inputs inputs;
             inputs.engineAvailable = true;
             auto *tab = new settings::DictationTab(std::move(inputs), &host);
             host.resize(420, 600);
             host.show(); // the tab builds its rows as it comes on screen
             QCoreApplication::processEvents();
             QAbstractButton *file = tab->button(QStringLiteral("fileButton"));
             return ShapeSample{file, file ? QRectF(file->rect()) : QRectF(), DSRoundedRectangle::scaled(6)};
         }},
    };
    return table;
}

TEST(ViewShapes, EachViewsCornersFollowTheStyle)
{
    for (const ViewShapeRow &row : rows()) {
        for (StyleKey style : {StyleKey::Sarang, StyleKey::Manual}) {
            SCOPED_TRACE(::testing::Message() << row.view << (style == StyleKey::Sarang ? " in Sarang" : " in Manual"));
            ShapeStage stage;
            stage.store.appearance().setStyle(style);
            const ShapeSample sample = row.sample(stage, style);
            ASSERT_NE(sample.widget, nullptr);
            QCoreApplication::processEvents();
            const QImage image = testsupport::renderOnKey(*sample.widget);
            const design::DSStyleShape shape = sample.kitShape.shape(design::StyleTable::tokens(style));
            EXPECT_TRUE(testsupport::cornersFollow(image, sample.rect, shape, testsupport::shapeProbeKey, sample.fill));
        }
    }
}

} // namespace
} // namespace ferrick
