#include "Platform/x11/QtScreenService.h"

#include "Platform/DefaultsStore.h"
#include "Platform/Logger.h"
#include "Platform/x11/X11DesktopWatch.h"
#include "Platform/x11/X11ErrorTrap.h"
#include "Platform/x11/X11WorkAreaWatch.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <map>
#include <utility>

// After Qt's headers: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace ferrick::platform {

namespace {
Logger screenLog()
{
    return Logger(QStringLiteral("app.ferrick.platform"), QStringLiteral("platform.screen.x11"));
}
} // namespace

struct QtScreenService::RandR {
    Display *display = nullptr;
    bool hasRandR = false;

    struct Output {
        quint32 id = 0;
        quint32 vendor = 0xFFFFFFFFu, model = 0xFFFFFFFFu, serial = 0xFFFFFFFFu;
    };

    RandR()
    {
        x11::installErrorHandler();
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        int event = 0, error = 0;
        hasRandR = XRRQueryExtension(display, &event, &error);
    }
    ~RandR()
    {
        if (display)
            XCloseDisplay(display);
    }

    /// The output of that name, asked of the X server once until forget():
    /// each lookup is several round trips on this connection, and the main
    /// thread would otherwise wait on them at every placement (a busy display
    /// server answers them late).
    std::optional<Output> output(const QString &name) const
    {
        if (const auto known = known_.find(name); known != known_.end())
            return known->second;
        std::optional<Output> found = ask(name);
        known_.emplace(name, found);
        return found;
    }

    /// The screens changed: outputs are asked again.
    void forget() { known_.clear(); }

    mutable std::map<QString, std::optional<Output>> known_;

    std::optional<Output> ask(const QString &name) const
    {
        if (!hasRandR)
            return std::nullopt;
        x11::X11ErrorTrap trap(display);
        XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
        if (!resources)
            return std::nullopt;
        std::optional<Output> found;
        const Atom edidAtom = XInternAtom(display, "EDID", True);
        for (int i = 0; i < resources->noutput && !found; ++i) {
            XRROutputInfo *info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
            if (!info)
                continue;
            if (QString::fromLocal8Bit(info->name, info->nameLen) == name) {
                Output out;
                out.id = quint32(resources->outputs[i]);
                if (edidAtom != None) {
                    unsigned char *data = nullptr;
                    Atom type = None;
                    int format = 0;
                    unsigned long items = 0, after = 0;
                    if (XRRGetOutputProperty(display, resources->outputs[i], edidAtom, 0, 128, False, False,
                                             AnyPropertyType, &type, &format, &items, &after, &data)
                            == Success
                        && data && format == 8 && items >= 16) {
                        out.vendor = quint32(data[8]) << 8 | data[9];
                        out.model = quint32(data[10]) | quint32(data[11]) << 8;
                        out.serial = quint32(data[12]) | quint32(data[13]) << 8 | quint32(data[14]) << 16
                            | quint32(data[15]) << 24;
                    }
                    if (data)
                        XFree(data);
                }
                found = out;
            }
            XRRFreeOutputInfo(info);
        }
        XRRFreeScreenResources(resources);
        return found;
    }
};

QtScreenService::QtScreenService(DefaultsStore *defaults, QObject *parent)
    : QObject(parent)
    , m_randr(std::make_unique<RandR>())
    , m_defaults(defaults)
{
    const auto app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (app) {
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
            watchScreen(screen);
            notify();
        });
        connect(app, &QGuiApplication::screenRemoved, this, &QtScreenService::notify);
        connect(app, &QGuiApplication::primaryScreenChanged, this, &QtScreenService::notify);
        for (QScreen *screen : QGuiApplication::screens())
            watchScreen(screen);
    }
    if (m_defaults)
        m_defaultsObservation = m_defaults->observe(SimulatedNotchConfig::defaultsKey, [this] { notify(); });
    // Docks and the compositor are read on a thread of their own; what the
    // main thread asks for is the last reading (the first is made here).
    m_desktopWatch = std::make_unique<x11::X11DesktopWatch>([this](const x11::X11DesktopWatch::Reading &now) {
        std::vector<DockWindow> docks;
        docks.reserve(now.docks.size());
        for (const x11::X11DesktopWatch::Dock &dock : now.docks)
            docks.push_back({{{double(dock.frame.x()), double(dock.frame.y())},
                              {double(dock.frame.width()), double(dock.frame.height())}},
                             dock.visible});
        const std::lock_guard guard(m_desktopLock);
        m_docks = std::move(docks);
        m_composited = now.composited;
    });
    // Read on a thread of its own, handed over through the event loop; a
    // report still queued when the service goes is dropped with it.
    m_workAreaWatch = std::make_unique<x11::X11WorkAreaWatch>([this](const std::optional<DesktopReservations> &now) {
        QMetaObject::invokeMethod(
            this,
            [this, now] {
                if (m_reservations == now)
                    return;
                // Only a reading that moves some screen's work area is a
                // change (the first one usually moves none).
                QList<QRect> before;
                for (QScreen *screen : QGuiApplication::screens())
                    before.append(workAreaOf(screen));
                m_reservations = now;
                QList<QRect> after;
                for (QScreen *screen : QGuiApplication::screens())
                    after.append(workAreaOf(screen));
                if (after != before)
                    notify();
            },
            Qt::QueuedConnection);
    });
}

QtScreenService::~QtScreenService() = default;

void QtScreenService::watchScreen(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &QtScreenService::notify);
    // The work area alone changes too: a panel or top bar that reserves room
    // (a strut) after start, or the desktop shell restarting. Qt re-reads
    // _NET_WORKAREA when the root window's property changes.
    connect(screen, &QScreen::availableGeometryChanged, this, &QtScreenService::notify);
    // Another monitor on the same output: its identity is read again.
    connect(screen, &QScreen::physicalSizeChanged, this, &QtScreenService::notify);
}

void QtScreenService::notify()
{
    if (m_randr)
        m_randr->forget();
    m_changed.emit();
}

bool QtScreenService::hasCompositor() const
{
    const std::lock_guard guard(m_desktopLock);
    return m_composited;
}

core::Rect QtScreenService::primaryQtGeometry() const
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {};
    const QRect g = primary->geometry();
    return {{double(g.x()), double(g.y())}, {double(g.width()), double(g.height())}};
}

QRect QtScreenService::workAreaOf(QScreen *screen) const
{
    // Qt's available geometry is the desktop's one work area cut to the
    // screen; the screen's own reservations say more once they are known.
    if (!m_reservations)
        return screen->availableGeometry();
    return WorkAreas::perMonitor({screen->geometry()}, *m_reservations).front();
}

ScreenInfo QtScreenService::describe(QScreen *screen, const core::Rect &primary) const
{
    ScreenInfo info;
    const QRect g = screen->geometry();
    info.frame = ScreenCoordinates::fromQt(g.x(), g.y(), g.width(), g.height(), primary);
    const QRect available = workAreaOf(screen);
    if (available.isValid() && available != g)
        info.workArea = ScreenCoordinates::fromQt(available.x(), available.y(), available.width(), available.height(),
                                                  primary);
    info.name = screen->name();
    info.isPrimary = screen == QGuiApplication::primaryScreen();
    if (const auto out = m_randr->output(info.name)) {
        info.displayNumber = out->id;
        info.vendor = out->vendor;
        info.model = out->model;
        info.serial = out->serial;
    } else {
        // No RandR output of that name: a number from the name, the same in
        // every run (a fixed seed, not the process's random one).
        info.displayNumber = quint32(qHash(info.name, 0)) | 0x80000000u;
    }
    QString config = qEnvironmentVariable(SimulatedNotchConfig::environmentVariable);
    if (config.isEmpty() && m_defaults)
        config = m_defaults->stringValue(SimulatedNotchConfig::defaultsKey).value_or(QString());
    if (!config.isEmpty()) {
        QStringList rejected;
        const auto entries = SimulatedNotchConfig::parse(config, &rejected);
        if (!rejected.isEmpty()) {
            static bool warned = false;
            if (!std::exchange(warned, true))
                screenLog().error(QStringLiteral("simulated notch entries ignored: %1").arg(rejected.join(u';')));
        }
        if (const auto notch = SimulatedNotchConfig::lookup(entries, info.name))
            SimulatedNotchConfig::apply(info, *notch);
    }
    return info;
}

QList<ScreenInfo> QtScreenService::screens() const
{
    QList<ScreenInfo> result;
    const core::Rect primary = primaryQtGeometry();
    QScreen *primaryScreen = QGuiApplication::primaryScreen();
    if (primaryScreen)
        result.append(describe(primaryScreen, primary));
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != primaryScreen)
            result.append(describe(screen, primary));
    }
    return result;
}

std::optional<ScreenInfo> QtScreenService::mainScreen() const
{
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return std::nullopt;
    return describe(primary, primaryQtGeometry());
}

std::optional<ScreenInfo> QtScreenService::screenUnderPointer() const
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        return std::nullopt;
    return describe(screen, primaryQtGeometry());
}

std::vector<DockWindow> QtScreenService::dockWindows() const
{
    std::vector<DockWindow> docks;
    {
        const std::lock_guard guard(m_desktopLock);
        docks = m_docks;
    }
    // Desktop coordinates become the hub's through the primary's place on
    // the desktop (not the origin when the primary is not the top-left one).
    const core::Rect primary = primaryQtGeometry();
    for (DockWindow &dock : docks)
        dock.frame = ScreenCoordinates::fromQt(dock.frame.origin.x, dock.frame.origin.y, dock.frame.size.width,
                                               dock.frame.size.height, primary);
    return docks;
}

core::Rect QtScreenService::roomForWindows(const ScreenInfo &screen) const
{
    return WindowRoom::usable(screen.frame, screen.visibleFrame(), dockWindows());
}

core::Subscription QtScreenService::observeScreenParametersChanged(std::function<void()> handler)
{
    return m_changed.connect(std::move(handler));
}

} // namespace ferrick::platform
