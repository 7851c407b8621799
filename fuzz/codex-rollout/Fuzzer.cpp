// Codex rollouts: any bytes as the tail of a session file.
#include "FuzzInput.h"

#include "FerrickLimits/CodexLimitsReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    (void)ferrick::limits::CodexLimitsReader::parseLastUsableLine(fuzz::bytes(data, size), 1700000000);
    return 0;
}
