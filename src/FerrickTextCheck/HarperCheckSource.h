#pragma once

#include "FerrickTextCheck/TextChecker.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QJsonObject;

namespace ferrick::platform {
class ChildProcess;
}

namespace ferrick::textcheck {

struct HarperOutputChannel;

/// Where the Harper checker program is.
namespace HarperBinaryLocation {
inline const QString environmentOverrideKey = QStringLiteral("HARPER_CLI_PATH");
/// The first executable of: the environment's HARPER_CLI_PATH value (as it
/// stands), the bundle path, the data-directory path; none without one.
std::optional<QString> find(const std::map<QString, QString> &environment, const std::optional<QString> &bundleHarperPath,
                            const QString &applicationSupportHarperPath,
                            const std::function<bool(const QString &)> &isExecutableFile);
/// Whether `path` is a regular file this process may execute.
bool isExecutableFile(const QString &path);
/// The interpreter a script program names on its "#!" line when it is not
/// there: the path itself, or for "/usr/bin/env NAME" the NAME found in none
/// of the environment's PATH folders. None for a program that is no script or
/// whose interpreter is present.
std::optional<QString> missingInterpreter(const QString &program, const std::map<QString, QString> &environment,
                                          const std::function<bool(const QString &)> &isExecutableFile);
} // namespace HarperBinaryLocation

/// What one run of the checker gave.
struct HarperRunResult {
    /// The exit status; -1 when the program could not be started, failed or
    /// overran its deadline; minus the signal number when a signal ended it.
    int exitCode = -1;
    /// Standard output as UTF-8; empty when it was not valid UTF-8.
    QString standardOutput;
    /// Standard error as UTF-8 (its last 64 KiB), or Ondrel's own reason.
    QString standardError;
};

/// Runs the checker on one text. Never throws; may block; callable from any thread.
class HarperRunning
{
public:
    virtual ~HarperRunning() = default;
    virtual HarperRunResult lint(const QString &text) = 0;
    /// Checks several texts in one run: the report then holds one element per
    /// text, in order, each with spans relative to its own text. None when
    /// this runner checks one text at a time.
    virtual std::optional<HarperRunResult> lintMany(const QStringList &texts)
    {
        (void)texts;
        return std::nullopt;
    }
};

/// How long one run (or one request of the resident checker) may take before
/// it is ended as failed.
inline constexpr double harperDeadlineSeconds = 10;

/// One process per check: `<binary> lint --format json --quiet --dialect <d>
/// -u <user> -f <file>` with the text on standard input. Both output pipes are
/// drained together while the run lasts; a run that has not closed its output
/// and exited by the deadline is killed (through its pidfd) and fails.
class LiveHarperRunner final : public HarperRunning
{
public:
    LiveHarperRunner(QString binaryPath, QString userDictionaryPath, QString fileDictionaryPath, QString dialect,
                     double deadlineSeconds = harperDeadlineSeconds);

    HarperRunResult lint(const QString &text) override;
    QStringList arguments() const;

private:
    QString m_binaryPath;
    QString m_userDictionaryPath;
    QString m_fileDictionaryPath;
    QString m_dialect;
    double m_deadlineSeconds;
};

/// The bundled checker kept running: `<binary> serve --dialect <d> -u <user>
/// -f <file>` answers "{"ready":true}" once loaded, then one JSON report line
/// for each request line {"text": …}, or one report with an element per text
/// for {"texts": [… ]}. Started by the first request, replaced
/// after a failure (a request over its deadline, a start over its own, an
/// exit), stopped after `idleSeconds` without a request and by stop() or the
/// destructor. Requests are served one at a time. Dies with Ondrel (started
/// with the parent-death signal).
class ResidentHarperRunner final : public HarperRunning
{
public:
    struct Options {
        QString binaryPath;
        QString userDictionaryPath;
        QString fileDictionaryPath;
        QString dialect = QStringLiteral("us");
        double requestDeadlineSeconds = harperDeadlineSeconds;
        /// Loading takes seconds (the WebAssembly module and its dictionary).
        double startDeadlineSeconds = 60;
        double idleSeconds = 600;
        /// Runs an idle watch thread; tests drive stopIfIdle() themselves.
        bool watchIdle = true;
        /// Told why a start failed (on the requesting thread), each time one does.
        std::function<void(const QString &reason)> onStartFailure;
    };

    explicit ResidentHarperRunner(Options options);
    ~ResidentHarperRunner() override;

    HarperRunResult lint(const QString &text) override;
    std::optional<HarperRunResult> lintMany(const QStringList &texts) override;

    /// Ends the process (a request waiting on it fails at once); the next request starts a new one.
    void stop();
    /// Ends the process for good: later requests fail at once without starting one.
    void shutDown();
    /// Stops the process when no request came for `idleSeconds` before `now`.
    void stopIfIdle(std::chrono::steady_clock::time_point now);
    bool isRunning() const;
    /// How many processes were started so far.
    int startCount() const;
    /// The running process's id; none without one.
    std::optional<qint64> processId() const;
    /// How often the idle watch woke up so far (for tests: it sleeps until a
    /// request, a start or the idle time is due).
    int idleWatchWakeups() const;
    /// Seconds the last start took until the checker was ready; none before.
    std::optional<double> lastStartSeconds() const;
    QStringList arguments() const;

private:
    /// Sends one request line and waits for its answer line.
    HarperRunResult request(const QJsonObject &request);
    /// Under m_requestMutex: a ready process, starting one when needed.
    bool ensureStarted(QString *failure);
    void dropProcess();
    /// Marks a use now and tells the idle watch.
    void touch();
    void watchIdle();

    const Options m_options;
    std::mutex m_requestMutex; // one request (or stop) at a time
    mutable std::mutex m_mutex; // guards the fields below
    std::shared_ptr<platform::ChildProcess> m_process;
    std::shared_ptr<HarperOutputChannel> m_channel;
    std::chrono::steady_clock::time_point m_lastUse;
    int m_startCount = 0;
    int m_idleWakeups = 0;
    std::optional<double> m_lastStartSeconds;
    bool m_ending = false;
    std::condition_variable m_idleWake;
    std::thread m_idleThread;
};

/// One lint of a report.
struct HarperLint {
    QString rule;
    QString kind;
    std::int64_t charStart = 0;
    std::int64_t charEnd = 0;
    QString message;
    QStringList suggestions;
};

/// One element of a report's top-level array.
struct HarperFileReport {
    QString file;
    std::int64_t lintCount = 0;
    std::vector<HarperLint> lints;
};

/// The report printed by the checker; none when it is not a JSON array of the
/// report shape (every key present with its type).
std::optional<std::vector<HarperFileReport>> parseHarperReport(const QString &json);

/// The Harper checker as a source ("harper"): English only; spans arrive in
/// code points and leave in UTF-16 units; "Spelling" lints are spelling,
/// "Repetition"/"RepeatedWords" doubled words, all others grammar; the first
/// suggestion quoted with “ and ” gives the replacement.
class HarperCheckSource final : public TextCheckSource
{
public:
    explicit HarperCheckSource(std::shared_ptr<HarperRunning> runner);

    QString name() const override { return QStringLiteral("harper"); }
    std::vector<TextFinding> findings(const QString &text, TextCheckLanguage language) const override;
    /// One run for all the texts when the runner offers it (the resident
    /// checker), else one run per text.
    std::vector<std::vector<TextFinding>> findingsOfEach(const std::vector<QString> &texts,
                                                         TextCheckLanguage language) const override;
    const std::shared_ptr<HarperRunning> &runner() const { return m_runner; }

    /// The findings a report gives for `text`.
    static std::vector<TextFinding> findingsOfReport(const std::vector<HarperFileReport> &reports, const QString &text);
    /// The text between the first “ and the last ” of the first suggestion that has both in order.
    static std::optional<QString> replacementOf(const QStringList &suggestions);

private:
    std::shared_ptr<HarperRunning> m_runner;
};

} // namespace ferrick::textcheck
