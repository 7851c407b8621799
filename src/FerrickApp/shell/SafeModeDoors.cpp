/*
 * Decides from the bundle's path and its info dictionary whether safe mode may offer updates and
 * feedback.
 */
#include "FerrickApp/shell/SafeModeDoors.h"

#include "FerrickApp/shell/AppFeedback.h"

#include "FerrickUpdate/UpdatePolicy.h"

namespace ferrick::app::SafeModeDoors {

bool isUsablePublicKey(const QString &key)
{
    return update::UpdatePolicy::isUsableEdDSAPublicKey(key);
}

Doors resolve(const QString &bundlePath, const QVariantMap &infoDictionary)
{
    Doors doors;
    const QVariant key = infoDictionary.value(QStringLiteral("SUPublicEDKey"));
    // The type is checked first because toString() would also turn a number into text; a missing
    // key fails here too.
    doors.updates = !bundlePath.isEmpty() && key.typeId() == QMetaType::QString && isUsablePublicKey(key.toString());
    doors.feedbackAddress = AppFeedback::feedbackAddress(infoDictionary.value(QStringLiteral("FKFeedbackEmail")));
    return doors;
}

} // namespace ferrick::app::SafeModeDoors
