/*
 * Loads the two options once at construction and afterwards writes each accepted change through to
 * the store. The cut-off in memory is always one of allowedCutoffs, since both the load and the
 * setter check it.
 */
#include "FerrickAwake/KeepAwakeSettings.h"

#include "Platform/DefaultsStore.h"

#include <algorithm>

namespace ferrick::awake {

namespace {
bool isAllowed(int value)
{
    return std::ranges::find(KeepAwakeSettings::allowedCutoffs, value) != KeepAwakeSettings::allowedCutoffs.end();
}
} // namespace

KeepAwakeSettings::KeepAwakeSettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
{
    const QVariant display = defaults.value(keepsDisplayOnKey);
    if (display.typeId() == QMetaType::Bool)
        m_keepsDisplayOn = display.toBool();
    // Only a stored integer counts: a boolean or a floating-point number (even
    // 10.0) keeps the default.
    const QVariant cutoff = defaults.value(lowBatteryCutoffKey);
    if (platform::DefaultsStore::isIntegerTypeId(cutoff.typeId())) {
        bool ok = false;
        const qlonglong value = cutoff.toLongLong(&ok);
        // Clamping before the narrowing keeps large values from wrapping into allowed ones:
        // 4294967306 would become 10 as an int, but is clamped to 101 and rejected.
        if (ok && isAllowed(int(std::clamp<qlonglong>(value, -1, 101))))
            m_lowBatteryCutoff = int(value);
    }
}

void KeepAwakeSettings::setKeepsDisplayOn(bool value)
{
    m_keepsDisplayOn = value;
    m_defaults.setValue(keepsDisplayOnKey, value);
    // Called last, so a handler that reads the getter sees the new value.
    if (onChanged)
        onChanged();
}

void KeepAwakeSettings::setLowBatteryCutoff(int value)
{
    if (!isAllowed(value))
        return;
    m_lowBatteryCutoff = value;
    m_defaults.setValue(lowBatteryCutoffKey, qint64(value));
    if (onChanged)
        onChanged();
}

} // namespace ferrick::awake
