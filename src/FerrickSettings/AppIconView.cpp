/*
 * Looks the icon up once, in the constructor, through the same static function that menus can
 * call, and keeps the result; painting then draws that pixmap or, when it is null, the fallback
 * symbol.
 */
#include "FerrickSettings/AppIconView.h"

#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DesignScope.h"

#include <QFileInfo>
#include <QIcon>
#include <QPainter>

namespace ferrick::settings {

QPixmap AppIconView::pixmap(const std::optional<QString> &icon)
{
    if (!icon || icon->isEmpty())
        return {};
    // Only an absolute path is loaded as a file; a relative path is looked up as a theme name like
    // any other text.
    const QIcon qicon = QFileInfo(*icon).isAbsolute() ? QIcon(*icon) : QIcon::fromTheme(*icon);
    return qicon.isNull() ? QPixmap() : qicon.pixmap(side, side);
}

AppIconView::AppIconView(const std::optional<QString> &icon, QWidget *parent)
    : QWidget(parent)
    , m_pixmap(pixmap(icon))
{
    setFixedSize(side, side);
    // Mouse events pass to the widget beneath, so the icon does not block its row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

AppIconView::~AppIconView() = default;

void AppIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_pixmap.isNull()) {
        painter.drawPixmap(QRect(0, 0, side, side), m_pixmap);
        return;
    }
    // Read at each paint, so the symbol takes the ink in force at that moment.
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    design::DSSymbolCatalogue::paint(painter, QRectF(0, 0, side, side), QStringLiteral("app.dashed"),
                                     design::DSInk::color(design::DSInkRole::Secondary, env));
}

} // namespace ferrick::settings
