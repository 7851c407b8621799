/*
 * Gives a snapshot's image on demand and writes its raw content back to the clipboard.
 */
#include "FerrickClipboard/PasteboardSnapshot.h"

#include "Platform/Pasteboard.h"

namespace ferrick::clipboard {

std::optional<QByteArray> PasteboardSnapshot::resolvedImageData() const
{
    // Presence decides, not size: empty bytes still win over the loader, whose result is not kept,
    // so each call runs it again.
    if (imageData)
        return imageData;
    if (imageDataLoader)
        return imageDataLoader();
    return std::nullopt;
}

qint64 PasteboardSnapshot::restore(platform::Pasteboard &pasteboard) const
{
    std::vector<platform::PasteboardRepresentation> item;
    if (!rawItemRepresentations.empty()) {
        const auto &first = rawItemRepresentations.front();
        for (auto it = first.constBegin(); it != first.constEnd(); ++it)
            item.push_back({it.key(), it.value()});
    }
    // With no items the vector is empty, and this write clears the clipboard.
    return pasteboard.write(std::move(item));
}

} // namespace ferrick::clipboard
