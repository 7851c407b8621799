/*
 * Logs a panel's loss of key status twice: at once, with the focus widget, the click and the call
 * stack, and again from a task posted to the main queue, which may then call the handler. An
 * application-wide event filter notes left presses in one static record, and the first log reads
 * it before a queued reset clears it. The posted task reaches the delegate only through a weakly
 * held cell that the destructor nulls, so it may run after the delegate has gone. attach() and
 * detach() set and clear the panel's callback, which holds a raw pointer to the delegate.
 */
#include "FerrickHub/PanelResignKeyDelegate.h"

#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/PanelWindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <QStringList>

#include <cstdlib>
#include <execinfo.h>

namespace ferrick::hub {

namespace {
const platform::Logger &focusLog()
{
    static const platform::Logger log(QStringLiteral("app.ferrick.hub"), QStringLiteral("focus"));
    return log;
}

// The last left mouse-down; it counts as current until the event loop turns.
struct TrackedClick {
    // The press itself may close its window; the pointer then reads null and clickText() prints
    // "none" as the title.
    QPointer<const QWidget> window;
    QPoint location;
    bool isSet = false;
};
TrackedClick &trackedClick()
{
    // One record serves every tracker in the process.
    static TrackedClick click;
    return click;
}

// Drops the fraction towards zero: 12.9 gives "12" and -0.5 gives "0".
QString wholeNumber(double value)
{
    return QString::number(static_cast<long long>(value));
}

QString describeWindow(const QWidget *w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" «") + w->windowTitle()
        + QStringLiteral("»");
}
} // namespace

// Notes each left mouse-down, while the event loop handles it, so that a loss
// of key status caused by it can say where the click went.
class PanelResignKeyDelegate::ClickTracker final : public QObject
{
public:
    ClickTracker()
    {
        // With no application object there is nothing to filter, and this tracker records no
        // clicks.
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    // The queued reset dies with this object; do it now instead.
    ~ClickTracker() override { trackedClick() = TrackedClick{}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter on the application sees the events of all its objects, not just widgets; this
        // test is what makes the cast to QWidget below valid.
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const auto *widget = static_cast<QWidget *>(watched);
        const QWidget *window = widget->window();
        TrackedClick &click = trackedClick();
        click.window = window;
        // The event's position is relative to the widget pressed. Mapping it to the window gives
        // the coordinates that childAt() expects in clickText().
        click.location = widget->mapTo(window, mouse->position().toPoint());
        click.isSet = true;
        // The press stops being current once this turn of the loop is over.
        QMetaObject::invokeMethod(
            this, [] { trackedClick() = TrackedClick{}; }, Qt::QueuedConnection);
        // Returning false lets the press travel on to its widget; true would swallow clicks
        // throughout the application.
        return false;
    }
};

// The window is handed out as a plain pointer, null if it has been destroyed since the press, so
// use the result at once and don't store it.
std::optional<PanelResignKeyDelegate::Click> PanelResignKeyDelegate::currentClick()
{
    const TrackedClick &click = trackedClick();
    if (!click.isSet)
        return std::nullopt;
    return Click{click.window.data(), click.location};
}

QString PanelResignKeyDelegate::clickText(const QWidget *panelWindow, const std::optional<Click> &click)
{
    if (!click)
        return QStringLiteral("no current mouse event");
    const QString at = wholeNumber(click->location.x()) + QLatin1Char(',') + wholeNumber(click->location.y());
    // This comes before the content test, so a click in another window is named even when
    // `panelWindow` is null.
    if (click->window != panelWindow) {
        const QString title = click->window ? click->window->windowTitle() : QStringLiteral("none");
        return QStringLiteral("click in window «") + title + QStringLiteral("» at ") + at
            + QStringLiteral(" — not in this panel");
    }
    // Both pointers may be null here, as null equals null above; the first operand keeps
    // findChildren() from being called on a null panel.
    const bool hasContent = panelWindow && !panelWindow->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty();
    if (!hasContent)
        return QStringLiteral("no current mouse event");
    QStringList chain;
    // childAt() gives null over bare window background; the chain then consists of the window
    // alone.
    const QWidget *hit = panelWindow->childAt(click->location);
    for (const QWidget *view = hit ? hit : panelWindow; view; view = view->parentWidget()) {
        const QRect frame = view->geometry();
        chain.append(QString::fromLatin1(view->metaObject()->className()) + QStringLiteral(" needsKey=")
                     + (view->property("needsPanelToBecomeKey").toBool() ? QStringLiteral("true")
                                                                         : QStringLiteral("false"))
                     + QStringLiteral(" frame=") + QString::number(frame.x()) + QLatin1Char(',')
                     + QString::number(frame.y()) + QLatin1Char(' ') + QString::number(frame.width())
                     + QStringLiteral("×") + QString::number(frame.height()));
        // A window can itself have a parent widget. Stopping here keeps the chain from running on
        // into the window that owns this one.
        if (view->isWindow())
            break;
    }
    return QStringLiteral("click at ") + at + QStringLiteral(" in window; hit chain: ") + chain.join(QStringLiteral(" ← "));
}

// An empty `isKeyWindow` falls back to asking the panel itself. The cell in `m_self` holds the
// delegate's address for tasks that may run after it is destroyed.
PanelResignKeyDelegate::PanelResignKeyDelegate(platform::MainQueue &queue, std::function<void()> onResignKey,
                                               KeyTest isKeyWindow)
    : m_queue(queue)
    , m_onResignKey(std::move(onResignKey))
    , m_isKeyWindow(isKeyWindow ? std::move(isKeyWindow)
                                : KeyTest([](const platform::PanelWindow &panel) { return panel.isKeyWindow(); }))
    , m_self(std::make_shared<PanelResignKeyDelegate *>(this))
    , m_clickTracker(std::make_unique<ClickTracker>())
{
}

// A task from windowDidResignKey() may still be queued: emptying the cell leaves it only its
// logging to do. detach() writes to the panel, so an attached panel must still exist here.
PanelResignKeyDelegate::~PanelResignKeyDelegate()
{
    *m_self = nullptr;
    detach();
}

// Attaching to another panel unhooks the previous one first. The assignment replaces whatever
// handler the panel's `onResignKey` held.
void PanelResignKeyDelegate::attach(platform::PanelWindow &panel)
{
    detach();
    m_panel = &panel;
    panel.onResignKey = [this] { windowDidResignKey(); };
}

// Calling this again, or before any attach(), changes nothing.
void PanelResignKeyDelegate::detach()
{
    if (m_panel)
        m_panel->onResignKey = nullptr;
    m_panel = nullptr;
}

QString PanelResignKeyDelegate::stackText()
{
    void *frames[18];
    // 18 frames less the two skipped below leave the 16 promised to callers.
    const int count = ::backtrace(frames, 18);
    QStringList lines;
    // The array and its strings are one allocation, so a single free releases them all. On failure
    // the result is null and the text stays empty.
    if (char **symbols = ::backtrace_symbols(frames, count)) {
        // Frame 0 is this function and frame 1 the handler that asked for it.
        for (int i = 2; i < count && lines.size() < 16; ++i) {
            // Closes the gap before the offset, then squeezes other runs of spaces to one: "3
            // lib  + 12" becomes "3 lib+ 12".
            QString line = QString::fromLocal8Bit(symbols[i]).replace(QStringLiteral("  +"), QStringLiteral("+"));
            lines.append(line.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' ')));
        }
        ::free(symbols);
    }
    return lines.join(QStringLiteral(" ← "));
}

void PanelResignKeyDelegate::windowDidResignKey()
{
    // Null when no panel is attached or it has no content widget; clickText() accepts that.
    const auto panelWindow = [this]() -> const QWidget * {
        const QWidget *content = m_panel ? m_panel->contentWidget() : nullptr;
        return content ? content->window() : nullptr;
    };
    const QWidget *focus = QApplication::focusWidget();
    const QString responder = focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nil");
    const bool appActive = QApplication::activeWindow() != nullptr;
    // The click and the stack have to be read in this call: a turn later the click has been reset
    // and the stack would show the queue's task instead.
    focusLog().notice(QStringLiteral("windowDidResignKey fired — first responder %1; app active %2; %3; stack: %4")
                          .arg(responder, appActive ? QStringLiteral("1") : QStringLiteral("0"),
                               clickText(panelWindow(), currentClick()), stackText()));

    // The task captures the cell, not `this`, because the delegate can be destroyed before the
    // queue gets to it.
    std::weak_ptr<PanelResignKeyDelegate *> weakSelf = m_self;
    m_queue.post([weakSelf] {
        const auto self = weakSelf.lock();
        const QWidget *key = QApplication::activeWindow();
        QStringList visible;
        for (const QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible())
                visible.append(describeWindow(w) + QStringLiteral(" key=")
                               + (w == key ? QStringLiteral("true") : QStringLiteral("false")));
        }
        // Logged before the delegate is looked at, so the second line appears even when the
        // delegate has gone in the meantime.
        focusLog().notice(QStringLiteral("windowDidResignKey — one turn later key is held by %1; visible windows: %2")
                              .arg(key ? describeWindow(key) : QStringLiteral("no window of ours"),
                                   visible.join(QStringLiteral(", "))));
        PanelResignKeyDelegate *delegate = self ? *self : nullptr;
        if (!delegate)
            return;
        // Key status came back within the turn, so the loss was a passing one and the handler is
        // not told.
        if (delegate->m_panel && delegate->m_isKeyWindow(*delegate->m_panel))
            return;
        if (delegate->m_onResignKey)
            delegate->m_onResignKey();
    });
}

} // namespace ferrick::hub
