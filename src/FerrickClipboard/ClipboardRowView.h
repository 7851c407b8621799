#pragma once

#include "FerrickClipboard/ClipboardRow.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QVariantAnimation;

namespace ferrick::design {
struct DesignEnvironment;
}

namespace ferrick::clipboard {

/// One history item in the clipboard tab: a 44-point tile (the thumbnail or
/// the kind's symbol), the kind badge and up to two lines of preview, the
/// source application, a pin button and a menu button. Pinned rows carry an
/// accent bar and border; the pointer lifts the row's fill and border. Holds
/// no model: the panel gives it the row and the thumbnail and handles its
/// clicks. Main thread only.
class ClipboardRowView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int tileSize = 44;
    static constexpr int inset = 8;
    static constexpr int buttonWidth = 18;
    /// The pointer lifts the row (scale, fill, border, shadow) over this time.
    static constexpr int hoverAnimationMs = 150;
    static constexpr double hoverScale = 1.015;
    /// Room kept around the drawn row on each side, so the hover lift grows
    /// into it instead of being cut at the row's edges.
    static constexpr int liftRoomX = 5;
    static constexpr int liftRoomY = 1;

    ClipboardRowView(ClipboardRow row, QImage thumbnail, QWidget *parent = nullptr);
    ~ClipboardRowView() override;

    const ClipboardRow &row() const { return m_row; }
    /// Shows a newer state of the same item. A change of its pinned state
    /// springs the pin mark, accent bar, border and fill over.
    void setRow(ClipboardRow row, QImage thumbnail);
    /// How pinned the row is drawn: 0 unpinned, 1 pinned, a little beyond
    /// either while the pin spring overshoots.
    double pinAmount() const;
    /// The pin spring since the last change (tests step it).
    QVariantAnimation *pinAnimation() const { return m_pinAnimation; }
    /// The rectangle the row is drawn in at rest: the widget less the lift room.
    QRectF faceRect() const;
    /// The hover scale as drawn for a face of `faceWidth` in a row `rowWidth`
    /// wide: 1.015, or less when the room around the face would not hold it.
    static double fittedScale(double lift, double faceWidth, double rowWidth);
    bool isHovering() const { return m_hovering; }
    /// How far the hover lift is drawn, 0 … 1 (tests step its animation).
    double hoverProgress() const;
    QVariantAnimation *hoverAnimation() const { return m_hoverAnimation; }
    /// How far the row has come in (0 below its place and clear, 1 in place).
    double entrance() const { return m_entrance; }
    void setEntrance(double progress);
    bool hasThumbnail() const { return !m_thumbnail.isNull(); }

    /// "RTF", "HTML", "RICH", "MISSING" (a file row whose files are gone) or none.
    static std::optional<QString> kindBadge(const ClipboardRow &row);
    /// The symbol name of the kind's tile.
    static QString kindIcon(ClipboardItemKind kind);
    static QColor kindTint(ClipboardItemKind kind, const design::DesignEnvironment &environment);
    /// The preview as shown: "—" when empty.
    static QString shownPreview(const ClipboardRow &row);

    QRect pinButtonRect() const;
    QRect menuButtonRect() const;
    /// What the pin and menu buttons are to the keyboard and assistive
    /// technologies: buttons over the painted symbols, Tab stops that Return
    /// and Space press, named and described as their tooltips say.
    QAbstractButton *pinButton() const { return m_pinButton; }
    QAbstractButton *menuButton() const { return m_menuButton; }
    /// The pin button's spoken name and tooltip for a pinned or unpinned row.
    static QString pinLabel(bool pinned);
    static QString pinTooltip(bool pinned);

    QSize sizeHint() const override;

    /// A primary click outside the two buttons.
    std::function<void()> onClick;
    std::function<void()> onPinToggle;
    /// The menu button or a secondary click; the point is global.
    std::function<void(QPoint)> onMenu;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateButtons();
    void openMenuFromButton();

    void paintTile(QPainter &painter, const QRectF &rect, const design::DesignEnvironment &env) const;

    ClipboardRow m_row;
    QImage m_thumbnail;
    bool m_hovering = false;
    QVariantAnimation *m_hoverAnimation = nullptr;
    QVariantAnimation *m_pinAnimation = nullptr;
    double m_pinFrom = 0;
    double m_pinTo = 0;
    double m_entrance = 1;
    QAbstractButton *m_pinButton = nullptr;
    QAbstractButton *m_menuButton = nullptr;
};

} // namespace ferrick::clipboard
