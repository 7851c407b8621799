#pragma once

#include "FerrickHub/BubbleStripFeed.h"

#include <QPointer>
#include <QRectF>

#include <functional>
#include <vector>

class QWidget;

namespace ferrick::hub {

/// What assistive technologies meet of the side notch's strip: one button per
/// cell, laid over the cell the view paints, named with the cell's spoken
/// reading, whose Press chooses the cell's module as a click on it does. The
/// buttons draw nothing and let the mouse through to the view; they exist only
/// while the strip shows. Main thread only.
class SideNotchCellButtons final
{
public:
    /// One cell as it shows: its module, where it lies in the view, what it reads.
    struct Cell {
        StripModule module;
        QRectF rect;
        QString spoken;
    };

    /// `view` holds the buttons; `onPress` runs with the pressed cell's module.
    SideNotchCellButtons(QWidget *view, std::function<void(StripModule)> onPress);
    ~SideNotchCellButtons();

    /// Makes the buttons match `cells` (none: no buttons).
    void show(const std::vector<Cell> &cells);
    int count() const { return int(m_buttons.size()); }

private:
    QWidget *m_view;
    std::function<void(StripModule)> m_onPress;
    std::vector<QPointer<QWidget>> m_buttons;
    std::vector<StripModule> m_modules;
};

} // namespace ferrick::hub
