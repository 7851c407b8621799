#pragma once

#include <QString>

namespace ferrick::platform::LoopbackHost {

/// Whether a URL's host names this computer's loopback interface: "localhost"
/// (any case), an IPv4 address in 127.0.0.0/8, "::1", or an IPv4-mapped IPv6
/// address of 127.0.0.0/8. Other names are not looked up, so a name that
/// merely resolves to a loopback address does not count.
bool isLoopback(const QString &host);

} // namespace ferrick::platform::LoopbackHost
