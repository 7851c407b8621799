#pragma once

#include "FerrickAwake/AgentActivity.h"

#include <QByteArray>

namespace ferrick::awake {

/// Lists processes from a proc file system: each numeric folder's "stat"
/// (parent and processor time, read after the last ")" so a name holding
/// spaces or ")" cannot shift the fields) and "comm" (the name, which a
/// process title sets too). A process that ends while it is read, or whose
/// "stat" cannot be parsed, is left out; an unreadable root gives nothing.
class ProcProcessListing final : public ProcessListing
{
public:
    /// `root` is "/proc" in production, a temporary folder in tests.
    explicit ProcProcessListing(QByteArray root = "/proc", long ticksPerSecond = 0);
    std::vector<ProcessRecord> snapshot() override;

    /// Parses one "stat" text into the record's parent and time (name and id
    /// untouched); false when it is malformed.
    static bool parseStat(const QByteArray &stat, long ticksPerSecond, ProcessRecord &record);

private:
    QByteArray m_root;
    long m_ticksPerSecond;
};

} // namespace ferrick::awake
