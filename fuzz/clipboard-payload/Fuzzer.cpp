// Clipboard payloads: the first byte picks the payload kind (RTF, HTML, a
// uri-list or gnome file list, a text target), the rest is the payload.
#include "FuzzInput.h"

#include "FerrickClipboard/PasteboardTypeTable.h"
#include "FerrickClipboard/RichTextPayload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace ferrick::clipboard;
    if (size == 0)
        return 0;
    const QByteArray payload = fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0:
        (void)RichTextPayload::plainTextFromRTF(payload);
        break;
    case 1:
        (void)RichTextPayload::plainTextFromHTML(PasteboardTypeTable::htmlAsUtf8(payload));
        break;
    case 2:
        (void)PasteboardTypeTable::fileURLs(payload);
        break;
    case 3:
        (void)PasteboardTypeTable::decodeText(QStringLiteral("STRING"), payload);
        (void)PasteboardTypeTable::decodeText(QStringLiteral("UTF8_STRING"), payload);
        break;
    default:
        (void)PasteboardTypeTable::htmlAsUtf8(payload);
        break;
    }
    return 0;
}
