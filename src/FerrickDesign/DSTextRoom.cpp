#include "FerrickDesign/DSTextRoom.h"

#include "FerrickDesign/DSBadge.h"
#include "FerrickDesign/DSSectionLabel.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ferrick::design {

namespace {

/// The texts noted while cutTexts paints; null outside it.
std::vector<DSTextRoom::CutText> *painting = nullptr;

/// The widget's class, with its nearest ancestor of a class of its own, and its name.
QString describe(const QWidget *widget)
{
    QString name = widget->accessibleName();
    if (name.isEmpty())
        name = widget->objectName();
    QString kind = QString::fromLatin1(widget->metaObject()->className());
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (up->metaObject() != &QWidget::staticMetaObject) {
            kind = QString::fromLatin1(up->metaObject()->className()) + QStringLiteral(" > ") + kind;
            break;
        }
    }
    return kind + QStringLiteral(" \"") + name + QLatin1Char('"');
}

QString shownText(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    return widget->accessibleName();
}

/// What of `widget`'s text has no room: narrower than its one line, or lower
/// than its lines wrapped at its width.
std::optional<DSTextRoom::CutText> measured(const QWidget *widget)
{
    if (widget->hasHeightForWidth()) {
        const int needs = widget->heightForWidth(widget->width());
        if (widget->height() < needs)
            return DSTextRoom::CutText{describe(widget) + QStringLiteral(" %1 wide").arg(widget->width()),
                                       shownText(widget), widget->height(), needs};
        return std::nullopt;
    }
    const bool drawsText = qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLabel *>(widget)
                           || qobject_cast<const DSBadge *>(widget) || qobject_cast<const DSSectionLabel *>(widget);
    if (!drawsText || widget->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
        return std::nullopt;
    const int needs = widget->sizeHint().width();
    if (widget->width() < needs)
        return DSTextRoom::CutText{describe(widget), shownText(widget), widget->width(), needs};
    return std::nullopt;
}

/// Paints `widget` and its children into an image of its whole size.
void paintWhole(QWidget *widget)
{
    if (widget->width() <= 0 || widget->height() <= 0)
        return;
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}

} // namespace

std::vector<DSTextRoom::CutText> DSTextRoom::cutTexts(QWidget *root)
{
    std::vector<CutText> cuts;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (const QWidget *widget : widgets) {
        if (!widget->isVisibleTo(root) && widget != root)
            continue;
        if (std::optional<CutText> cut = measured(widget))
            cuts.push_back(std::move(*cut));
    }
    // Painted texts: the tree as it shows, then each scrolled content whole,
    // so rows scrolled out of view are painted too.
    std::vector<CutText> elided;
    painting = &elided;
    paintWhole(root);
    for (QScrollArea *area : root->findChildren<QScrollArea *>()) {
        if (area->isVisibleTo(root) && area->widget())
            paintWhole(area->widget());
    }
    painting = nullptr;
    // A widget measured short is also painted cut: it is told once.
    for (CutText &cut : elided) {
        const auto same = [&cut](const CutText &c) { return c.widget == cut.widget && c.text == cut.text; };
        if (std::find_if(cuts.begin(), cuts.end(), same) == cuts.end())
            cuts.push_back(std::move(cut));
    }
    return cuts;
}

void DSTextRoom::noteElided(const QPaintDevice *device, const QString &text, double room, double needs)
{
    if (!painting)
        return;
    const auto *widget = dynamic_cast<const QWidget *>(device);
    painting->push_back(CutText{widget ? describe(widget) : QStringLiteral("(off-screen image)"), text,
                                int(std::floor(room)), int(std::ceil(needs))});
}

} // namespace ferrick::design
