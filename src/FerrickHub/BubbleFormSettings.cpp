/*
 * Reads the form once, then serves it from memory; `setForm` replaces that copy before it tells
 * anyone.
 */
#include "FerrickHub/BubbleFormSettings.h"

#include "Platform/DefaultsStore.h"

namespace ferrick::hub {

BubbleFormSettings::BubbleFormSettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_form(defaults.stringValue(key) == QStringLiteral("button") ? BubbleForm::Button : BubbleForm::EdgeNotch)
{
}

void BubbleFormSettings::setForm(BubbleForm form)
{
    if (form == m_form)
        return;
    m_form = form;
    m_changed.emit();
    // The stored word is "edge", not the enum's "edgeNotch"; loading tells only "button" apart.
    m_defaults.setValue(key, form == BubbleForm::Button ? QStringLiteral("button") : QStringLiteral("edge"));
    if (onChanged)
        onChanged();
}

} // namespace ferrick::hub
