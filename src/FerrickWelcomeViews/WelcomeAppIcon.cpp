#include "FerrickWelcomeViews/WelcomeAppIcon.h"

#include "FerrickDesign/StatusItemSeal.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace ferrick::welcome {

namespace WelcomeAppIcon {

Resolved live(const QString &bundlePath)
{
    if (bundlePath.isEmpty())
        return resolve(std::nullopt);
    const QString path = QDir(bundlePath).filePath(QStringLiteral("Contents/Resources/AppIcon.icns"));
    if (!QFileInfo(path).isFile())
        return resolve(std::nullopt);
    return resolve(path);
}

Resolved resolve(const std::optional<QString> &iconPath)
{
    Resolved resolved;
    if (iconPath) {
        // The format comes from the contents, not the name: a file that is
        // not an image (or whose format has no reader here) gives the seal.
        QImageReader reader(*iconPath);
        reader.setDecideFormatFromContent(true);
        QImage image = reader.read();
        if (!image.isNull() && image.width() > 0 && image.height() > 0) {
            resolved.image = std::move(image);
            resolved.source = Source::BundleIcon;
        }
    }
    return resolved;
}

QPainterPath sealPath(double side)
{
    // The status item's seal, in its 18 × 18 square: a rounded square from
    // 1.5 to 16.5 with corner radius 2, less the glyph.
    QPainterPath square;
    square.addRoundedRect(QRectF(1.5, 1.5, 15, 15), 2, 2);
    QPainterPath glyph = design::StatusItemSeal::glyphPath();
    QPainterPath seal = glyph.isEmpty() ? square : square.subtracted(glyph);
    QTransform scale;
    scale.scale(side / sealSide, side / sealSide);
    return scale.map(seal);
}

} // namespace WelcomeAppIcon

WelcomeAppIconView::WelcomeAppIconView(WelcomeAppIcon::Resolved icon, QWidget *parent)
    : QWidget(parent)
    , m_icon(std::move(icon))
{
    setFixedSize(side, side);
    design::DSKit::setAccessibilityHidden(this, true);
}

WelcomeAppIconView::~WelcomeAppIconView() = default;

void WelcomeAppIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_icon.source == WelcomeAppIcon::Source::BundleIcon && !m_icon.image.isNull()) {
        painter.drawImage(QRectF(0, 0, side, side), m_icon.image);
        return;
    }
    const QColor ink = design::DesignScope::environment(this).themeColor(design::DSColor::text);
    painter.fillPath(WelcomeAppIcon::sealPath(side), ink);
}

} // namespace ferrick::welcome
