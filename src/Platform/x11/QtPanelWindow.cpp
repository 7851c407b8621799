#include "Platform/x11/QtPanelWindow.h"

#include "Platform/ScreenService.h"
#include "Platform/x11/OwnWindowActivation.h"
#include "Platform/x11/QtWindowAppearance.h"
#include "Platform/x11/X11WindowHints.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QDragEnterEvent>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QPointingDevice>
#include <QPropertyAnimation>
#include <QTimer>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace ferrick::platform {

namespace {

// One scroll-wheel notch (120 eighths of a degree) counts as 10 points.
constexpr double pointsPerAngleUnit = 10.0 / 120.0;

} // namespace

QList<DragItem> dragItemsOf(const QMimeData *mime)
{
    QList<DragItem> items;
    if (!mime)
        return items;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            items.append({{QStringLiteral("text/uri-list"), url.toEncoded()}});
    if (!items.isEmpty())
        return items;
    DragItem all;
    for (const QString &format : mime->formats())
        all.insert(format, mime->data(format));
    if (!all.isEmpty())
        items.append(all);
    return items;
}

/// Assistive technologies meet each panel as a window named after its title,
/// as they do other programs' windows, not as an unnamed filler.
QAccessibleInterface *panelWindowInterface(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || !widget->isWindow() || !widget->property("ferrickPanelWindow").toBool()
        || className != QLatin1String(widget->metaObject()->className()))
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

class QtPanelWindow::Widget final : public QWidget
{
public:
    explicit Widget(QtPanelWindow &owner)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                               | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
        , m_owner(owner)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_X11DoNotAcceptFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::StrongFocus);
        static const bool factoryInstalled = [] {
            QAccessible::installFactory(panelWindowInterface);
            return true;
        }();
        (void)factoryInstalled;
        setProperty("ferrickPanelWindow", true);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        winId(); // the native window exists from the start, so it can be filtered
        windowHandle()->installEventFilter(this);
        // Growing the panel uncovers window area before the next frame is
        // drawn into it; the server shows it clear there, not white.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            x11::X11WindowHints::clearUndrawnArea(winId());
    }

    QWidget *content = nullptr;
    const QtPanelWindow &owner() const { return m_owner; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != windowHandle())
            return false;
        if (event->type() == QEvent::Expose && m_owner.m_awaitingFirstFrame && windowHandle()->isExposed())
            // The window paints and flushes its first frame while handling this
            // exposure; it may be seen from the next turn of the event loop on.
            QTimer::singleShot(0, this, [this] { m_owner.revealFirstFrame(); });
        if (event->type() == QEvent::Wheel && m_owner.onScroll) {
            const auto *wheel = static_cast<QWheelEvent *>(event);
            ScrollSample sample;
            sample.deltaY = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y()
                                                          : wheel->angleDelta().y() * pointsPerAngleUnit;
            sample.isMomentumPhase = wheel->phase() == Qt::ScrollMomentum;
            const QPointingDevice *device = wheel->pointingDevice();
            sample.isDirectionInvertedFromDevice = isInvertedFromDevice(
                m_owner.m_naturalScrolling.get(),
                device && device->systemId() > 0 ? std::optional<qint64>(device->systemId()) : std::nullopt,
                wheel->inverted());
            m_owner.onScroll(sample);
        } else if (event->type() == QEvent::MouseButtonPress && m_owner.onMouseDown) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            m_owner.onMouseDown({mouse->position().x(), mouse->position().y()});
        }
        reportMouse(event);
        return false; // the event always goes on to the content
    }

    void reportMouse(QEvent *event)
    {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
            if (m_owner.onHoverChanged)
                m_owner.onHoverChanged(event->type() == QEvent::Enter);
            return;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            break;
        default:
            return;
        }
        if (!m_owner.onMouseEvent)
            return;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
            m_owner.onMouseEvent(PanelMouseEventKind::LeftDown);
        else if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton)
            m_owner.onMouseEvent(PanelMouseEventKind::RightDown);
        else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
            m_owner.onMouseEvent(PanelMouseEventKind::LeftUp);
        else if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton))
            m_owner.onMouseEvent(PanelMouseEventKind::LeftDragged);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const int code = event->key() == Qt::Key_Escape ? PanelWindow::escapeKeyCode : -1;
        if (m_owner.handleKeyDown(code))
            event->accept();
        else
            QWidget::keyPressEvent(event);
    }

    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::ActivationChange && !isActiveWindow() && m_wasActive && m_owner.onResignKey)
            m_owner.onResignKey();
        if (event->type() == QEvent::ActivationChange)
            m_wasActive = isActiveWindow();
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        const QStringList formats = event->mimeData() ? event->mimeData()->formats() : QStringList();
        if (!m_owner.onDragEntered || !m_owner.onDragEntered(formats)) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dragLeaveEvent(QDragLeaveEvent *) override
    {
        // Leaving is not the end of the drag: it may come back and drop. How a
        // drag ends outside the panel is never told to it (see onDragEnded).
        if (m_owner.onDragExited)
            m_owner.onDragExited();
    }
    void dropEvent(QDropEvent *event) override
    {
        const bool taken = m_owner.onDrop && m_owner.onDrop(dragItemsOf(event->mimeData()));
        event->setDropAction(Qt::CopyAction);
        event->setAccepted(taken);
        if (m_owner.onDragEnded)
            m_owner.onDragEnded();
    }

private:
    QtPanelWindow &m_owner;
    bool m_wasActive = false;
};

QtPanelWindow::QtPanelWindow(std::function<core::Rect()> primaryQtGeometry)
    : m_widget(std::make_unique<Widget>(*this))
    , m_primaryQtGeometry(std::move(primaryQtGeometry))
{
}

QtPanelWindow::~QtPanelWindow()
{
    // The widget's handlers call back into this object: stop them first.
    onScroll = nullptr;
    onMouseDown = nullptr;
    onMouseEvent = nullptr;
    onHoverChanged = nullptr;
    onResignKey = nullptr;
    onDragEntered = nullptr;
    onDragExited = onDragEnded = nullptr;
    onDrop = nullptr;
    m_widget->hide();
    m_widget.reset();
}

void QtPanelWindow::setDarkAppearance(bool dark)
{
    QtWindowAppearance::apply(*m_widget, dark);
}

QWidget *QtPanelWindow::widget() const
{
    return m_widget.get();
}

double QtPanelWindow::springProgress(double t)
{
    // x(s) = 1 − (1 + ωs)·e^(−ωs) with ω = 2π / response, scaled so that the
    // end of the animation lands exactly on the target.
    constexpr double responseSeconds = 0.3;
    const double omega = 2 * M_PI / responseSeconds;
    const auto at = [omega](double seconds) { return 1 - (1 + omega * seconds) * std::exp(-omega * seconds); };
    const double total = frameAnimationMs / 1000.0;
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    return at(t * total) / at(total);
}

void QtPanelWindow::setFrame(const core::Rect &frame, bool animate)
{
    m_frame = frame;
    const core::Rect qt = ScreenCoordinates::toQt(frame, m_primaryQtGeometry());
    const QRect geometry(qRound(qt.minX()), qRound(qt.minY()), qRound(qt.width()), qRound(qt.height()));
    if (m_frameAnimation)
        m_frameAnimation->stop();
    if (!animate || !m_widget->isVisible() || m_widget->geometry() == geometry) {
        m_widget->setFixedSize(geometry.size());
        m_widget->setGeometry(geometry);
        return;
    }
    if (!m_frameAnimation) {
        m_frameAnimation = new QPropertyAnimation(m_widget.get(), "geometry", m_widget.get());
        m_frameAnimation->setDuration(frameAnimationMs);
        QEasingCurve spring;
        spring.setCustomType(&QtPanelWindow::springProgress);
        m_frameAnimation->setEasingCurve(spring);
        // The fixed size returns once the panel has arrived.
        QObject::connect(m_frameAnimation, &QPropertyAnimation::finished, m_widget.get(), [this] {
            m_widget->setFixedSize(m_frameAnimation->endValue().toRect().size());
        });
    }
    // Free the size while it moves; start from where the panel is now, so an
    // interrupted change continues smoothly.
    m_widget->setMinimumSize(0, 0);
    m_widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_frameAnimation->setStartValue(m_widget->geometry());
    m_frameAnimation->setEndValue(geometry);
    m_frameAnimation->start();
}

void QtPanelWindow::platformOrderFront()
{
    // The hub belongs to every desktop and to no task bar; the window manager
    // forgets that whenever the panel was hidden, so say it before each show.
    if (!m_widget->isVisible() && QGuiApplication::platformName() == QLatin1String("xcb")) {
        x11::X11WindowHints::joinAllDesktops(m_widget->winId());
        // A compositor draws a window from the moment it is mapped, before its
        // first frame is painted: what it shows there (white, or an older,
        // smaller frame) flashes for a moment. The window stays fully
        // transparent until its first frame has reached the server (the
        // opacity goes through Qt's own connection, behind the frame).
        m_awaitingFirstFrame = true;
        m_widget->setWindowOpacity(0);
        // Should no exposure come (a window manager that never maps it), the
        // panel shows all the same.
        QTimer::singleShot(firstFrameWaitMs, m_widget.get(), [this] { revealFirstFrame(); });
    }
    m_widget->show();
    m_widget->raise();
    if (keptAbove() != 0)
        platformKeepAbove(keptAbove());
}

void QtPanelWindow::platformOrderOut()
{
    m_widget->hide();
}

void QtPanelWindow::platformKeepAbove(quint64 window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const unsigned long panel = m_widget->winId();
    if (window == 0) {
        if (m_ownTransientFor)
            x11::X11WindowHints::setTransientFor(panel, *m_ownTransientFor);
        m_ownTransientFor.reset();
        return;
    }
    if (!m_widget->isVisible())
        return; // the next show applies it
    // Qt rewrites WM_TRANSIENT_FOR on every show on its own connection: let
    // that reach the server before the property is read and replaced here.
    QGuiApplication::sync();
    const unsigned long current = x11::X11WindowHints::transientFor(panel);
    if (current == window)
        return;
    m_ownTransientFor = current;
    x11::X11WindowHints::setTransientFor(panel, window);
    m_widget->raise();
}

bool QtPanelWindow::isVisible() const
{
    return m_widget->isVisible();
}

bool QtPanelWindow::isKeyWindow() const
{
    return m_widget->isActiveWindow();
}

const void *QtPanelWindow::windowId() const
{
    return m_widget->windowHandle();
}

void QtPanelWindow::setLevel(int level)
{
    m_level = level;
    // Levels above the normal one (0) keep the panel above ordinary windows.
    setWindowFlag(Qt::WindowStaysOnTopHint, level > 0);
}

void QtPanelWindow::setIgnoresMouseEvents(bool ignores)
{
    setWindowFlag(Qt::WindowTransparentForInput, ignores);
}

void QtPanelWindow::setWindowFlag(Qt::WindowType flag, bool on)
{
    QWindow *window = m_widget->windowHandle();
    if (window->flags().testFlag(flag) == on)
        return;
    window->setFlag(flag, on);
    applyInputArea();
}

void QtPanelWindow::setInputArea(std::optional<QRect> area)
{
    m_inputArea = area;
    applyInputArea();
}

void QtPanelWindow::applyInputArea()
{
    // Qt's X11 backend sets the input shape to the window's size of the
    // moment whenever the window's flags change. A panel that grows later
    // (the hub opening out of the edge tab) would take the pointer only in
    // its old size, and a click anywhere else in it would reach the desktop
    // below: the window manager then moves the focus there and the hub
    // closes. So the panel's own input area goes back after every change.
    if (QGuiApplication::platformName() != QLatin1String("xcb")
        || m_widget->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput))
        return;
    // Qt's requests travel on its own connection: they reach the server first.
    OwnWindowActivation::awaitToolkitRequests();
    const QRect rect = m_inputArea.value_or(QRect());
    x11::X11WindowHints::setInputArea(m_widget->winId(), rect.x(), rect.y(), rect.width(), rect.height());
}

void QtPanelWindow::setTitle(const QString &title)
{
    m_widget->setWindowTitle(title);
}

void QtPanelWindow::setContentWidget(QWidget *content)
{
    if (m_widget->content == content)
        return;
    delete m_widget->content;
    m_widget->content = content;
    if (content) {
        content->setParent(m_widget.get());
        m_widget->layout()->addWidget(content);
        content->show();
    }
}

QWidget *QtPanelWindow::contentWidget() const
{
    return m_widget->content;
}

void QtPanelWindow::setAcceptsDrops(bool accepts)
{
    m_widget->setAcceptDrops(accepts);
}

bool QtPanelWindow::platformMakeKey()
{
    m_widget->setAttribute(Qt::WA_X11DoNotAcceptFocus, false);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, false);
    applyInputArea(); // also after the attribute's own flag change
    OwnWindowActivation::activate(*m_widget);
    return true;
}

void QtPanelWindow::platformSetAlpha(double alpha)
{
    m_alpha = alpha;
    if (!m_awaitingFirstFrame)
        m_widget->setWindowOpacity(alpha);
}

bool QtPanelWindow::isArriving() const
{
    if (!m_widget->isVisible())
        return false;
    return m_awaitingFirstFrame || (m_frameAnimation && m_frameAnimation->state() == QAbstractAnimation::Running);
}

bool QtPanelWindow::anyArriving()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget *window) {
        const auto *panel = dynamic_cast<const Widget *>(window);
        return panel && panel->owner().isArriving();
    });
}

void QtPanelWindow::revealFirstFrame()
{
    if (!std::exchange(m_awaitingFirstFrame, false))
        return;
    m_widget->setWindowOpacity(m_alpha);
}

void QtPanelWindow::platformResignKey()
{
    m_widget->setAttribute(Qt::WA_X11DoNotAcceptFocus, true);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
    applyInputArea(); // also after the attribute's own flag change
    if (QWidget *focus = m_widget->focusWidget())
        focus->clearFocus();
}

std::unique_ptr<PanelWindow> QtPanelWindowFactory::create(const core::Rect &contentRect)
{
    auto panel = std::make_unique<QtPanelWindow>(m_primaryQtGeometry);
    panel->setNaturalScrolling(m_naturalScrolling);
    panel->setFrame(contentRect, false);
    return panel;
}

} // namespace ferrick::platform
