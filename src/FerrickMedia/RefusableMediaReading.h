#pragma once

#include "FerrickMedia/MediaReaderSettings.h"
#include "FerrickMedia/MediaReading.h"

#include <optional>

namespace ferrick::media {

/// A reader that can give up with a reason.
class RefusableMediaReading : public MediaReading
{
public:
    /// Why it last gave up; none when it has not.
    virtual std::optional<MediaReaderRefusal> lastRefusal() const = 0;
};

} // namespace ferrick::media
