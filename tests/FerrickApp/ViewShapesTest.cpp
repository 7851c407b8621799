// Each view whose outline follows the current style, rendered in a style that
// cuts its corners at 45 degrees and one with square corners, against the
// kit's shape for that style.

#include "StyleShapeProbe.h"

#include "../FerrickDock/DockFakes.h"
#include "FerrickApp/focus/FocusTimerSection.h"
#include "FerrickApp/permissions/PermissionActionButton.h"
#include "FerrickApp/switcher/DockPreviewView.h"
#include "FerrickCalendar/PomodoroController.h"
#include "FerrickCalendar/PomodoroDurationPreference.h"
#include "FerrickDesign/AccentHouse.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSHoverCard.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/StyleTable.h"
#include "FerrickDesign/ThemeStore.h"
#include "FerrickDock/DockPreviewController.h"
#include "FerrickDock/DockPreviewPolicy.h"
#include "FerrickDock/SwitcherAppIcon.h"
#include "FerrickDock/WindowSwitcherController.h"
#include "FerrickDock/WindowSwitcherView.h"
#include "FerrickHub/BubbleTooltipPanel.h"
#include "FerrickHub/PanelStyleSettings.h"
#include "FerrickHub/PanelStyleSettingsRow.h"
#include "FerrickSettings/DictationTab.h"
#include "FerrickSettings/PreviewsTab.h"
#include "FerrickShelf/ShelfTabStage.h"
#include "Platform/fake/FakePanelWindow.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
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
    /// What the view shows around the outline: the key it is rendered on, or
    /// the surface of its own that a shape drawn inside one lies on.
    QRgb background = testsupport::shapeProbeKey;
};

struct ViewShapeRow {
    const char *view;
    /// Builds the view in `style` (already chosen on `stage.store`).
    std::function<ShapeSample(ShapeStage &stage, StyleKey style)> sample;
};

// Dock previews and the window switcher: what their rows build.

/// A widget whose design environment follows the stage's store.
QWidget &styledHost(ShapeStage &stage)
{
    auto &host = stage.hold(std::make_shared<QWidget>());
    new design::AccentHouse(&host, stage.store, {}, false);
    return host;
}

/// A dock preview card over a real controller: two windows, both captured, the
/// first one held pressed.
struct DockPreviewStage {
    explicit DockPreviewStage(QWidget &host)
    {
        controller.setGrants(true, true);
        controller.rehover({QStringLiteral("org.example.App"), QStringLiteral("Example"), QRectF(100, 740, 48, 48)});
        capturer.list({dock::testsupport::window(1, 800, 600, QStringLiteral("Report")),
                       dock::testsupport::window(2, 800, 600, QStringLiteral("Notes"))});
        capturer.capture(Qt::red);
        capturer.capture(Qt::blue);
        view = new app::DockPreviewView(controller, {}, {}, &host);
        view->resize(dock::DockPanelGeometry::panelSize(2).toSize());
        QTest::mousePress(view, Qt::LeftButton, {}, view->cellRect(0).center());
        view->pressAnimation()->setCurrentTime(app::DockPreviewView::pressMilliseconds);
    }
    /// The card between the two cells, where nothing but the card is drawn.
    QRgb cardColour() const
    {
        const QRect first = view->cellRect(0);
        return testsupport::renderOnKey(*view).pixel(first.right() + dock::DockPanelGeometry::cellGap / 2,
                                                     first.center().y());
    }

    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    dock::MainQueueHoverDelayScheduling delay{queue};
    dock::MainQueueHoverDelayScheduling deadlines{queue};
    platform::MemoryDefaultsStore defaults;
    dock::testsupport::FakeHoverObserver observer;
    dock::testsupport::ManualCapturer capturer;
    dock::DockPreviewController controller{dock::DockPreviewController::Collaborators{
        observer, capturer, dock::DockPreviewPolicy{}, 320, defaults, delay, deadlines, 2.0, false, false, true}};
    app::DockPreviewView *view = nullptr;
};

DockPreviewStage &dockPreview(ShapeStage &stage)
{
    QWidget &host = styledHost(stage);
    return stage.hold(std::make_shared<DockPreviewStage>(host));
}

/// A switcher card of one window, the only child of a styled host.
dock::SwitcherCardView &switcherCard(ShapeStage &stage, bool selected, const QImage &thumbnail)
{
    dock::SwitcherWindow window;
    window.windowID = 7;
    window.appName = QStringLiteral("Editor");
    window.title = QStringLiteral("Report");
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::darkGray);
    return *new dock::SwitcherCardView(window, thumbnail, selected, icon, &styledHost(stage));
}

/// The Previews tab with Dock previews on and neither grant, laid out.
settings::PreviewsTab &previewsTab(ShapeStage &stage)
{
    settings::PreviewsTab::Inputs inputs;
    inputs.dockPreviewsEnabled = [] { return true; };
    inputs.isGranted = [](settings::PreviewsTab::Grant) { return false; };
    QWidget &host = styledHost(stage);
    auto *tab = new settings::PreviewsTab(inputs, &host);
    tab->resize(480, 900);
    host.show();
    QCoreApplication::processEvents();
    return *tab;
}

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
        // Focus timer and Permissions tab buttons.
        {"focus timer button",
         [](ShapeStage &stage, StyleKey) {
             struct Timer {
                 platform::ManualClock clock{1000};
                 platform::ManualMainQueue queue{clock};
                 platform::MemoryDefaultsStore defaults;
                 calendar::PomodoroDurationPreference preference{defaults};
                 std::shared_ptr<calendar::PomodoroController> controller =
                     calendar::PomodoroController::appDefault(preference, queue, [this] { return clock.now(); });
             };
             auto timer = std::make_shared<Timer>();
             // Held before the timer, so the section goes before the queue it was built over.
             auto &host = stage.hold(std::make_shared<QWidget>());
             stage.hold(timer);
             new design::AccentHouse(&host, stage.store);
             auto *section = new app::FocusTimerSection(timer->controller, nullptr);
             (new QVBoxLayout(&host))->addWidget(section);
             // Running offers Pause and Reset: buttons without the prominent one's shadow.
             timer->controller->perform(calendar::PomodoroAction::start);
             timer->queue.runPending();
             host.resize(380, 300);
             host.show();
             QCoreApplication::processEvents();
             auto *button = section->findChild<QWidget *>(QStringLiteral("focusActionPause"));
             return ShapeSample{button, button ? QRectF(button->rect()) : QRectF(), DSRoundedRectangle(DSRadiusRole::Md)};
         }},
        {"permission action button",
         [](ShapeStage &stage, StyleKey) {
             auto &host = stage.hold(std::make_shared<QWidget>());
             new design::AccentHouse(&host, stage.store);
             auto *button = new app::PermissionActionButton(&host);
             button->setAction(QStringLiteral("Request"),
                               [](const design::DesignEnvironment &env) { return env.accentColor(design::DSAccentRole::Text); },
                               QStringLiteral("Request Microphone"), QString());
             button->resize(button->sizeHint());
             // A 14 % fill inside a 40 % border: the border draws the outline.
             return ShapeSample{button, QRectF(button->rect()), DSRoundedRectangle(DSRadiusRole::Sm), ShapeFill::Outline};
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
        // Dock previews and the window switcher.
        {"dock preview card",
         [](ShapeStage &stage, StyleKey) {
             app::DockPreviewView &view = *dockPreview(stage).view;
             return ShapeSample{&view, QRectF(view.rect()),
                                DSRoundedRectangle::scaled(app::DockPreviewView::cardRadius)};
         }},
        {"dock preview cell, pressed",
         [](ShapeStage &stage, StyleKey) {
             DockPreviewStage &preview = dockPreview(stage);
             // Held pressed, the cell is drawn at 0.96 of its size about its centre.
             const QRectF cell = preview.view->cellRect(0);
             const QSizeF pressed = cell.size() * 0.96;
             const QRectF drawn(cell.center() - QPointF(pressed.width(), pressed.height()) / 2, pressed);
             return ShapeSample{preview.view, drawn, DSRoundedRectangle::scaled(app::DockPreviewView::cellRadius),
                                ShapeFill::Filled, preview.cardColour()};
         }},
        {"dock preview thumbnail",
         [](ShapeStage &stage, StyleKey) {
             DockPreviewStage &preview = dockPreview(stage);
             const QRect cell = preview.view->cellRect(1);
             const QRectF box(cell.left() + 4, cell.top() + 4, app::DockPreviewView::thumbnailWidth,
                              app::DockPreviewView::thumbnailHeight);
             return ShapeSample{preview.view, box, DSRoundedRectangle::scaled(app::DockPreviewView::thumbnailRadius),
                                ShapeFill::Filled, preview.cardColour()};
         }},
        {"window switcher panel",
         [](ShapeStage &stage, StyleKey) {
             auto &model = stage.hold(std::make_shared<dock::WindowSwitcherModel>());
             auto &icons = stage.hold(std::make_shared<dock::SwitcherAppIcon>(dock::SwitcherAppIcon::Sources{}));
             for (std::uint32_t id : {1u, 2u}) {
                 dock::SwitcherWindow window;
                 window.windowID = id;
                 window.appName = QStringLiteral("Editor");
                 model.windows.push_back(window);
             }
             auto *view = new dock::WindowSwitcherView(model, dock::SwitcherLayout::make(2, 1920), icons,
                                                       &styledHost(stage));
             return ShapeSample{view, QRectF(view->rect()), DSRoundedRectangle::scaled(dock::WindowSwitcherView::radius)};
         }},
        {"window switcher card, selected",
         [](ShapeStage &stage, StyleKey) {
             dock::SwitcherCardView &card = switcherCard(stage, true, {});
             // The selection's border is what shows the outline.
             return ShapeSample{&card, QRectF(card.rect()), DSRoundedRectangle::scaled(dock::SwitcherCardView::radius),
                                ShapeFill::Outline};
         }},
        {"window switcher well",
         [](ShapeStage &stage, StyleKey) {
             QImage thumbnail(int(dock::SwitcherCardView::headerWidth), int(dock::SwitcherCardView::wellHeight),
                              QImage::Format_RGB32);
             thumbnail.fill(Qt::red);
             dock::SwitcherCardView &card = switcherCard(stage, false, thumbnail);
             // The card around the well, beside it.
             const QRectF well = card.wellRect();
             const QRgb cardColour =
                 testsupport::renderOnKey(card).pixel(int(well.left()) / 2, int(well.center().y()));
             return ShapeSample{&card, well, DSRoundedRectangle::scaled(dock::SwitcherCardView::wellRadius),
                                ShapeFill::Filled, cardColour};
         }},
        {"previews denied box",
         [](ShapeStage &stage, StyleKey) {
             QWidget *box = previewsTab(stage).control(QStringLiteral("deniedState"));
             // A faint warning wash inside a stronger warning border.
             return ShapeSample{box, box ? QRectF(box->rect()) : QRectF(), DSRoundedRectangle(DSRadiusRole::Sm),
                                ShapeFill::Outline};
         }},
        {"previews grant button",
         [](ShapeStage &stage, StyleKey) {
             QWidget *row = previewsTab(stage).control(QStringLiteral("accessibilityRow"));
             QWidget *button = row ? row->findChild<QWidget *>(QStringLiteral("grantAccessibility")) : nullptr;
             return ShapeSample{button, button ? QRectF(button->rect()) : QRectF(), DSRoundedRectangle(DSRadiusRole::Sm)};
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
             QCoreApplication::processEvents(); // and lays them out a turn later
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
            EXPECT_TRUE(testsupport::cornersFollow(image, sample.rect, shape, sample.background, sample.fill));
        }
    }
}

} // namespace
} // namespace ferrick
