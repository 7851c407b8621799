/*
 * Runs isLoopback over a table of host strings, each paired with the expected answer.
 */
#include "Platform/LoopbackHost.h"

#include <gtest/gtest.h>

using ferrick::platform::LoopbackHost::isLoopback;

TEST(LoopbackHost, OnlyThisComputersOwnAddressesCount)
{
    // Accepted rows cover letter case, the 127 block, bracketed IPv6 and IPv4-mapped IPv6; refused
    // ones include names that merely begin with a loopback host.
    const std::pair<const char *, bool> rows[] = {
        {"localhost", true},
        {"LocalHost", true},
        {"127.0.0.1", true},
        {"127.9.8.7", true},
        {"::1", true},
        {"[::1]", true},
        {"::ffff:127.0.0.1", true},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"::ffff:10.0.0.1", false},
        {"::", false},
        {"0.0.0.0", false},
        {"localhost.example.com", false},
        {"127.0.0.1.example.com", false},
        {"", false},
    };
    for (const auto &[host, loopback] : rows)
        EXPECT_EQ(isLoopback(QString::fromLatin1(host)), loopback) << host;
}
