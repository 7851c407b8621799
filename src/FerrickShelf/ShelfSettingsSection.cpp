/*
 * Builds the shelf's settings rows and the text that explains the screenshot watch. The
 * constructor reads each switch's state from the controller once, then connects the row so that a
 * toggle calls the matching setter. Data flows only that way afterwards: nothing here listens for
 * a setting changed elsewhere, so an existing row is not updated by this code. The screenshot
 * caption is likewise composed once, from the folder and names passed in.
 */
#include "FerrickShelf/ShelfSettingsSection.h"

#include "FerrickShelf/ShelfController.h"

#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"

#include <QDir>
#include <QVBoxLayout>

namespace ferrick::shelf {

namespace {

/// `path` with the home folder written as "~".
QString shortPath(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash is part of the test so that a sibling sharing the prefix is left alone: with home
    // /home/ann, /home/ann/Pictures becomes ~/Pictures, but /home/annex stays whole.
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

} // namespace

QString ShelfSettingsSection::screenshotCaption(const QString &picturesDir, const ScreenshotNames &names)
{
    // Cleaning drops a trailing slash, so the home comparison can match and the joins below don't
    // double the separator.
    const QString pictures = shortPath(QDir::cleanPath(picturesDir));
    QStringList folders;
    for (const QString &folder : names.folders)
        folders.append(pictures + QLatin1Char('/') + folder);
    // The English names begin "Screenshot"; the desktop's own language may name them otherwise.
    QString files = QStringLiteral("begin \u201cScreenshot\u201d");
    // The first name is skipped because the opening phrase already covers it. In the others the %s
    // placeholder is shown as an ellipsis, so "Shot %s" reads as “Shot …”.
    for (const QString &file : names.files.mid(1))
        files += QStringLiteral(" or read \u201c%1\u201d").arg(QString(file).replace(QStringLiteral("%s"), QStringLiteral("\u2026")));
    // The three values go into one arg() call, which substitutes in a single pass: a folder name
    // containing "%2" is kept as it is, where chained calls would replace it.
    return QStringLiteral("Each screenshot you take is added to the shelf by itself, without a copy step. The file stays "
                          "where it was saved. Watched: every picture in %1, and pictures in %2 whose names %3. "
                          "Screenshots taken before you switch this on are not added, nothing is added while the Shelf "
                          "module is off, and screenshots saved elsewhere are not noticed.")
        .arg(folders.join(QStringLiteral(" or ")), pictures, files);
}

ShelfSettingsSection::ShelfSettingsSection(ShelfController &controller, const QString &picturesDir,
                                           const ScreenshotNames &names, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *group = new design::DSSettingsGroup;
    column->addWidget(group);
    // The handlers below copy this pointer, so the controller must outlive the section; the
    // connections themselves end with the section, their context object.
    ShelfController *shelf = &controller;

    m_removeRow = new design::DSSettingsToggleRow(
        QStringLiteral("Remove items after dragging them out"),
        QStringLiteral("When you drop an item somewhere else, it leaves the shelf. If the drop fails, the item stays."),
        controller.removeAfterDragOut(), false);
    m_removeRow->setObjectName(QStringLiteral("shelfRemoveAfterDragOut"));
    connect(m_removeRow, &design::DSSettingsToggleRow::toggled, this, [shelf](bool on) { shelf->setRemoveAfterDragOut(on); });
    group->addRow(m_removeRow);

    m_screenshotsRow = new design::DSSettingsToggleRow(QStringLiteral("Add new screenshots to the shelf"),
                                                       screenshotCaption(picturesDir, names), controller.hangsScreenshots(),
                                                       false);
    m_screenshotsRow->setObjectName(QStringLiteral("shelfScreenshots"));
    connect(m_screenshotsRow, &design::DSSettingsToggleRow::toggled, this,
            [shelf](bool on) { shelf->setHangsScreenshots(on); });
    group->addRow(m_screenshotsRow);

    m_copiedRow = new design::DSSettingsToggleRow(
        QStringLiteral("Put copied images on the Shelf"),
        QStringLiteral("Off by default. When on, copied images are also added to the Shelf as PNGs; clipboard history "
                       "keeps them as before. Images copied with text or a file, marked private by an app (such as a "
                       "password manager), or copied in Ondrel are skipped. The same image as the last one added is "
                       "skipped. Nothing is added while the Shelf module is off."),
        controller.putCopiedImages(), false);
    m_copiedRow->setObjectName(QStringLiteral("shelfCopiedImages"));
    connect(m_copiedRow, &design::DSSettingsToggleRow::toggled, this, [shelf](bool on) { shelf->setPutCopiedImages(on); });
    group->addRow(m_copiedRow);
}

} // namespace ferrick::shelf
