#include "FerrickHub/PanelResignKeyDelegate.h"

#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/PanelWindow.h"

#include <QApplication>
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

QString describeWindow(const QWidget *w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" «") + w->windowTitle()
        + QStringLiteral("»");
}
} // namespace

PanelResignKeyDelegate::PanelResignKeyDelegate(platform::MainQueue &queue, std::function<void()> onResignKey,
                                               KeyTest isKeyWindow)
    : m_queue(queue)
    , m_onResignKey(std::move(onResignKey))
    , m_isKeyWindow(isKeyWindow ? std::move(isKeyWindow)
                                : KeyTest([](const platform::PanelWindow &panel) { return panel.isKeyWindow(); }))
    , m_self(std::make_shared<PanelResignKeyDelegate *>(this))
{
}

PanelResignKeyDelegate::~PanelResignKeyDelegate()
{
    *m_self = nullptr;
    detach();
}

void PanelResignKeyDelegate::attach(platform::PanelWindow &panel)
{
    detach();
    m_panel = &panel;
    panel.onResignKey = [this] { windowDidResignKey(); };
}

void PanelResignKeyDelegate::detach()
{
    if (m_panel)
        m_panel->onResignKey = nullptr;
    m_panel = nullptr;
}

QString PanelResignKeyDelegate::stackText()
{
    void *frames[18];
    const int count = ::backtrace(frames, 18);
    QStringList lines;
    if (char **symbols = ::backtrace_symbols(frames, count)) {
        // Frame 0 is this function and frame 1 the handler that asked for it.
        for (int i = 2; i < count && lines.size() < 16; ++i) {
            QString line = QString::fromLocal8Bit(symbols[i]).replace(QStringLiteral("  +"), QStringLiteral("+"));
            lines.append(line.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' ')));
        }
        ::free(symbols);
    }
    return lines.join(QStringLiteral(" ← "));
}

void PanelResignKeyDelegate::windowDidResignKey()
{
    const QWidget *focus = QApplication::focusWidget();
    const QString responder = focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nil");
    const bool appActive = QApplication::activeWindow() != nullptr;
    focusLog().notice(QStringLiteral("windowDidResignKey fired — first responder %1; app active %2; %3; stack: %4")
                          .arg(responder, appActive ? QStringLiteral("1") : QStringLiteral("0"),
                               QStringLiteral("no current mouse event"), stackText()));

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
        focusLog().notice(QStringLiteral("windowDidResignKey — one turn later key is held by %1; visible windows: %2")
                              .arg(key ? describeWindow(key) : QStringLiteral("no window of ours"),
                                   visible.join(QStringLiteral(", "))));
        PanelResignKeyDelegate *delegate = self ? *self : nullptr;
        if (!delegate)
            return;
        if (delegate->m_panel && delegate->m_isKeyWindow(*delegate->m_panel))
            return;
        if (delegate->m_onResignKey)
            delegate->m_onResignKey();
    });
}

} // namespace ferrick::hub
