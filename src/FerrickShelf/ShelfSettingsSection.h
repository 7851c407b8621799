#pragma once

#include "FerrickShelf/ScreenshotNames.h"

#include <QWidget>

namespace ferrick::design {
class DSSettingsToggleRow;
}

namespace ferrick::shelf {

class ShelfController;

/// The shelf's three switches of the Experimental page, as one untitled group:
/// remove after dragging out, add new screenshots (its caption names the
/// watched folders), put copied images on the shelf. Each writes through the
/// controller; the group keeps nothing. Main thread only.
class ShelfSettingsSection final : public QWidget
{
public:
    /// `picturesDir`: the pictures folder the screenshot watch looks at;
    /// `names`: the folder and file names it takes for screenshots.
    ShelfSettingsSection(ShelfController &controller, const QString &picturesDir, const ScreenshotNames &names = {},
                         QWidget *parent = nullptr);

    static QString screenshotCaption(const QString &picturesDir, const ScreenshotNames &names = {});

    design::DSSettingsToggleRow *removeAfterDragOutRow() const { return m_removeRow; }
    design::DSSettingsToggleRow *screenshotsRow() const { return m_screenshotsRow; }
    design::DSSettingsToggleRow *copiedImagesRow() const { return m_copiedRow; }

private:
    design::DSSettingsToggleRow *m_removeRow = nullptr;
    design::DSSettingsToggleRow *m_screenshotsRow = nullptr;
    design::DSSettingsToggleRow *m_copiedRow = nullptr;
};

} // namespace ferrick::shelf
