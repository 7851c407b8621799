// A small Qt program the harness's own tests run on the private desktop, to
// show that windows, input, screenshots, monitors and the tray host are seen
// as a person would see them. It reports on standard output, one line each:
//   "screen <name> <x> <y> <width> <height>" for every screen at start,
//   "clicked <x> <y>" and "key <text>" for input reaching its window,
//   "tray <available|unavailable>", "hello" when the tray menu's item is chosen.
// Options: --window shows a 300x200 magenta window titled "Fixture window";
// --fullscreen shows that window in full-screen mode, and F11 then takes it
// out of full-screen mode and back ("fullscreen on" / "fullscreen off");
// --tray shows a tray icon whose menu has "Say hello" and "Quit";
// --green paints the window green instead of magenta; --two-windows shows two
// 400x300 windows of one program, "Red document" (pure red) and "Blue
// document" (pure blue), the blue one opened over the red one, both with an
// orange program icon (_NET_WM_ICON); --backdrop <height> shows an
// undecorated pure yellow window titled "Backdrop" across the top of the
// screen, <height> tall, of its own program class ("FixtureBackdrop"), so a
// dock does not count it among the others.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class FixtureWindow final : public QWidget
{
public:
    bool togglesFullScreen = false;

    FixtureWindow()
    {
        setWindowTitle(QStringLiteral("Fixture window"));
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(255, 0, 255));
        setPalette(palette);
        resize(300, 200);
        move(100, 100);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        say(QStringLiteral("clicked %1 %2").arg(event->position().x()).arg(event->position().y()));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_F11 && togglesFullScreen) {
            const bool on = !isFullScreen();
            on ? showFullScreen() : showNormal();
            say(on ? QStringLiteral("fullscreen on") : QStringLiteral("fullscreen off"));
            return;
        }
        if (!event->text().isEmpty())
            say(QStringLiteral("key ") + event->text());
    }
};

QIcon squareIcon()
{
    QPixmap pixmap(22, 22);
    pixmap.fill(QColor(0, 160, 0));
    return QIcon(pixmap);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DesktopFixtureApp"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QApplication::arguments();
    // Before the first window: the name becomes the windows' class.
    if (arguments.contains(QStringLiteral("--backdrop")))
        QApplication::setApplicationName(QStringLiteral("FixtureBackdrop"));

    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        say(QStringLiteral("screen %1 %2 %3 %4 %5")
                .arg(screen->name())
                .arg(area.x())
                .arg(area.y())
                .arg(area.width())
                .arg(area.height()));
    }

    FixtureWindow window;
    if (arguments.contains(QStringLiteral("--green"))) {
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0, 255, 0));
        window.setPalette(palette);
    }
    if (arguments.contains(QStringLiteral("--fullscreen"))) {
        window.togglesFullScreen = true;
        window.showFullScreen();
        say(QStringLiteral("fullscreen on"));
    } else if (arguments.contains(QStringLiteral("--window"))) {
        window.show();
    }
    FixtureWindow backdrop;
    if (arguments.contains(QStringLiteral("--backdrop"))) {
        backdrop.setWindowTitle(QStringLiteral("Backdrop"));
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(255, 255, 0));
        backdrop.setPalette(palette);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const int height = arguments.value(arguments.indexOf(QStringLiteral("--backdrop")) + 1).toInt();
        backdrop.setWindowFlag(Qt::FramelessWindowHint);
        backdrop.setGeometry(screen.x(), screen.y(), screen.width(), height > 0 ? height : screen.height());
        backdrop.show();
    }
    FixtureWindow red, blue;
    if (arguments.contains(QStringLiteral("--two-windows"))) {
        QPixmap orange(64, 64);
        orange.fill(QColor(255, 128, 0));
        QApplication::setWindowIcon(QIcon(orange));
        const auto paint = [](FixtureWindow &w, const QString &title, QColor colour, QPoint at) {
            w.setWindowTitle(title);
            QPalette palette;
            palette.setColor(QPalette::Window, colour);
            w.setPalette(palette);
            w.resize(400, 300);
            w.move(at);
            w.show();
        };
        paint(red, QStringLiteral("Red document"), QColor(255, 0, 0), QPoint(200, 150));
        paint(blue, QStringLiteral("Blue document"), QColor(0, 0, 255), QPoint(250, 200));
    }

    QMenu menu;
    QSystemTrayIcon tray(squareIcon());
    if (arguments.contains(QStringLiteral("--tray"))) {
        QObject::connect(menu.addAction(QStringLiteral("Say hello")), &QAction::triggered, [] { say(QStringLiteral("hello")); });
        QObject::connect(menu.addAction(QStringLiteral("Quit")), &QAction::triggered, &app, &QApplication::quit);
        tray.setContextMenu(&menu);
        tray.setToolTip(QStringLiteral("DesktopFixtureApp"));
        tray.show();
        say(QSystemTrayIcon::isSystemTrayAvailable() ? QStringLiteral("tray available")
                                                     : QStringLiteral("tray unavailable"));
    }
    return QApplication::exec();
}
