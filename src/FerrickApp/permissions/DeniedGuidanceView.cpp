/*
 * Tells the person how to turn on a permission they refused, in the shared explanation layout. The
 * base constructor sets the heading and body, then the numbered steps go in under the body, and
 * the buttons come last. What a press does is up to the callbacks passed in.
 */
#include "FerrickApp/permissions/DeniedGuidanceView.h"

#include "FerrickApp/permissions/PermissionText.h"

#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickPermissions/StaleGrantPolicy.h"

#include <QApplication>
#include <QVBoxLayout>

namespace ferrick::app {

using permissions::PermissionKind;

DeniedGuidanceView::DeniedGuidanceView(PermissionKind kind, std::function<void()> onOpenSettings,
                                       std::function<void()> onDone, QWidget *parent)
    : PermissionExplanationView(QStringLiteral("exclamationmark.shield"),
                                design::DSTint::theme(design::ThemeToken::Warning),
                                QStringLiteral("Ondrel won't ask again"),
                                QStringLiteral("You turned down ") + permissions::displayName(kind)
                                    + QStringLiteral(". Ondrel asks only once; to turn it on yourself:"),
                                400, parent)
    , m_kind(kind)
{
    const QString name = permissions::displayName(kind);
    m_steps = new PermissionText(QStringLiteral("1.  Open Settings \u25B8 Permissions\n2.  Press Allow next to ") + name,
                                 design::DSFont::body, [](const design::DesignEnvironment &env) {
                                     return design::DSInk::color(design::DSInkRole::Secondary, env);
                                 });
    // The steps are created without a parent; adding them to the layout gives them to this view.
    // As a PermissionText they also get the wrap width there, 400 - 40 = 360.
    addDetail(m_steps);
    setButtons(QStringLiteral("Open Settings \u25B8 Permissions \u25B8 ") + name, std::move(onOpenSettings),
               QStringLiteral("Done"), std::move(onDone), ButtonLayout::Stack);
    // primaryButton() is null until setButtons() has run. The spoken name uses commas in place of
    // the arrows in the visible title.
    primaryButton()->setAccessibleName(QStringLiteral("Open Settings, Permissions, ") + name);
    primaryButton()->setAccessibleDescription(QStringLiteral("Opens Ondrel's permission settings"));
}

} // namespace ferrick::app
