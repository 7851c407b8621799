#pragma once

#include <QByteArray>
#include <QString>

namespace ferrick::update {

/// Ed25519 signatures of update archives (libsodium).
namespace UpdateSignature {

/// Whether `signatureBase64` (strict Base64 of 64 bytes) is a valid signature
/// of the file at `path` by `publicKey` (32 bytes). False for anything
/// malformed, a file that cannot be read, or one larger than `maxBytes`.
bool verifyFile(const QString &path, const QString &signatureBase64, const QByteArray &publicKey, qint64 maxBytes);

/// The same over bytes in memory.
bool verify(const QByteArray &message, const QString &signatureBase64, const QByteArray &publicKey);

} // namespace UpdateSignature

} // namespace ferrick::update
