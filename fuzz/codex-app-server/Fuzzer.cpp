// Codex app-server messages: any bytes as the server's output, answering request 2.
#include "FuzzInput.h"

#include "FerrickLimits/CodexAppServerRateLimitsParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    (void)ferrick::limits::CodexAppServerRateLimitsParser::snapshot(fuzz::bytes(data, size), 2, 1700000000);
    return 0;
}
