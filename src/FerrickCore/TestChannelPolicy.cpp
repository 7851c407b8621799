/*
 * Opens the test-channel gate when the bundle's value is exactly the expected string.
 */
#include "FerrickCore/TestChannelPolicy.h"

#include "Platform/ApplicationBundle.h"

namespace ferrick::core::TestChannelPolicy {

bool allowed(const std::optional<QString> &flag)
{
    return flag && *flag == QStringLiteral("YES");
}

bool allowedInThisBuild(const platform::ApplicationBundle &bundle)
{
    const QVariant value = bundle.infoValue(infoKey);
    // Checked before toString(), which would also convert other types, such as a byte array, into
    // text.
    if (value.typeId() != QMetaType::QString)
        return false;
    return allowed(value.toString());
}

} // namespace ferrick::core::TestChannelPolicy
