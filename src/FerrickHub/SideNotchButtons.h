#pragma once

#include "FerrickHub/BubbleStripFeed.h"

#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace ferrick::hub {

/// What assistive technologies meet of the side notch, laid over what the view
/// paints: at rest, one button over the tab named "Ondrel" whose Press opens
/// the hub as a click on the tab does; while the strip shows, one container
/// named "Ondrel" holding a button per cell, named with the cell's spoken
/// reading, whose Press chooses the cell's module as a click on it does. The
/// buttons and the container draw nothing and let the mouse through to the
/// view; what does not show is left out of the accessibility tree. Main thread
/// only.
class SideNotchButtons final
{
public:
    /// One cell as it shows: its module, where it lies in the view, what it reads.
    struct Cell {
        StripModule module;
        QRectF rect;
        QString spoken;
    };

    /// `view` holds the buttons; `onPress` runs with the pressed cell's module,
    /// or with none for the tab.
    SideNotchButtons(QWidget *view, std::function<void(std::optional<StripModule>)> onPress);
    ~SideNotchButtons();

    /// The tab's button over `tab` (none: no button).
    void showTab(const std::optional<QRectF> &tab);
    /// Makes the cells' buttons match `cells`; the container is there while
    /// `inStrip` holds.
    void showCells(bool inStrip, const std::vector<Cell> &cells);
    /// The container follows the view's size.
    void resize();

    QWidget *tab() const { return m_tab; }
    QWidget *cellGroup() const { return m_cellGroup; }
    int count() const { return int(m_buttons.size()); }

private:
    QWidget *m_view;
    std::function<void(std::optional<StripModule>)> m_onPress;
    QPointer<QWidget> m_tab;
    QPointer<QWidget> m_cellGroup;
    std::vector<QPointer<QWidget>> m_buttons;
    std::vector<StripModule> m_modules;
};

} // namespace ferrick::hub
