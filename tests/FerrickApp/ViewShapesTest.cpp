// Each view whose outline follows the current style, rendered in a style that
// cuts its corners at 45 degrees and one with square corners, against the
// kit's shape for that style.

#include "StyleShapeProbe.h"

#include "FerrickDesign/AccentHouse.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/StyleTable.h"
#include "FerrickDesign/ThemeStore.h"
#include "FerrickDesign/DSHoverCard.h"
#include "FerrickHub/BubbleTooltipPanel.h"
#include "FerrickHub/PanelStyleSettings.h"
#include "FerrickHub/PanelStyleSettingsRow.h"
#include "FerrickShelf/ShelfTabStage.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/fake/FakePanelWindow.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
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
        // The hub's settings: the panel style row's "Restart now", shown while another style is chosen.
        {"panel style restart button",
         [](ShapeStage &stage, StyleKey) {
             hub::PanelStyleSettings::Collaborators chosen;
             chosen.readPreference = [] { return hub::HubSurfacePreference::ForceBubble; };
             chosen.writePreference = [](hub::HubSurfacePreference) {};
             chosen.screenHasNotchNow = [] { return true; };
             chosen.relaunch = [] { return false; };
             chosen.terminate = [] {};
             auto &clock = stage.hold(std::make_shared<platform::ManualClock>());
             auto &queue = stage.hold(std::make_shared<platform::ManualMainQueue>(clock));
             auto &settings = stage.hold(
                 std::make_shared<hub::PanelStyleSettings>(chosen, true, core::HubSurfaceID::Notch, queue));
             auto &row = stage.hold(std::make_shared<hub::PanelStyleSettingsRow>(settings));
             new design::AccentHouse(&row, stage.store);
             row.resize(480, row.sizeHint().height());
             row.show(); // lays the row out
             QCoreApplication::processEvents();
             design::DSBorderedButton *button = row.restartButton();
             return ShapeSample{&row, QRectF(QRect(button->mapTo(&row, QPoint()), button->size())),
                                DSRoundedRectangle::scaled(design::DSBorderedButton::cornerRadius)};
         }},
        // The Shelf tab: the rows' card, the outline of a failed drag-out, the drop zone's outline.
        {"shelf row card",
         [](ShapeStage &stage, StyleKey) {
             QWidget *row = stage.hold(shelf::ShelfTabStage::make(stage.store, shelf::ShelfTabStage::Holding::text)).tab->rows().front();
             auto *card = row->findChild<design::DSHoverCard *>();
             card->setGraphicsEffect(nullptr); // its shadow, drawn outside the outline
             return ShapeSample{row, card->faceRect(), DSRoundedRectangle(DSRadiusRole::Md)};
         }},
        {"shelf drag-out failure outline",
         [](ShapeStage &stage, StyleKey) {
             auto &shelf = stage.hold(shelf::ShelfTabStage::make(stage.store, shelf::ShelfTabStage::Holding::missingFile));
             shelf.tab->dragOutData(shelf.controller.items().front().id);
             QWidget *row = shelf.tab->rows().front();
             auto *card = row->findChild<design::DSHoverCard *>();
             card->hide(); // the outline alone
             return ShapeSample{row, card->faceRect(), DSRoundedRectangle(DSRadiusRole::Md), ShapeFill::Outline};
         }},
        {"shelf drop zone outline",
         [](ShapeStage &stage, StyleKey) {
             auto &shelf = stage.hold(shelf::ShelfTabStage::make(stage.store, shelf::ShelfTabStage::Holding::nothing));
             // A drag over it: the solid outline (at rest it is dashed along the same shape).
             QMimeData text;
             text.setText(QStringLiteral("x"));
             QDragEnterEvent enter(QPoint(200, 150), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(shelf.tab.get(), &enter);
             return ShapeSample{shelf.tab.get(), shelf.tab->zoneRect(), DSRoundedRectangle(DSRadiusRole::Lg),
                                ShapeFill::Outline};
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
