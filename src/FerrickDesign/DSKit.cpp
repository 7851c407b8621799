#include "FerrickDesign/DSKit.h"

#include "FerrickDesign/DesignScope.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace ferrick::design {

namespace {

class DSAccessibleWidget final : public QAccessibleWidget
{
public:
    DSAccessibleWidget(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->property("dsAccessibleValue").toString();
        if (t == QAccessible::Name && !widget()->accessibleName().isEmpty())
            return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (widget()->property("dsAccessibleHidden").toBool())
            s.invisible = true;
        const QVariant checked = widget()->property("dsAccessibleChecked");
        if (checked.isValid()) {
            s.checkable = true;
            s.checked = checked.toBool();
        }
        return s;
    }
};

QAccessibleInterface *kitFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property("dsAccessibleRole");
    if (!role.isValid())
        return nullptr;
    return new DSAccessibleWidget(widget, QAccessible::Role(role.toInt()));
}

} // namespace

DSStyledFont DSKit::font(const DSFontSpec &spec, const DesignEnvironment &environment, double trackingPoints)
{
    DSStyledFont styled = DSFontFactory::styled(spec, environment.style);
    if (trackingPoints != 0)
        styled.font.setLetterSpacing(QFont::AbsoluteSpacing, trackingPoints);
    return styled;
}

QString DSKit::displayText(const QString &text, const DSStyledFont &font)
{
    return font.uppercase ? text.toUpper() : text;
}

QSizeF DSKit::textSize(const DSStyledFont &font, const QString &text)
{
    const QFontMetricsF metrics(font.font);
    return {std::ceil(metrics.horizontalAdvance(displayText(text, font))), std::ceil(metrics.height())};
}

void DSKit::drawText(QPainter &painter, const QRectF &rect, const DSStyledFont &font, const QString &text,
                     const QColor &color, Qt::Alignment alignment)
{
    painter.save();
    painter.setFont(font.font);
    painter.setPen(color);
    const QFontMetricsF metrics(font.font);
    const QString shown = metrics.elidedText(displayText(text, font), Qt::ElideRight, rect.width() + 0.5);
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
    painter.restore();
}

bool DSKit::isEnvironmentChange(const QEvent *event)
{
    return event->type() == DesignScope::changeEventType();
}

QVariantAnimation *DSKit::progressAnimation(QObject *owner, int durationMs, QEasingCurve::Type easing,
                                            std::function<void()> tick)
{
    auto *animation = new QVariantAnimation(owner);
    animation->setDuration(durationMs);
    animation->setEasingCurve(easing);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Holds the value when stopped; the owner reads it with progress().
    animation->setProperty("dsProgress", 0.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [animation, tick = std::move(tick)](const QVariant &value) {
                         animation->setProperty("dsProgress", value.toDouble());
                         tick();
                     });
    return animation;
}

void DSKit::animateTo(QVariantAnimation *animation, double target)
{
    const double from = progress(animation);
    animation->stop();
    if (from == target)
        return;
    animation->setStartValue(from);
    animation->setEndValue(target);
    animation->start();
}

void DSKit::jumpTo(QVariantAnimation *animation, double value)
{
    animation->stop();
    animation->setProperty("dsProgress", value);
}

double DSKit::progress(const QVariantAnimation *animation)
{
    return animation->property("dsProgress").toDouble();
}

QColor DSKit::blend(const QColor &a, const QColor &b, double t)
{
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    auto mix = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

void DSKit::installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    (void)installed;
}

void DSKit::setAccessibleValue(QWidget *widget, QAccessible::Role role, const QString &value)
{
    installAccessibility();
    const bool firstTime = !widget->property("dsAccessibleRole").isValid();
    widget->setProperty("dsAccessibleRole", int(role));
    if (firstTime) {
        // An interface made before the role was set (setting a name makes one)
        // is the platform's generic one: drop it so the next query builds ours.
        QAccessibleInterface *existing = QAccessible::queryAccessibleInterface(widget);
        if (existing && !dynamic_cast<DSAccessibleWidget *>(existing))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    }
    if (widget->property("dsAccessibleValue").toString() == value)
        return;
    widget->setProperty("dsAccessibleValue", value);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(widget, value);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace ferrick::design

namespace ferrick::design {

void DSKit::paintFocusRing(QPainter &painter, const QPainterPath &path, const DesignEnvironment &environment)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipPath(path, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    painter.setBrush(Qt::NoBrush);
    // Twice the width, clipped to the outline: only the inner half shows.
    painter.setPen(QPen(environment.paint(DSControlPaint::Focus), 4));
    painter.drawPath(path);
    painter.restore();
}

bool DSKit::showsFocusRing(const QWidget *widget)
{
    return widget->hasFocus() && widget->property("dsKeyboardFocus").toBool();
}

} // namespace ferrick::design

#include <QFocusEvent>

namespace ferrick::design {

void DSKit::noteFocusIn(QWidget *widget, const QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    widget->setProperty("dsKeyboardFocus", reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                                               || reason == Qt::ShortcutFocusReason
                                               || reason == Qt::OtherFocusReason);
    widget->update();
}

} // namespace ferrick::design
