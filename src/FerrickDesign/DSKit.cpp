#include "FerrickDesign/DSKit.h"

#include "FerrickDesign/DSContrast.h"
#include "FerrickDesign/DSMonospacedDigits.h"
#include "FerrickDesign/DSTextRoom.h"
#include "FerrickDesign/DesignScope.h"

#include <QAbstractButton>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace ferrick::design {

namespace {

bool isLeftOut(const QObject *object)
{
    return object && object->property("dsAccessibleHidden").toBool();
}

/// The named actions a widget offers, kept as a child object of the widget.
class AccessibleActions final : public QObject
{
public:
    using QObject::QObject;
    QList<std::pair<QString, std::function<void()>>> actions;
};

AccessibleActions *accessibleActions(const QWidget *widget)
{
    for (QObject *child : widget->children()) {
        if (auto *actions = dynamic_cast<AccessibleActions *>(child))
            return actions;
    }
    return nullptr;
}

bool hasLeftOutChild(const QWidget *widget)
{
    for (const QObject *child : widget->children()) {
        if (child->isWidgetType() && isLeftOut(child))
            return true;
    }
    return false;
}

/// An interface whose children are the platform's, minus those left out,
/// which assistive technologies should not meet at all (not even as
/// invisible elements).
template<typename Base>
class LeavesOutChildren : public Base
{
public:
    using Base::Base;

    int childCount() const override { return shownChildren().size(); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> shown = shownChildren();
        return index >= 0 && index < shown.size() ? shown.at(index) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return shownChildren().indexOf(const_cast<QAccessibleInterface *>(child));
    }

private:
    QList<QAccessibleInterface *> shownChildren() const
    {
        QList<QAccessibleInterface *> shown;
        const int count = Base::childCount();
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface *c = Base::child(i);
            if (c && !isLeftOut(c->object()))
                shown.append(c);
        }
        return shown;
    }
};

/// The interface of kit widgets (and of containers holding decorative kit
/// widgets): role, value, checked and selected states, the adjust actions of
/// an adjustable control, and children without the decorative ones.
class DSAccessibleWidget final : public LeavesOutChildren<QAccessibleWidget>
{
public:
    DSAccessibleWidget(QWidget *widget, QAccessible::Role role)
        : LeavesOutChildren<QAccessibleWidget>(widget, role)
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
        // A container that hands its focus to a control (its focus proxy) is
        // not focused itself: only the control is, so a screen reader that
        // looks for the focused object finds the control, not the container.
        if (s.focused && widget()->focusProxy() && QApplication::focusWidget() != widget())
            s.focused = false;
        const QVariant checked = widget()->property("dsAccessibleChecked");
        if (checked.isValid()) {
            s.checkable = true;
            s.checked = checked.toBool();
        }
        const QVariant selected = widget()->property("dsAccessibleSelected");
        if (selected.isValid()) {
            s.selectable = true;
            s.selected = selected.toBool();
        }
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (switchButton())
            names.prepend(toggleAction());
        else if (pressableButton())
            names.prepend(pressAction());
        if (isAdjustable())
            names << increaseAction() << decreaseAction();
        if (const AccessibleActions *own = accessibleActions(widget())) {
            // A press or toggle of its own comes first: the first action is the
            // one a screen reader runs by default, and it must act, not focus.
            QStringList first;
            for (const auto &[name, run] : own->actions)
                (name == pressAction() || name == toggleAction() ? first : names) << name;
            names = first + names;
        }
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (const AccessibleActions *own = accessibleActions(widget())) {
            for (const auto &[name, run] : own->actions) {
                if (name == actionName) {
                    run();
                    return;
                }
            }
        }
        // Turned over or pressed as a click does, so whatever acts on the button hears it.
        if (actionName == toggleAction() || actionName == pressAction()) {
            if (QAbstractButton *button = actionName == toggleAction() ? switchButton() : pressableButton())
                button->click();
            return;
        }
        const int direction = DSKit::adjustDirection(actionName);
        if (isAdjustable() && direction != 0) {
            QMetaObject::invokeMethod(widget(), "nudge", Q_ARG(int, direction));
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        if ((isAdjustable() && DSKit::adjustDirection(actionName) != 0) || actionName == toggleAction()
            || actionName == pressAction())
            return {};
        if (const AccessibleActions *own = accessibleActions(widget())) {
            for (const auto &[name, run] : own->actions) {
                if (name == actionName)
                    return {};
            }
        }
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    bool isAdjustable() const { return widget()->property("dsAccessibleAdjustable").toBool(); }

    /// The widget as an enabled check box button (a switch), else null.
    QAbstractButton *switchButton() const
    {
        auto *button = qobject_cast<QAbstractButton *>(widget());
        return button && button->isCheckable() && button->isEnabled() && role() == QAccessible::CheckBox ? button
                                                                                                          : nullptr;
    }

    /// The widget as an enabled button other than a switch, else null.
    QAbstractButton *pressableButton() const
    {
        auto *button = qobject_cast<QAbstractButton *>(widget());
        return button && button->isEnabled() && role() != QAccessible::CheckBox ? button : nullptr;
    }

};

/// The application as assistive technologies meet it: its windows, less
/// those left out (a tooltip that only repeats what its button says).
class KitApplication final : public LeavesOutChildren<QAccessibleApplication>
{
};

QAccessibleInterface *kitFactory(const QString &className, QObject *object)
{
    if (object && object == QCoreApplication::instance() && qobject_cast<QGuiApplication *>(object)
        && className == QLatin1String(object->metaObject()->className()))
        return new KitApplication;
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property("dsAccessibleRole");
    if (role.isValid())
        return new DSAccessibleWidget(widget, QAccessible::Role(role.toInt()));
    // A selected or checked state needs the kit's interface to reach the bus:
    // a button keeps its role, any other widget is an item of its list.
    if (className == QLatin1String(widget->metaObject()->className())
        && (widget->property("dsAccessibleSelected").isValid() || widget->property("dsAccessibleChecked").isValid()))
        return new DSAccessibleWidget(widget, qobject_cast<QAbstractButton *>(widget) ? QAccessible::Button
                                                                                      : QAccessible::ListItem);
    // Any other container (asked for under its own class name, so the
    // platform's interfaces for its widget classes win) leaves its
    // decorative children out.
    // So does a container that hands its focus to a control inside it.
    if (className == QLatin1String(widget->metaObject()->className())
        && (hasLeftOutChild(widget) || widget->focusProxy()))
        return new DSAccessibleWidget(widget, QAccessible::Client);
    return nullptr;
}

/// Drops the interface made for `widget` when it is the platform's (made
/// before the kit's could apply: before the role was set or a decorative
/// child arrived) or the kit's with another role (made before the role was
/// set, for a container of decorative children), so the next query builds
/// the right one.
void dropStaleInterface(QWidget *widget)
{
    QAccessibleInterface *existing = QAccessible::queryAccessibleInterface(widget);
    if (!existing)
        return;
    const QVariant role = widget->property("dsAccessibleRole");
    const bool isKit = dynamic_cast<DSAccessibleWidget *>(existing) != nullptr;
    if (!isKit || (role.isValid() && existing->role() != QAccessible::Role(role.toInt())))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

/// Keeps a decorative widget out of whichever parent it moves into.
class LeftOutWatcher final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ParentChange) {
            if (QWidget *parent = static_cast<QWidget *>(watched)->parentWidget())
                dropStaleInterface(parent);
        }
        return false;
    }
};

} // namespace

DSStyledFont DSKit::font(const DSFontSpec &spec, const DesignEnvironment &environment, double trackingPoints)
{
    DSStyledFont styled = DSFontFactory::styled(spec, environment.style);
    if (trackingPoints != 0)
        styled.font.setLetterSpacing(QFont::AbsoluteSpacing, trackingPoints);
    return styled;
}

bool DSKit::keepsItsCase(const QString &word)
{
    // A path ("~/Music", "/usr/bin/tool", an address) or a file name
    // ("notes.db", "app.ferrick"): letters on both sides of a dot.
    static const QRegularExpression fileName(QStringLiteral(R"(\w\.\w)"));
    return word.contains(QLatin1Char('/')) || word.startsWith(QLatin1Char('~')) || word.contains(fileName);
}

QString DSKit::displayText(const QString &text, const DSStyledFont &font)
{
    if (!font.uppercase)
        return text;
    // Word by word, the white space kept as it is.
    static const QRegularExpression words(QStringLiteral(R"(\S+)"));
    QString out;
    qsizetype at = 0;
    for (const QRegularExpressionMatch &word : words.globalMatch(text)) {
        out += QStringView(text).mid(at, word.capturedStart() - at);
        const QString piece = word.captured();
        out += keepsItsCase(piece) ? piece : piece.toUpper();
        at = word.capturedEnd();
    }
    out += QStringView(text).mid(at);
    return out;
}

QSizeF DSKit::textSize(const DSStyledFont &font, const QString &text)
{
    const QFontMetricsF metrics(font.font);
    const QString shown = displayText(text, font);
    const double width = font.digits
        ? DSMonospacedDigits::layout(shown, DSMonospacedDigits::advanceOf(metrics)).width
        : metrics.horizontalAdvance(shown);
    return {std::ceil(width), std::ceil(metrics.height())};
}

namespace {

/// Draws one line of `text`, elided at the tail when it does not fit; true when it had to be.
bool drawLine(QPainter &painter, const QRectF &rect, const DSStyledFont &font, const QString &text,
              const QColor &color, Qt::Alignment alignment, double *needs)
{
    painter.save();
    painter.setFont(font.font);
    painter.setPen(color);
    const QFontMetricsF metrics(font.font);
    const QString whole = DSKit::displayText(text, font);
    bool cut = false;
    if (font.digits) {
        const DSMonospacedDigits::Advance advance = DSMonospacedDigits::advanceOf(metrics);
        *needs = DSMonospacedDigits::layout(whole, advance).width;
        cut = DSMonospacedDigits::elided(whole, advance, rect.width() + 0.5) != whole;
        DSMonospacedDigits::draw(painter, rect.adjusted(0, 0, 0.5, 0), alignment, whole);
    } else {
        const QString shown = metrics.elidedText(whole, Qt::ElideRight, rect.width() + 0.5);
        cut = shown != whole;
        *needs = metrics.horizontalAdvance(whole);
        painter.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
    }
    painter.restore();
    return cut;
}

} // namespace

void DSKit::drawText(QPainter &painter, const QRectF &rect, const DSStyledFont &font, const QString &text,
                     const QColor &color, Qt::Alignment alignment)
{
    double needs = 0;
    if (drawLine(painter, rect, font, text, color, alignment, &needs))
        DSTextRoom::noteElided(painter.device(), text, rect.width(), needs);
}

void DSKit::drawContentText(QPainter &painter, const QRectF &rect, const DSStyledFont &font, const QString &text,
                            const QColor &color, Qt::Alignment alignment)
{
    double needs = 0;
    drawLine(painter, rect, font, text, color, alignment, &needs);
}

QRectF DSKit::wrappedTextBounds(const DSStyledFont &font, double width, const QString &text)
{
    const QFontMetricsF metrics(font.font);
    const QString shown = displayText(text, font);
    if (width <= 0)
        return metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), 0, shown);
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, shown);
}

void DSKit::drawWrappedText(QPainter &painter, const QRectF &rect, const DSStyledFont &font, const QString &text,
                            const QColor &color, int flags)
{
    painter.save();
    painter.setFont(font.font);
    painter.setPen(color);
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawText(rect, flags | Qt::TextWordWrap, displayText(text, font));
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
    if (firstTime)
        dropStaleInterface(widget);
    if (widget->property("dsAccessibleValue").toString() == value)
        return;
    widget->setProperty("dsAccessibleValue", value);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(widget, value);
        QAccessible::updateAccessibility(&event);
    }
}

namespace {

/// Stores a state property and tells assistive technologies when it changed;
/// the first time, an interface made without the kit's states is dropped.
void setAccessibleState(QWidget *widget, const char *property, bool on, QAccessible::State changed)
{
    DSKit::installAccessibility();
    const QVariant before = widget->property(property);
    widget->setProperty(property, on);
    if (!before.isValid()) {
        dropStaleInterface(widget);
        return;
    }
    if (before.toBool() != on && QAccessible::isActive()) {
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace

void DSKit::setAccessibleSelected(QWidget *widget, bool selected)
{
    QAccessible::State changed;
    changed.selected = true;
    setAccessibleState(widget, "dsAccessibleSelected", selected, changed);
}

void DSKit::setAccessibleChecked(QWidget *widget, bool checked)
{
    QAccessible::State changed;
    changed.checked = true;
    setAccessibleState(widget, "dsAccessibleChecked", checked, changed);
}

namespace {

/// Leaves each child widget that arrives out of the tree.
class ChildrenLeftOut final : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType())
                DSKit::setAccessibilityHidden(static_cast<QWidget *>(child), true);
        }
        return false;
    }
};

} // namespace

void DSKit::combineAccessibleChildren(QWidget *widget, QAccessible::Role role)
{
    setAccessibleValue(widget, role, widget->property("dsAccessibleValue").toString());
    if (widget->property("dsChildrenLeftOut").toBool())
        return;
    widget->setProperty("dsChildrenLeftOut", true);
    for (QObject *child : widget->children()) {
        if (child->isWidgetType())
            setAccessibilityHidden(static_cast<QWidget *>(child), true);
    }
    widget->installEventFilter(new ChildrenLeftOut(widget));
}

void DSKit::setAccessibilityHidden(QWidget *widget, bool hidden)
{
    installAccessibility();
    if (widget->property("dsAccessibleHidden").toBool() == hidden)
        return;
    widget->setProperty("dsAccessibleHidden", hidden);
    if (hidden && !widget->property("dsLeftOutWatched").toBool()) {
        widget->setProperty("dsLeftOutWatched", true);
        widget->installEventFilter(new LeftOutWatcher(widget));
    }
    if (QWidget *parent = widget->parentWidget()) {
        dropStaleInterface(parent);
    } else if (QAccessibleInterface *application = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
               application && !dynamic_cast<KitApplication *>(application)) {
        // A window: the application made before the kit's could apply lists every window.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(application));
    }
}

void DSKit::addAccessibleAction(QWidget *widget, const QString &name, std::function<void()> run)
{
    AccessibleActions *actions = accessibleActions(widget);
    if (!actions)
        actions = new AccessibleActions(widget);
    actions->actions.append({name, std::move(run)});
    if (!widget->property("dsAccessibleRole").isValid())
        setAccessibleValue(widget, QAccessible::Grouping, QString());
}

int DSKit::adjustDirection(const QString &actionName)
{
    if (actionName == QAccessibleActionInterface::increaseAction())
        return 1;
    if (actionName == QAccessibleActionInterface::decreaseAction())
        return -1;
    return 0;
}

} // namespace ferrick::design

namespace ferrick::design {

QColor DSKit::focusRingColour(const DesignEnvironment &environment, const QColor &under)
{
    // What the ring lies on, opaque: a see-through face shows the plate.
    const QColor plate = environment.themeColor(ThemeToken::Plate);
    const QColor face = under.isValid() ? blend(plate, QColor(under.red(), under.green(), under.blue()), under.alphaF())
                                        : plate;
    const auto hex = [](const QColor &c) { return std::uint32_t(c.rgb() & 0xFFFFFF); };
    const QColor focus = environment.paint(DSControlPaint::Focus);
    constexpr double visible = 3.0;
    if (DSContrast::ratio(hex(focus), hex(face)) >= visible)
        return focus;
    const QColor text = environment.themeColor(ThemeToken::Text);
    return DSContrast::ratio(hex(text), hex(face)) >= DSContrast::ratio(hex(plate), hex(face)) ? text : plate;
}

void DSKit::paintFocusRing(QPainter &painter, const QPainterPath &path, const DesignEnvironment &environment,
                           const QColor &under)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipPath(path, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    painter.setBrush(Qt::NoBrush);
    // Twice the width, clipped to the outline: only the inner half shows.
    painter.setPen(QPen(focusRingColour(environment, under), 4));
    painter.drawPath(path);
    painter.restore();
}

void DSKit::paintFocusRing(QPainter &painter, const QPainterPath &path, const DesignEnvironment &environment)
{
    paintFocusRing(painter, path, environment, environment.themeColor(ThemeToken::Plate));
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
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
        widget->setProperty("dsKeyboardFocus", reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                                                   || reason == Qt::ShortcutFocusReason
                                                   || reason == Qt::OtherFocusReason);
    widget->update();
}

} // namespace ferrick::design
