/*
 * Works out from the bundle path and the info dictionary whether updates are offered and which
 * feedback address to use.
 */
#include "FerrickApp/SafeModeDoors.h"

#include "FerrickApp/AppFeedback.h"

#include <QByteArray>

namespace ferrick::app::SafeModeDoors {

bool isUsablePublicKey(const QString &key)
{
    if (key.isEmpty() || key == QStringLiteral("REPLACE_WITH_SUPublicEDKey"))
        return false;
    // Strict decoding must yield exactly 32 bytes: 44 characters ending in one "=" give 33 - 1 =
    // 32.
    const auto decoded = QByteArray::fromBase64Encoding(
        key.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 turns anything outside Latin-1 into "?", which strict decoding rejects.
    return decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok && decoded.decoded.size() == 32;
}

Doors resolve(const QString &bundlePath, const QVariantMap &infoDictionary)
{
    Doors doors;
    const QVariant key = infoDictionary.value(QStringLiteral("SUPublicEDKey"));
    // The type check comes before toString, which would also turn a number into text; a missing
    // key fails it too.
    doors.updates = !bundlePath.isEmpty() && key.typeId() == QMetaType::QString && isUsablePublicKey(key.toString());
    doors.feedbackAddress = AppFeedback::feedbackAddress(infoDictionary.value(QStringLiteral("FKFeedbackEmail")));
    return doors;
}

} // namespace ferrick::app::SafeModeDoors
