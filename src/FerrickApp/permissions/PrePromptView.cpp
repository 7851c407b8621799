/*
 * Fills the shared explanation view with the icon, heading and reason for one permission kind, and
 * wires its two buttons to the caller's callbacks. The base class does the layout; this class only
 * picks the content and remembers the kind.
 */
#include "FerrickApp/permissions/PrePromptView.h"

#include "FerrickApp/permissions/PermissionText.h"

#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickPermissions/StaleGrantPolicy.h"

#include <QApplication>
#include <QVBoxLayout>

namespace ferrick::app {

using permissions::PermissionKind;

QString PrePromptView::symbol(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::Accessibility:
        return QStringLiteral("accessibility");
    case PermissionKind::ScreenRecording:
        return QStringLiteral("rectangle.on.rectangle");
    case PermissionKind::InputMonitoring:
        return QStringLiteral("keyboard");
    case PermissionKind::Microphone:
        return QStringLiteral("mic");
    case PermissionKind::Calendar:
        return QStringLiteral("calendar");
    case PermissionKind::AudioCapture:
        return QStringLiteral("waveform");
    }
    // Reached only by a value outside the enumerators above. The switch has no default, so
    // compilers that check for it can warn when a new kind has no icon.
    return {};
}

// symbol() can be called while the base is still being constructed because it is static and
// touches no member.
PrePromptView::PrePromptView(PermissionKind kind, std::function<void()> onContinue, std::function<void()> onNotNow,
                             QWidget *parent)
    : PermissionExplanationView(symbol(kind), std::nullopt,
                                QStringLiteral("Ondrel needs ") + permissions::displayName(kind),
                                permissions::whyCopy(kind), 380, parent)
    , m_kind(kind)
{
    setButtons(QStringLiteral("Continue"), std::move(onContinue), QStringLiteral("Not now"), std::move(onNotNow),
               ButtonLayout::Row);
}

} // namespace ferrick::app
