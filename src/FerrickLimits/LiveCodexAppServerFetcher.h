#pragma once

#include "FerrickLimits/CodexAppServerFetching.h"

#include <QStringList>

namespace ferrick::limits {

/// Starts the Codex program as an app server, introduces itself, asks for the
/// account's rate limits, reads the one answer and ends the program:
/// standard input closed, then SIGTERM and SIGKILL after the grace, then
/// reaped. The child inherits the environment, discards standard error, and is
/// started with the parent-death signal, so it dies with the thread that ran
/// the fetch: run fetches on a thread that outlives them.
///
/// Nothing the child writes, and nothing of its environment, is logged or kept
/// beyond the session.
class LiveCodexAppServerFetcher final : public CodexAppServerFetching
{
public:
    static QStringList defaultArguments();
    static constexpr double defaultInitializeTimeout = 8;
    static constexpr double defaultRequestTimeout = 3;
    /// The most output buffered without a line break before the session gives up.
    static constexpr qsizetype maxBufferedBytes = 1024 * 1024;

    LiveCodexAppServerFetcher(QStringList arguments, double initializeTimeout, double requestTimeout,
                              double terminationGrace, QString clientVersion = QStringLiteral("1"));

    CodexAppServerFetchResult fetch(const QString &executable, double measuredAt,
                                    CodexAppServerCancellation &cancellation) override;

    /// The initialize request line (without its line break).
    QByteArray initializeRequest() const;

private:
    CodexAppServerFetchResult run(const QString &executable, double measuredAt,
                                  CodexAppServerCancellation &cancellation) const;

    QStringList m_arguments;
    double m_initializeTimeout;
    double m_requestTimeout;
    double m_terminationGrace;
    QString m_clientVersion;
};

} // namespace ferrick::limits
