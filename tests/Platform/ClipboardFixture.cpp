// A program that owns the X11 clipboard the way the tests need, on $DISPLAY:
//   ClipboardFixture copy-text <text>    Qt's clipboard holds the text
//   ClipboardFixture copy-html <html>    Qt's clipboard holds HTML and its text
//   ClipboardFixture hang                owns CLIPBOARD and never answers a request
//   ClipboardFixture manager             owns CLIPBOARD_MANAGER; on the line "take"
//                                        it takes CLIPBOARD from another window of
//                                        the same connection, as a clipboard
//                                        manager does when an application quits
// It prints "ready" (and "taken") on standard output and ends when its
// standard input closes.
#include <QGuiApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSocketNotifier>

#include <X11/Xlib.h>

#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

int runHang()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window, CurrentTime);
    XSync(display, False);
    say("ready");
    // Requests pile up unanswered until standard input closes.
    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    XCloseDisplay(display);
    return 0;
}

int runManager()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    const Window manager = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Window keeper = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD_MANAGER", False), manager, CurrentTime);
    XSync(display, False);
    say("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "take") {
            XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), keeper, CurrentTime);
            XSync(display, False);
            say("taken");
        }
    }
    XCloseDisplay(display);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "hang")
        return runHang();
    if (mode == "manager")
        return runManager();

    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    auto *data = new QMimeData;
    const QString value = argc > 2 ? QString::fromUtf8(argv[2]) : QString();
    if (mode == "copy-html") {
        data->setHtml(value);
        data->setText(QStringLiteral("plain ") + value);
    } else {
        data->setText(value);
    }
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(0, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    say("ready");
    return app.exec();
}
