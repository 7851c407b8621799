// A small program that shows a notch surface on a real X display with the live
// platform services, wired the way the shell wires it (a click or hover opens
// the panel, a second click, Escape or a click elsewhere closes it). The X11
// test drives it with xdotool and reads its state lines from standard output:
//   "state <hidden|compact|expanded> <x> <y> <width> <height>" (Qt geometry)
// Commands on standard input: "screenshot <path>", "state", "pid", "quit".
// Options: --hover (hover open mode, 0.25 s), --paint-probe (prints
// "expand-painted <ms>" from a click on the compact notch to the first painted
// frame of the expanded panel, for the benchmark).
#include "FerrickHub/HubHoverOpenScheduling.h"
#include "FerrickHub/HubOpenSettings.h"
#include "FerrickHub/HubView.h"
#include "FerrickHub/NotchSurface.h"

#include "FerrickCore/LiveAccessibilityDisplayReader.h"
#include "Platform/QtMainQueue.h"
#include "Platform/fake/FakeAccessibilityDisplayOptions.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/x11/EwmhFrontApplicationObserver.h"
#include "Platform/x11/QtLocalEventMonitor.h"
#include "Platform/x11/QtPanelWindow.h"
#include "Platform/x11/QtScreenService.h"
#include "Platform/x11/XInput2GlobalEventMonitor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

using namespace ferrick;
using core::HubPresentationState;

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

/// A plain window standing in for the desktop and other applications.
class Backdrop final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0x30, 0x50, 0x7a)); }
};

/// Reports the time from a click on the compact notch to the end of the first
/// paint of the expanded panel's root view, for the benchmark.
class PaintProbe final : public QObject
{
public:
    using QObject::QObject;
    void arm() { m_click.start(); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *view = qobject_cast<hub::HubView *>(watched);
        if (event->type() == QEvent::Paint && view && m_click.isValid()
            && view->model().state == HubPresentationState::Expanded) {
            // The paint runs after this filter; measure once it has finished.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!m_click.isValid())
                        return; // a later paint of the same frame
                    say(QStringLiteral("expand-painted %1").arg(double(m_click.nsecsElapsed()) / 1e6, 0, 'f', 3));
                    m_click.invalidate();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QElapsedTimer m_click;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();

    Backdrop backdrop;
    backdrop.setWindowTitle(QStringLiteral("Backdrop"));
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.show();

    platform::MemoryDefaultsStore defaults;
    platform::QtMainQueue queue;
    platform::QtScreenService screens(&defaults);
    const auto primary = [&screens] { return screens.primaryQtGeometry(); };
    platform::QtPanelWindowFactory panels(primary);
    platform::XInput2GlobalEventMonitor globalEvents(queue, [primary](double x, double y) {
        return platform::ScreenCoordinates::pointFromQt(x, y, primary());
    });
    platform::EwmhFrontApplicationObserver frontApp(queue);
    platform::QtLocalEventMonitor localEvents;
    platform::FakeAccessibilityDisplayOptions accessibility;
    accessibility.setReduceMotion(true);
    core::LiveAccessibilityDisplayReader reader(accessibility);
    hub::TimerHubHoverOpenScheduler scheduler(queue);

    hub::HubPlatformServices services{screens,  panels,   globalEvents, frontApp,        localEvents,
                                      queue,    defaults, &accessibility, qint64(::getpid())};
    auto surface = std::make_shared<hub::NotchSurface>(services, std::nullopt, scheduler, reader);
    if (args.contains(QStringLiteral("--hover"))) {
        surface->openSettings().setOpenMode(hub::HubOpenMode::Hover);
        surface->openSettings().setHoverDelay(0.25);
    }

    const auto report = [&](const QString &why) {
        QRect g;
        if (auto *panel = dynamic_cast<platform::QtPanelWindow *>(surface->window()))
            g = panel->widget()->geometry();
        say(QStringLiteral("state %1 %2 %3 %4 %5 %6")
                .arg(core::rawValue(surface->presentationState()))
                .arg(g.x())
                .arg(g.y())
                .arg(g.width())
                .arg(g.height())
                .arg(why));
    };
    std::weak_ptr<hub::NotchSurface> weak = surface;
    const auto open = [weak, report](const QString &why) {
        const auto s = weak.lock();
        if (!s)
            return;
        s->transition(HubPresentationState::Expanded);
        s->setExpandedContentActive(true);
        report(why);
    };
    const auto close = [weak, report](const QString &why) {
        const auto s = weak.lock();
        if (!s)
            return;
        s->transition(s->hasContent() ? HubPresentationState::Compact : HubPresentationState::Hidden);
        report(why);
    };
    surface->setExpandedContentProvider([] {
        auto *panel = new QWidget;
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(24, 48, 24, 24);
        auto *title = new QLabel(QStringLiteral("Hub panel"));
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        title->setPalette(palette);
        layout->addWidget(title);
        layout->addWidget(new QLineEdit);
        layout->addStretch(1);
        return panel;
    });
    PaintProbe probe;
    const bool probing = args.contains(QStringLiteral("--paint-probe"));
    if (probing)
        app.installEventFilter(&probe);
    surface->onClick = [weak, open, close, &probe, probing] {
        const auto s = weak.lock();
        if (s && s->presentationState() == HubPresentationState::Expanded) {
            close(QStringLiteral("click"));
        } else {
            if (probing)
                probe.arm();
            open(QStringLiteral("click"));
        }
    };
    surface->onHoverOpen = [open] { open(QStringLiteral("hover")); };
    surface->onEscape = [close] { close(QStringLiteral("escape")); };
    surface->onResignKeyDismiss = [close] { close(QStringLiteral("dismiss")); };

    surface->present({core::HubContentID::make(), core::ModuleID::Hub, QStringLiteral("Ondrel is ready"),
                      core::HubContentLifetime::liveActivity});
    surface->setCompactGlanceText(QStringLiteral("Glance 9:41"));
    report(QStringLiteral("present"));
    say(QStringLiteral("ready global=%1 ewmh=%2")
            .arg(globalEvents.isAvailable() ? 1 : 0)
            .arg(frontApp.isListening() ? 1 : 0));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            app.quit();
            return;
        }
        for (const QString &line : QString::fromLocal8Bit(buffer, n).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("screenshot "))) {
                const QString path = line.mid(11).trimmed();
                // Paint now, so the grab shows the current state.
                if (auto *panel = dynamic_cast<platform::QtPanelWindow *>(surface->window()))
                    panel->widget()->repaint();
                const bool ok = QGuiApplication::primaryScreen()->grabWindow(0).save(path);
                say(QStringLiteral("saved %1 %2").arg(ok ? 1 : 0).arg(path));
            } else if (line == QLatin1String("pid")) {
                say(QStringLiteral("pid %1").arg(QCoreApplication::applicationPid()));
            } else if (line == QLatin1String("state")) {
                report(QStringLiteral("asked"));
            } else if (line == QLatin1String("quit")) {
                app.quit();
            }
        }
    });
    const int rc = app.exec();
    surface.reset();
    return rc;
}
