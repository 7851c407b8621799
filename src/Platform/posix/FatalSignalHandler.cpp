/*
 * Writes a crash report when a fatal signal arrives, then lets the signal end the process.
 * install() does the preparation while the process is healthy: it checks the input, sets up a
 * separate stack, loads the unwinder and copies path and preamble into static buffers. Only then
 * does it register handleFatalSignal(), which reads those buffers and writes preamble, signal
 * details and backtrace straight to a descriptor. The buffers must therefore be filled before the
 * handlers are registered.
 */
#include "Platform/FatalSignalHandler.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace ferrick::platform::FatalSignalHandler {

namespace {

// SIGTERM, SIGINT, SIGHUP and SIGKILL have names in signalName() but are not handled here.
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr size_t pathCapacity = 4096;
constexpr size_t preambleCapacity = 1024;
constexpr int backtraceDepth = 64;
// Large enough for the handler and backtrace() even after a stack overflow.
constexpr size_t alternateStackBytes = 64 * 1024;

// Static, so that the handler needs neither allocation nor Qt to reach the path and preamble.
char g_path[pathCapacity];
char g_preamble[preambleCapacity];
size_t g_preambleLength = 0;
// Set by the first fatal signal and never cleared: one process writes at most one report.
std::atomic<bool> g_handling{false};

void writeAll(int fd, const char *bytes, size_t length)
{
    // write() may take only part of the bytes, so the loop goes on from where it stopped. An error
    // other than EINTR drops the rest.
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        bytes += written;
        length -= size_t(written);
    }
}

void writeText(int fd, const char *text)
{
    writeAll(fd, text, std::strlen(text));
}

/// Decimal (or hexadecimal with `base` 16) without allocation.
void writeNumber(int fd, unsigned long long value, unsigned base)
{
    char digits[32];
    size_t length = 0;
    // Digits come out lowest first, hence the reversal below: 255 in base 16 gives 'f', 'f'; 120
    // in base 10 gives '0', '2', '1'. The do-while makes 0 print as "0", and 32 places exceed the
    // 20 digits a 64-bit value can need.
    do {
        const unsigned digit = unsigned(value % base);
        digits[length++] = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value > 0 && length < sizeof digits);
    char reversed[32];
    for (size_t i = 0; i < length; ++i)
        reversed[i] = digits[length - 1 - i];
    writeAll(fd, reversed, length);
}

void handleFatalSignal(int signalNumber, siginfo_t *info, void *)
{
    const int savedErrno = errno;
    // A second fault while writing the report (or in another thread) only ends the process.
    if (!g_handling.exchange(true)) {
        // An earlier report at this path is overwritten, and a symbolic link there makes the open
        // fail. Without a descriptor the report is skipped, but the process still ends below.
        const int fd = ::open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            writeAll(fd, g_preamble, g_preambleLength);
            writeText(fd, "{\n  \"signal\" : \"");
            writeText(fd, signalName(signalNumber));
            writeText(fd, "\",\n  \"code\" : ");
            // writeNumber() takes unsigned values, so the sign is written apart: -6 becomes "-"
            // and "6". Widening before the negation keeps even the smallest int in range.
            if (info && info->si_code < 0) {
                writeText(fd, "-");
                writeNumber(fd, (unsigned long long)(-(long long)info->si_code), 10);
            } else {
                writeNumber(fd, info ? (unsigned long long)info->si_code : 0, 10);
            }
            writeText(fd, ",\n  \"address\" : \"0x");
            writeNumber(fd, info ? (unsigned long long)(uintptr_t)info->si_addr : 0, 16);
            writeText(fd, "\"\n}\nBacktrace:\n");
            void *frames[backtraceDepth];
            const int depth = backtrace(frames, backtraceDepth);
            // Writes directly to the descriptor; backtrace_symbols() would allocate its result.
            backtrace_symbols_fd(frames, depth, fd);
            ::close(fd);
        }
    }
    // Restore the default action and deliver the signal again once this handler
    // returns (it is blocked while the handler runs), so the process ends as the
    // signal demands; a fault re-executes and raises it anyway.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    errno = savedErrno;
}

bool copyInto(char *target, size_t capacity, const QByteArray &bytes, size_t *length)
{
    // Equality is refused too, because the terminating zero needs a byte: 4096 bytes of capacity
    // hold a path of up to 4095.
    if (size_t(bytes.size()) >= capacity || bytes.contains('\0'))
        return false;
    std::memcpy(target, bytes.constData(), size_t(bytes.size()));
    target[bytes.size()] = '\0';
    if (length)
        *length = size_t(bytes.size());
    return true;
}

bool installAlternateStack()
{
    // Kept for the life of the process once registered, as the handler may run on it at any time.
    // A failed attempt resets it, so a later install() can try again.
    static void *stackMemory = nullptr;
    if (stackMemory)
        return true;
    stackMemory = std::malloc(alternateStackBytes);
    if (!stackMemory)
        return false;
    stack_t stack{};
    stack.ss_sp = stackMemory;
    stack.ss_size = alternateStackBytes;
    if (::sigaltstack(&stack, nullptr) != 0) {
        std::free(stackMemory);
        stackMemory = nullptr;
        return false;
    }
    return true;
}

} // namespace

bool install(const QString &reportPath, const QByteArray &preamble)
{
    const QByteArray path = reportPath.toLocal8Bit();
    // All input is checked before anything changes, so a refused call leaves an earlier
    // installation as it was.
    if (path.isEmpty() || size_t(path.size()) >= pathCapacity || size_t(preamble.size()) >= preambleCapacity
        || path.contains('\0') || preamble.contains('\0'))
        return false;
    if (!installAlternateStack())
        return false;
    // backtrace() loads its unwinder on first use, which allocates: do it now,
    // outside any signal handler.
    void *frame[1];
    backtrace(frame, 1);

    copyInto(g_path, pathCapacity, path, nullptr);
    copyInto(g_preamble, preambleCapacity, preamble, &g_preambleLength);

    struct sigaction action {};
    action.sa_sigaction = handleFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_ONSTACK moves the handler to the alternate stack; after a stack overflow the normal one
    // has no room to run it. SA_SIGINFO supplies the code and address for the report.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (const int signalNumber : fatalSignals)
        ::sigaction(signalNumber, &action, nullptr);
    return true;
}

// Returns string literals, so the handler can call it without allocating.
const char *signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    case SIGKILL: return "SIGKILL";
    default: return "UNKNOWN";
    }
}

} // namespace ferrick::platform::FatalSignalHandler
