#include "FerrickDesign/DSTextRoom.h"

#include "FerrickDesign/DSBadge.h"
#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSSectionLabel.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDesign/StyleTable.h"

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QImage>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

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

/// A paint engine that draws nothing and keeps every text item painted on
/// it with its font.
class TextRecorder final : public QPaintEngine
{
public:
    TextRecorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override
    {
        texts.push_back(DSTextRoom::PaintedText{item.text(), item.font()});
    }
    Type type() const override { return QPaintEngine::User; }

    std::vector<DSTextRoom::PaintedText> texts;
};

/// A paint device of a widget's size whose painting is recorded by TextRecorder.
class TextRecordingDevice final : public QPaintDevice
{
public:
    explicit TextRecordingDevice(QSize size)
        : m_size(size)
    {
    }
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const std::vector<DSTextRoom::PaintedText> &texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    mutable TextRecorder m_engine;
};

/// The faces `style` draws only in upper case: each shipped face (family
/// and weight) that the style's roles use, when every role using it is an
/// upper-case one. The system faces also serve texts outside the style's
/// roles and are not counted.
std::vector<std::pair<QString, int>> capitalFaces(StyleKey style)
{
    std::map<std::pair<QString, int>, bool> faces;
    const StyleTokens tokens = StyleTable::tokens(style);
    for (const StyleFontSpec &spec : tokens.type) {
        if (spec.family == DSFontFamily::System || spec.family == DSFontFamily::SystemMono)
            continue;
        const QFont font = DSFontFactory::font(spec.family, 13, spec.weight);
        // A missing face falls back to the system font, which is not counted either.
        if (font.family() == DSFontFactory::systemFont({}).family())
            continue;
        const auto [at, added] = faces.try_emplace({font.family(), font.weight()}, spec.uppercase);
        if (!added)
            at->second = at->second && spec.uppercase;
    }
    std::vector<std::pair<QString, int>> capitals;
    for (const auto &[face, upper] : faces) {
        if (upper)
            capitals.push_back(face);
    }
    return capitals;
}

/// The text as an upper-case style shows it.
QString inCapitals(const QString &text)
{
    return DSKit::displayText(text, DSStyledFont{QFont(), true});
}

} // namespace

std::vector<DSTextRoom::MiscasedText> DSTextRoom::miscasedTexts(QWidget *root)
{
    std::vector<MiscasedText> found;
    const auto note = [&found](MiscasedText text) {
        if (std::find(found.begin(), found.end(), text) == found.end())
            found.push_back(std::move(text));
    };
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    // Labels with the kit's look whose text went around it.
    for (QWidget *widget : widgets) {
        auto *label = qobject_cast<QLabel *>(widget);
        if (!label || (!label->isVisibleTo(root) && label != root) || label->text().isEmpty())
            continue;
        if (!label->property("dsUppercase").toBool() || label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            continue;
        if (const QString reads = inCapitals(label->text()); reads != label->text())
            note({describe(label), label->text(), reads});
    }
    // Every painted text, in the faces the style keeps for capitals.
    const std::vector<std::pair<QString, int>> capitals = capitalFaces(DesignScope::environment(root).style);
    if (capitals.empty())
        return found;
    for (const PaintedText &painted : paintedTexts(root)) {
        const std::pair<QString, int> face{painted.font.family(), painted.font.weight()};
        if (std::find(capitals.begin(), capitals.end(), face) == capitals.end())
            continue;
        if (const QString reads = inCapitals(painted.text); reads != painted.text)
            note({QStringLiteral("painted in %1 %2").arg(face.first).arg(face.second), painted.text, reads});
    }
    return found;
}

std::vector<DSTextRoom::PaintedText> DSTextRoom::paintedTexts(QWidget *root)
{
    std::vector<PaintedText> texts;
    // A widget under a graphics effect (a shadow, a fade) paints into the
    // effect's own picture, out of the recorder's reach: its effect is off
    // while the tree is recorded.
    QList<QGraphicsEffect *> effects;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (QGraphicsEffect *effect = widget->graphicsEffect(); effect && effect->isEnabled()) {
            effect->setEnabled(false);
            effects.append(effect);
        }
    }
    const auto record = [&texts](QWidget *widget) {
        if (widget->width() <= 0 || widget->height() <= 0)
            return;
        TextRecordingDevice device(widget->size());
        widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
        texts.insert(texts.end(), device.texts().begin(), device.texts().end());
    };
    record(root);
    for (QScrollArea *area : root->findChildren<QScrollArea *>()) {
        if (area->isVisibleTo(root) && area->widget())
            record(area->widget());
    }
    for (QGraphicsEffect *effect : effects)
        effect->setEnabled(true);
    return texts;
}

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
