// The MPRIS read answer: any text as the reader's output.
#include "FuzzInput.h"

#include "FerrickMedia/MprisReadParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    (void)ferrick::media::MprisReadParser::parse(fuzz::text(data, size));
    return 0;
}
