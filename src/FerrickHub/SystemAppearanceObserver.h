#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include <functional>

class QPalette;
class QVariant;
class QWidget;

namespace ferrick::platform {
class PortalSetting;
}

namespace ferrick::hub {

/// Reports whether the system appearance is dark: once at creation and again
/// on every change. The desktop portal's colour-scheme preference
/// (org.freedesktop.appearance color-scheme) decides when it states one;
/// otherwise, and until the portal answers, the palette does (of the observed
/// widget, or of the application). A change may be reported with the same
/// value twice. Destroying the observer ends the observation. Main thread only.
class SystemAppearanceObserver final : public QObject
{
    Q_OBJECT

public:
    /// The portal's values of color-scheme.
    enum class ColorScheme : uint { NoPreference = 0, PreferDark = 1, PreferLight = 2 };

    /// Observes the application's palette and the portal on `bus`.
    explicit SystemAppearanceObserver(std::function<void(bool)> onChange,
                                      QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    /// Observes `view`'s palette and the portal on `bus`.
    SystemAppearanceObserver(QWidget &view, std::function<void(bool)> onChange,
                             QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~SystemAppearanceObserver() override;

    /// The appearance now.
    bool isDark() const;

    /// A palette is dark when its window background is darker than its text.
    static bool isDark(const QPalette &palette);
    /// The portal's preference when it states one (an unknown or missing value
    /// states none), the palette otherwise.
    static bool isDark(const QVariant &colorScheme, const QPalette &palette);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report();

    std::function<void(bool)> m_onChange;
    QPointer<QWidget> m_view;
    bool m_observesView = false;
    platform::PortalSetting *m_colorScheme = nullptr;
    core::Subscription m_colorSchemeSubscription;
};

} // namespace ferrick::hub
