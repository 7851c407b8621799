#pragma once

#include "FerrickSTT/DictationEntry.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::stt {

class DictationHistoryDatabase;

/// The dictation history: the newest `limit` dictations, optionally also
/// forgetting those older than a number of days. Every call blocks until its
/// transaction on the database's queue has ended (the table is small), and
/// throws platform::DatabaseError on failure.
class DictationHistoryStore
{
public:
    static constexpr int defaultLimit = 50;

    /// `database` must outlive the store.
    DictationHistoryStore(DictationHistoryDatabase &database, int limit);

    /// Supplies the retention in days at each use. A value below 1 means no
    /// age limit, so a negative or unset retention never erases anything.
    /// Called on the caller's thread before each write that may sweep.
    void setRetentionDays(std::function<qint64()> retentionDays);

    /// Stores the entry with its text trimmed, then keeps only the newest
    /// `limit` rows and, with a retention, drops rows older than the entry's
    /// time minus the retention: all in one transaction. A text that trims to
    /// nothing is not stored and nothing is swept. A repeated id fails.
    void record(const DictationEntry &entry);

    /// How a background write ended: nothing when it was stored, otherwise the
    /// reason in words (see describeFailure()).
    using Completion = std::function<void(std::optional<QString> failure)>;
    /// As record() and clear(), on the database's queue without waiting;
    /// `done` (may be empty) runs once on `mainQueue`. The retention is read
    /// here, on the caller's thread. The store may go before `done` runs.
    void recordInBackground(const DictationEntry &entry, platform::MainQueue &mainQueue, Completion done);
    void clearInBackground(platform::MainQueue &mainQueue, Completion done);
    /// As sweep(), on the database's queue without waiting; `done` as above.
    void sweepInBackground(double now, platform::MainQueue &mainQueue, Completion done);
    /// A history failure in words for people: a read-only file, a file that
    /// another program holds, a full disk, else the database's own message.
    static QString describeFailure(const std::exception &error);
    static QString describeFailure(std::exception_ptr error);
    /// Every entry, newest first (later insert first among equal times). A
    /// stored id that is not a UUID gets a new random one.
    std::vector<DictationEntry> recent() const;
    qint64 count() const;
    void remove(const QUuid &id);
    void clear();
    /// Drops rows older than `now` minus the retention; nothing without one.
    void sweep(double now);

private:
    /// The oldest time kept at `now`, or none when there is no age limit.
    std::optional<double> cutoff(double now) const;

    DictationHistoryDatabase &m_database;
    int m_limit;
    std::function<qint64()> m_retentionDays = [] { return qint64(0); };
};

} // namespace ferrick::stt
