#pragma once

#include "FerrickDock/DockWindow.h"

#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAccessibleInterface;
class QVariantAnimation;

namespace ferrick::dock {
class DockPreviewController;
}

namespace ferrick::app {

/// The card of the dock preview panel: "N windows" above a row of window
/// previews (thumbnail 140 × 100, cropped to fill, title below), one button
/// per window; a press shrinks the cell and tints it (easing in and out over
/// 0.12 s), a release inside raises that window. A thumbnail still loading
/// shows a turning spinner, one that failed the application's icon. The card,
/// the pressed tint and the thumbnails take the current style's shape. Wider
/// rows scroll with the wheel, without a bar. Screen readers meet each preview
/// as one button, "Raise <title>", that brings the window to the front when
/// pressed; the thumbnail is not read. Reads the controller only; `refresh()`
/// redraws after its changes. Main thread.
class DockPreviewView final : public QWidget
{
public:
    static constexpr int thumbnailWidth = 140;
    static constexpr int thumbnailHeight = 100;
    /// Design radii of the card, a cell's pressed plate and a thumbnail, mapped
    /// into the current style (its radius scale and corner kind) when drawn.
    static constexpr double cardRadius = 12;
    static constexpr double cellRadius = 8;
    static constexpr double thumbnailRadius = 6;

    DockPreviewView(const dock::DockPreviewController &controller, std::function<void(const dock::DockWindow &)> raise,
                    std::function<QImage(const dock::DockWindow &)> appIcon, QWidget *parent = nullptr);
    ~DockPreviewView() override;

    /// The card's outline under the current style, in the view's coordinates.
    QPainterPath cardOutline() const;
    /// The controller changed: keep the scroll position within the new row and redraw.
    void refresh();
    /// The cell under `point` (widget coordinates), if any.
    std::optional<int> cellAt(const QPoint &point) const;
    QRect cellRect(int index) const;
    int scrollOffset() const { return m_scroll; }
    /// How far the pressed look has come: 0 at rest, 1 fully pressed.
    double pressProgress() const;
    QVariantAnimation *pressAnimation() const { return m_pressAnimation; }
    static constexpr int pressMilliseconds = 120;
    /// The spinner of a thumbnail still loading turns once a second while one shows.
    static constexpr int spinMilliseconds = 1000;
    QVariantAnimation *spinAnimation() const { return m_spin; }
    /// Where the spinner's ring begins, in degrees (0 … 360).
    double spinAngle() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class CellButton;
    static QAccessibleInterface *cellAccessibility(const QString &className, QObject *object);

    int rowWidth() const;
    /// One button per preview for assistive technologies, where its cell is drawn.
    void syncCells();
    void raiseAt(int index);

    const dock::DockPreviewController &m_controller;
    std::function<void(const dock::DockWindow &)> m_raise;
    std::function<QImage(const dock::DockWindow &)> m_appIcon;
    std::vector<CellButton *> m_cells;
    std::optional<int> m_pressed;
    /// The cell the pressed look is drawn on, kept while it eases back.
    std::optional<int> m_pressedLook;
    QVariantAnimation *m_pressAnimation = nullptr;
    QVariantAnimation *m_spin = nullptr;
    int m_scroll = 0;
};

} // namespace ferrick::app
