// A program that holds the whole keyboard as a password prompt does: it shows
// a small window titled "Password prompt", takes an active keyboard grab on
// it and reports on standard output, one line each: "grabbed" once it holds
// the keyboard, "key <keycode>" for every press it receives, "released" after
// SIGUSR1 let the keyboard go, "grabbed" again after SIGUSR2 took it back.
// SIGTERM ends it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

bool grab(Display *display, Window window)
{
    // The window manager may still be mapping the window: asked again until
    // the grab holds (AlreadyGrabbed or NotViewable meanwhile).
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) {
            XSync(display, False);
            say("grabbed");
            return true;
        }
        usleep(50 * 1000);
    }
    return false;
}

} // namespace

int main()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 200, 200, 320, 120, 0,
                                              BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "Password prompt");
    XClassHint hint{const_cast<char *>("password-prompt"), const_cast<char *>("PasswordPrompt")};
    XSetClassHint(display, window, &hint);
    XSelectInput(display, window, KeyPressMask | StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event; XNextEvent(display, &event) == 0 && event.type != MapNotify;) {
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
    if (signalFd < 0 || !grab(display, window))
        return 1;

    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress) {
                char line[32];
                std::snprintf(line, sizeof line, "key %u", event.xkey.keycode);
                say(line);
            }
        }
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {signalFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            if (read(signalFd, &info, sizeof info) != sizeof info)
                continue;
            if (info.ssi_signo == SIGTERM)
                break;
            if (info.ssi_signo == SIGUSR1) {
                XUngrabKeyboard(display, CurrentTime);
                XSync(display, False);
                say("released");
            } else if (!grab(display, window)) {
                return 1;
            }
        }
    }
    XCloseDisplay(display);
    return 0;
}
