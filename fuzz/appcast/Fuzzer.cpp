// The appcast: any bytes as the feed, then the choice of the best update.
#include "FuzzInput.h"

#include "FerrickUpdate/engine/Appcast.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace ferrick::update;
    const Appcast::ParseResult result = Appcast::parse(fuzz::bytes(data, size));
    (void)Appcast::bestUpdate(result.items, QStringLiteral("100"));
    (void)Appcast::bestUpdate(result.items, QStringLiteral("1.2.3"));
    return 0;
}
