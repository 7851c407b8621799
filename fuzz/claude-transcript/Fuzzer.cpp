// Claude transcripts: any bytes as the tail of a project's transcript.
#include "FuzzInput.h"

#include "FerrickLimits/ClaudeUsageReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    (void)ferrick::limits::ClaudeUsageReader::parse(fuzz::bytes(data, size), 1700000000);
    return 0;
}
