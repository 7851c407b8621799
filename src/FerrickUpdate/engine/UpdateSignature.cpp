/*
 * Checks Ed25519 signatures with libsodium, over bytes in memory or over a whole file read under a
 * size cap. The file path ends in the in-memory check, and every failure comes back as plain
 * false.
 */
#include "FerrickUpdate/engine/UpdateSignature.h"

#include <QFile>

#include <sodium.h>

namespace ferrick::update::UpdateSignature {

bool verify(const QByteArray &message, const QString &signatureBase64, const QByteArray &publicKey)
{
    // sodium_init returns 1 when it has already run, so only a negative result is a failure. The
    // key length is checked because libsodium receives a bare pointer.
    if (sodium_init() < 0 || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(
        signatureBase64.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok
        || decoded.decoded.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(decoded.decoded.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData()))
        == 0;
}

bool verifyFile(const QString &path, const QString &signatureBase64, const QByteArray &publicKey, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
        return false;
    // Asking for one byte past the cap exposes a file that grew after the size test.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() != file.size() || bytes.size() > maxBytes)
        return false;
    return verify(bytes, signatureBase64, publicKey);
}

} // namespace ferrick::update::UpdateSignature
