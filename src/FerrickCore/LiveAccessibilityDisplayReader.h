#pragma once

#include "FerrickCore/AccessibilityDisplayReading.h"
#include "Platform/AccessibilityDisplayOptions.h"

namespace ferrick::core {

/// Reads the desktop's settings at the moment of each read, through the
/// platform source (which must outlive the reader). Nothing is cached here.
class LiveAccessibilityDisplayReader final : public AccessibilityDisplayReading
{
public:
    explicit LiveAccessibilityDisplayReader(const platform::AccessibilityDisplayOptions &options)
        : m_options(&options)
    {
    }

    bool reduceMotionEnabled() const override { return m_options->reduceMotion(); }
    bool reduceTransparencyEnabled() const override { return m_options->reduceTransparency(); }

private:
    const platform::AccessibilityDisplayOptions *m_options;
};

} // namespace ferrick::core
