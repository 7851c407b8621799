/*
 * Puts text, images, rich data, multi-format payloads and files on the system clipboard,
 * translating each into the representations the type table gives. The capture service, when there
 * is one, is told first, since a write could otherwise be noticed before its suppression is armed.
 * What it is told is derived from the same data as the write, so the two can be matched.
 */
#include "FerrickApp/clipboard/AppPasteboardWriter.h"

#include "FerrickClipboard/ClipboardCaptureService.h"
#include "FerrickClipboard/ImageThumbnailer.h"
#include "FerrickClipboard/MultiRepresentationPayload.h"
#include "FerrickClipboard/PasteboardTypeTable.h"
#include "FerrickClipboard/RichRepUTI.h"
#include "FerrickClipboard/RichTextPayload.h"

#include "Platform/Pasteboard.h"

namespace ferrick::app {

using namespace clipboard;

namespace {

void append(std::vector<platform::PasteboardRepresentation> &to, std::vector<platform::PasteboardRepresentation> from)
{
    for (auto &rep : from)
        to.push_back(std::move(rep));
}

} // namespace

AppPasteboardWriter::AppPasteboardWriter(platform::Pasteboard &pasteboard, ClipboardCaptureService *captureService)
    : m_pasteboard(pasteboard)
    , m_capture(captureService)
{
}

void AppPasteboardWriter::copy(const QString &text)
{
    if (m_capture)
        m_capture->suppressOnce(text);
    m_pasteboard.write(PasteboardTypeTable::textRepresentations(text));
}

void AppPasteboardWriter::copyImage(const QByteArray &data)
{
    // Converted before suppression is armed, so the service is given exactly the bytes that are
    // written, not the input they came from.
    const QByteArray png = ImageThumbnailer::pngData(data).value_or(data);
    if (m_capture)
        m_capture->suppressOnceImageData(png);
    m_pasteboard.write({{PasteboardTypeTable::pngTarget(), png}});
}

void AppPasteboardWriter::copyRich(const QByteArray &data, ClipboardItemKind kind, const QString &plainFallback)
{
    // The text is taken from the rich data itself; plainFallback is used only when that yields
    // nothing.
    const QString plain = RichTextPayload::plainText(data, kind).value_or(plainFallback);
    if (m_capture)
        m_capture->suppressOnceRichData(data);
    std::vector<platform::PasteboardRepresentation> reps =
        PasteboardTypeTable::representationsFor(kind == ClipboardItemKind::Html ? RichRepUTI::html() : RichRepUTI::rtf(), data);
    // Appended after the rich representations, so a program that cannot take HTML or RTF still
    // finds plain text.
    append(reps, PasteboardTypeTable::textRepresentations(plain));
    m_pasteboard.write(std::move(reps));
}

void AppPasteboardWriter::copyMulti(const MultiRepresentationPayload &payload)
{
    if (m_capture)
        m_capture->suppressOnceMultiHash(payload.canonicalHash());
    std::vector<platform::PasteboardRepresentation> reps;
    // The payload sets the order; a name it lists without data is skipped, so no empty
    // representation is offered.
    for (const QString &name : payload.writeBackOrder()) {
        if (payload.reps().contains(name))
            append(reps, PasteboardTypeTable::representationsFor(name, payload.reps().value(name)));
    }
    m_pasteboard.write(std::move(reps));
}

void AppPasteboardWriter::copyFiles(const QList<QUrl> &files)
{
    if (m_capture) {
        // The service is handed the pasteboard and does this write itself, so returning here
        // avoids a second one.
        m_capture->writeBack(files, m_pasteboard);
        return;
    }
    m_pasteboard.write(PasteboardTypeTable::fileRepresentations(files));
}

} // namespace ferrick::app
