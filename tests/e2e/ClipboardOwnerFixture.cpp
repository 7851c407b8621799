// A program with a window that copies to the clipboard, for the clipboard
// history's end-to-end cases. It prints "copied" once the copy is offered and
// "asked" each time another program asks for the text.
//   --text TEXT      the text to copy (text/plain)
//   --concealed      marks the copy as a password manager's (not to be kept)
//   --bytes N        copies N bytes of text instead
//   --never-answer   offers text but never answers a request for it: the
//                    program blocks in the request, as a hung owner would
//   --hand-over TEXT copies TEXT with no window, as a phone link's helper
//                    does, answers the first request for the text and exits
//                    at once
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <unistd.h>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

/// Offers plain text, says when it is asked for it, and delivers it or never.
class ReportingMimeData final : public QMimeData
{
public:
    explicit ReportingMimeData(QByteArray text, bool answers) : m_text(std::move(text)), m_answers(answers) {}

    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString &type) const override { return type == QStringLiteral("text/plain"); }

protected:
    QVariant retrieveData(const QString &, QMetaType) const override
    {
        say("asked");
        while (!m_answers)
            std::this_thread::sleep_for(std::chrono::hours(1));
        return m_text;
    }

private:
    QByteArray m_text;
    bool m_answers;
};

/// Owns CLIPBOARD through Xlib, lists its targets as often as asked, hands
/// the text over once and exits without a moment's delay: no toolkit's
/// shutdown stands between the answer and the end of the process.
int handOver(const QByteArray &text)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const long pid = ::getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&pid), 1);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    XSync(display, False);
    if (XGetSelectionOwner(display, clipboard) != window)
        return 3;
    say("copied");
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent &request = event.xselectionrequest;
        XEvent reply;
        std::memset(&reply, 0, sizeof reply);
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = request.property != None ? request.property : request.target;
        const bool handsOver = request.target == utf8;
        if (request.target == targets) {
            const Atom offered[] = {targets, utf8};
            XChangeProperty(display, request.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(offered), 2);
        } else if (handsOver) {
            say("asked");
            XChangeProperty(display, request.requestor, reply.xselection.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(text.constData()), int(text.size()));
        } else {
            reply.xselection.property = None;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
        if (handsOver)
            ::_exit(0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--hand-over") == 0)
            return handOver(QByteArray(argv[i + 1]));
    }
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const qsizetype textAt = arguments.indexOf(QStringLiteral("--text"));
    const QString text = textAt >= 0 && textAt + 1 < arguments.size() ? arguments[textAt + 1] : QString();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Copy fixture"));
    window.resize(240, 120);
    window.move(400, 300);
    window.show();

    const qsizetype bytesAt = arguments.indexOf(QStringLiteral("--bytes"));
    const qsizetype bytes = bytesAt >= 0 && bytesAt + 1 < arguments.size() ? arguments[bytesAt + 1].toLongLong() : 0;

    // A person copies in a program that is already in front: copy once the
    // window manager has made the window active (and the desktop has had a
    // moment to tell others), or after five seconds without it.
    const auto copy = [&] {
        QMimeData *data = nullptr;
        if (arguments.contains(QStringLiteral("--concealed"))) {
            data = new QMimeData;
            data->setText(text);
            data->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
        } else {
            data = new ReportingMimeData(bytes > 0 ? QByteArray(bytes, 'a') : text.toUtf8(),
                                         !arguments.contains(QStringLiteral("--never-answer")));
        }
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        say("copied");
    };
    QTimer activation;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&activation, &QTimer::timeout, [&] {
        if (!window.isActiveWindow() && waited.elapsed() < 5000)
            return;
        activation.stop();
        QTimer::singleShot(200, copy);
    });
    activation.start(20);
    return QApplication::exec();
}
