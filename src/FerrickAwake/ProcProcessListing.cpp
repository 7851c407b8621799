/*
 * Builds one record for each process folder under the root. snapshot() picks the numeric folders,
 * parseStat() takes the parent and processor time from "stat", and the name comes from "comm" or,
 * failing that, from "stat" again. Processes can end at any moment during the walk, so a failed
 * read skips the entry instead of ending the listing.
 */
#include "FerrickAwake/ProcProcessListing.h"

#include <QList>

#include <charconv>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace ferrick::awake {

namespace {

/// Reads a small proc file whole; empty on failure.
QByteArray readSmallFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[4096];
    QByteArray text;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, n);
        // Checked after appending, so the text can exceed the limit by up to one buffer, 69632
        // bytes at most.
        if (text.size() > 65536)
            break;
    }
    ::close(fd);
    return text;
}

template<typename T>
bool parseNumber(const QByteArray &text, T &out)
{
    const char *begin = text.constData();
    const char *end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, out);
    // The whole text must be the number: "12a", an empty text and a value too large for T all
    // fail.
    return ec == std::errc() && ptr == end;
}

} // namespace

ProcProcessListing::ProcProcessListing(QByteArray root, long ticksPerSecond)
    : m_root(std::move(root))
    , m_ticksPerSecond(ticksPerSecond > 0 ? ticksPerSecond : ::sysconf(_SC_CLK_TCK))
{
    // parseStat() divides by this value, so it must be positive even when sysconf() reports
    // failure with -1.
    if (m_ticksPerSecond <= 0)
        m_ticksPerSecond = 100;
}

bool ProcProcessListing::parseStat(const QByteArray &stat, long ticksPerSecond, ProcessRecord &record)
{
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // After the name: state, ppid, pgrp, session, tty, tpgid, flags, minflt,
    // cminflt, majflt, cmajflt, utime, stime, …
    if (fields.size() < 13)
        return false;
    std::int32_t parent = 0;
    std::uint64_t user = 0;
    std::uint64_t system = 0;
    // All three numbers are parsed before the record is touched, so a failure leaves it as it was.
    if (!parseNumber(fields[1], parent) || !parseNumber(fields[11], user) || !parseNumber(fields[12], system))
        return false;
    constexpr std::uint64_t maximum = std::numeric_limits<std::uint64_t>::max();
    // The test is arranged so that it cannot overflow itself; a sum that would wrap becomes the
    // maximum.
    const std::uint64_t ticks = user > maximum - system ? maximum : user + system;
    // At 100 ticks per second, 250 ticks give 2500000000 ns. The product needs 128 bits because it
    // outgrows 64 bits beyond about 18.4 billion ticks.
    const unsigned __int128 ns = static_cast<unsigned __int128>(ticks) * 1000000000u / std::uint64_t(ticksPerSecond);
    record.parentPID = parent;
    record.cpuNanoseconds = ns > maximum ? maximum : std::uint64_t(ns);
    return true;
}

std::vector<ProcessRecord> ProcProcessListing::snapshot()
{
    std::vector<ProcessRecord> records;
    DIR *dir = ::opendir(m_root.constData());
    if (!dir)
        return records;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        std::int32_t pid = 0;
        // Skips entries such as "." and "self", which are not process ids.
        if (!parseNumber(name, pid) || pid <= 0)
            continue;
        const QByteArray folder = m_root + '/' + name + '/';
        ProcessRecord record;
        record.pid = pid;
        const QByteArray stat = readSmallFile(folder + "stat");
        if (stat.isEmpty() || !parseStat(stat, m_ticksPerSecond, record))
            continue;
        QByteArray comm = readSmallFile(folder + "comm");
        if (comm.endsWith('\n'))
            comm.chop(1);
        if (comm.isEmpty()) {
            // Without "comm", the name between the first "(" and the last ")".
            const qsizetype open = stat.indexOf('(');
            const qsizetype close = stat.lastIndexOf(')');
            // For "7 (a) b) S" this takes "a) b".
            if (open >= 0 && close > open)
                comm = stat.mid(open + 1, close - open - 1);
        }
        record.name = QString::fromUtf8(comm);
        records.push_back(std::move(record));
    }
    ::closedir(dir);
    return records;
}

} // namespace ferrick::awake
