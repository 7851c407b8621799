// A stand-in for the Codex program's app server in tests. It speaks the
// newline-delimited JSON exchange on standard input and output, and how it
// behaves is picked by its first argument (unit tests), or, when started with
// the real program's arguments ("-s read-only -a never app-server"), by the
// file "<this program>.behaviour" beside it. It writes its process id to the
// second argument (or "<this program>.pid") so a test can check that it is gone.
// With a third argument it first starts a child of its own, as the real server
// does, writes the child's process id there, and the child waits forever
// (ignoring SIGTERM too in the stubborn behaviours).
//
// Behaviours:
//   answers            initialize answer, then the rate limits
//   by-limit-id        the answer carries "rateLimitsByLimitId" with a "codex" entry
//   notifications      notifications and answers to other ids come first
//   split              each answer arrives in pieces
//   joined             the initialize answer and a notification in one write
//   string-ids         answers with "id": "1" (a string), then silence
//   init-error         initialize answer with "error": {}
//   not-signed-in      rate-limits error "Please Log In first"
//   rate-limit-error   rate-limits error naming no sign-in problem
//   no-window          rate-limits result without a usable window
//   silence            reads, never answers
//   silent-after-init  answers initialize only
//   exit-early         exits at once
//   stubborn           answers, then ignores end of input and SIGTERM
//   hang               never answers, ignores end of input and SIGTERM
//   flood              2 MiB without a line break

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <chrono>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string selfPath()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    buffer[n] = 0;
    return buffer;
}

void writeAll(const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(1, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

bool readLine(std::string &line)
{
    line.clear();
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(0, &c, 1);
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
}

void writePidFile(const std::string &path, pid_t pid)
{
    std::ofstream out(path + ".tmp");
    out << pid << "\n";
    out.close();
    std::rename((path + ".tmp").c_str(), path.c_str());
}

/// A child that keeps none of the pipes and waits for a signal; its pid is
/// written before this returns.
void startLingeringChild(const std::string &pidFile)
{
    const pid_t pid = ::fork();
    if (pid != 0) {
        writePidFile(pidFile, pid);
        return;
    }
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        ::dup2(null, fd);
    for (;;)
        ::pause();
}

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

[[noreturn]] void hangForever()
{
    for (;;)
        ::pause();
}

const char *limitsResult =
    "{\"rateLimits\":{\"primary\":{\"usedPercent\":42,\"windowDurationMins\":300,\"resetsAt\":1700000000},"
    "\"secondary\":{\"usedPercent\":7.5,\"windowDurationMins\":10080,\"resetsAt\":1700500000}}}";

} // namespace

int main(int argc, char **argv)
{
    std::string behaviour = "answers";
    std::string pidFile;
    std::string childPidFile;
    const std::string self = selfPath();
    if (argc >= 2 && std::strcmp(argv[1], "-s") != 0) {
        behaviour = argv[1];
        if (argc >= 3)
            pidFile = argv[2];
        if (argc >= 4)
            childPidFile = argv[3];
    } else {
        std::ifstream file(self + ".behaviour");
        if (file)
            std::getline(file, behaviour);
        pidFile = self + ".pid";
    }
    if (!pidFile.empty())
        writePidFile(pidFile, ::getpid());
    if (behaviour == "stubborn" || behaviour == "hang")
        std::signal(SIGTERM, SIG_IGN);
    if (!childPidFile.empty())
        startLingeringChild(childPidFile);

    if (behaviour == "exit-early")
        return 3;
    if (behaviour == "flood") {
        writeAll(std::string(2 * 1024 * 1024 + 16, 'x'));
        hangForever();
    }

    std::string line;
    if (!readLine(line)) // initialize
        return 0;
    if (behaviour == "silence" || behaviour == "hang")
        hangForever();
    if (behaviour == "string-ids") {
        writeAll("{\"id\":\"1\",\"result\":{}}\n");
        hangForever();
    }
    if (behaviour == "notifications")
        writeAll("{\"method\":\"note\"}\nnot json at all\n\n{\"id\":7,\"result\":{}}\n");
    if (behaviour == "init-error")
        writeAll("{\"id\":1,\"error\":{},\"result\":{}}\n");
    else if (behaviour == "split") {
        writeAll("{\"id\":1,");
        pause(20);
        writeAll("\"result\":{}}");
        pause(20);
        writeAll("\n");
    } else if (behaviour == "joined")
        writeAll("{\"id\":1,\"result\":{}}\n{\"method\":\"ready\"}\n");
    else
        writeAll("{\"id\":1,\"result\":{\"serverInfo\":{}}}\n");
    if (behaviour == "silent-after-init")
        hangForever();

    if (!readLine(line) || line != "{\"method\":\"initialized\"}")
        return 4;
    if (!readLine(line) || line != "{\"id\":2,\"method\":\"account/rateLimits/read\"}")
        return 5;
    if (behaviour == "notifications")
        writeAll("{\"method\":\"account/updated\"}\n{\"id\":3,\"result\":{}}\n");
    if (behaviour == "not-signed-in")
        writeAll("{\"id\":2,\"error\":{\"code\":-32600,\"message\":\"Please Log In first\"}}\n");
    else if (behaviour == "rate-limit-error")
        writeAll("{\"id\":2,\"error\":{\"message\":\"Rate limit exceeded\"}}\n");
    else if (behaviour == "no-window")
        writeAll("{\"id\":2,\"result\":{\"rateLimits\":{\"primary\":{\"usedPercent\":1}}}}\n");
    else if (behaviour == "by-limit-id")
        writeAll(std::string("{\"id\":2,\"result\":{\"rateLimitsByLimitId\":{\"codex\":") +
                 "{\"primary\":{\"usedPercent\":99,\"windowDurationMins\":60,\"resetsAt\":1800000000}}}}}\n");
    else if (behaviour == "split") {
        const std::string answer = std::string("{\"id\":2,\"result\":") + limitsResult + "}\n";
        writeAll(answer.substr(0, 30));
        pause(20);
        writeAll(answer.substr(30));
    } else
        writeAll(std::string("{\"id\":2,\"result\":") + limitsResult + "}\n");

    if (behaviour == "stubborn")
        hangForever();
    while (readLine(line)) {
    }
    return 0;
}
