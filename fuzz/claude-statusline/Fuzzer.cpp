// Claude status-line payloads: any bytes as the hook's file.
#include "FuzzInput.h"

#include "FerrickLimits/ClaudeStatuslineReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    (void)ferrick::limits::ClaudeStatuslineReader::parse(fuzz::bytes(data, size), 1700000000);
    return 0;
}
