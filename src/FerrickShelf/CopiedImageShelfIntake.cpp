/*
 * Decides for each copied image whether it goes on the shelf, and keeps a word for the outcome.
 * receive() tests the switches and the source first, so unwanted data is neither decoded nor
 * hashed; then it decodes, compares with the last accepted hash, converts and adds.
 */
#include "FerrickShelf/CopiedImageShelfIntake.h"

#include "FerrickShelf/ShelfController.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>

namespace ferrick::shelf {

CopiedImageShelfIntake::CopiedImageShelfIntake(ShelfController &controller, std::optional<QString> ownBundleID)
    : m_controller(controller)
    , m_ownBundleID(std::move(ownBundleID))
{
}

void CopiedImageShelfIntake::receive(const QByteArray &data, const std::optional<QString> &sourceBundleID)
{
    if (!m_moduleStarted) {
        m_lastDecision = QStringLiteral("module-off");
        return;
    }
    if (!m_controller.putCopiedImages()) {
        m_lastDecision = QStringLiteral("toggle-off");
        return;
    }
    if (m_ownBundleID && sourceBundleID && *m_ownBundleID == *sourceBundleID) {
        m_lastDecision = QStringLiteral("own-app");
        return;
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asked before read(), because format() needs data the handler can still read.
    const QByteArray format = reader.format();
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        m_lastDecision = QStringLiteral("undecodable");
        return;
    }
    // The hash covers the bytes as received, not the PNG made from them. Only the last accepted
    // image is compared: A, A adds one, while A, B, A adds three.
    const QByteArray hash = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    if (m_lastAcceptedHash && *m_lastAcceptedHash == hash) {
        m_lastDecision = QStringLiteral("duplicate");
        return;
    }
    // PNG is kept byte for byte; anything else becomes PNG of its first image.
    QByteArray png = data;
    if (format != "png") {
        png.clear();
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        if (!image.save(&out, "PNG")) {
            m_lastDecision = QStringLiteral("undecodable");
            return;
        }
    }
    // A refused image leaves the stored hash alone, so the same bytes can be tried again.
    if (!m_controller.add(ShelfImage{png, QStringLiteral("png")}))
        return;
    m_lastAcceptedHash = hash;
    m_lastDecision = QStringLiteral("added");
    ++m_acceptedCount;
}

} // namespace ferrick::shelf
