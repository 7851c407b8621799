/*
 * Combines two sources of change, the desktop portal's setting and Qt palette events, into one
 * callback. Both lead to report(), which works out the answer afresh from the portal's current
 * value and the palette instead of taking it from the event. The two constructors differ in whose
 * events are filtered: the application object's or one widget's. m_observesView keeps that choice,
 * since a null m_view alone could also mean that the widget has been destroyed.
 */
#include "FerrickHub/SystemAppearanceObserver.h"

#include "Platform/dbus/PortalSetting.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace ferrick::hub {

SystemAppearanceObserver::SystemAppearanceObserver(std::function<void(bool)> onChange, QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_onChange(std::move(onChange))
    , m_colorScheme(new platform::PortalSetting(std::move(bus), QStringLiteral("org.freedesktop.appearance"),
                                                QStringLiteral("color-scheme"), this))
{
    // Qt 6.4 has no colour-scheme signal of its own; a new application palette
    // (a theme change the platform plugin picked up) is the other sign.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
    m_colorSchemeSubscription = m_colorScheme->observe([this] { report(); });
    // Calls onChange from inside the constructor, before the caller holds the finished observer.
    report();
}

SystemAppearanceObserver::SystemAppearanceObserver(QWidget &view, std::function<void(bool)> onChange, QDBusConnection bus,
                                                   QObject *parent)
    : QObject(parent)
    , m_onChange(std::move(onChange))
    , m_view(&view)
    , m_observesView(true)
    , m_colorScheme(new platform::PortalSetting(std::move(bus), QStringLiteral("org.freedesktop.appearance"),
                                                QStringLiteral("color-scheme"), this))
{
    view.installEventFilter(this);
    m_colorSchemeSubscription = m_colorScheme->observe([this] { report(); });
    report();
}

SystemAppearanceObserver::~SystemAppearanceObserver()
{
    if (m_view)
        m_view->removeEventFilter(this);
}

bool SystemAppearanceObserver::isDark(const QPalette &palette)
{
    // Black (0) behind white text (255) is dark; equal lightness counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool SystemAppearanceObserver::isDark(const QVariant &colorScheme, const QPalette &palette)
{
    // A missing value fails the conversion, and 0 or 3 match neither preference, so all of these
    // fall through to the palette.
    bool isNumber = false;
    const uint value = colorScheme.toUInt(&isNumber);
    if (isNumber && value == uint(ColorScheme::PreferDark))
        return true;
    if (isNumber && value == uint(ColorScheme::PreferLight))
        return false;
    return isDark(palette);
}

bool SystemAppearanceObserver::isDark() const
{
    const QPalette palette = m_view ? m_view->palette() : QGuiApplication::palette();
    return isDark(m_colorScheme->value(), palette);
}

bool SystemAppearanceObserver::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees the events of other objects too, so the receiver has
    // to be checked.
    const bool changed = m_observesView ? (watched == m_view && event->type() == QEvent::PaletteChange)
                                        : (watched == QCoreApplication::instance()
                                           && event->type() == QEvent::ApplicationPaletteChange);
    if (changed)
        report();
    // False lets the event carry on to its receiver.
    return false;
}

void SystemAppearanceObserver::report()
{
    // A view that has gone reports nothing more.
    if (m_observesView && !m_view)
        return;
    if (m_onChange)
        m_onChange(isDark());
}

} // namespace ferrick::hub
