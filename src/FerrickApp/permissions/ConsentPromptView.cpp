/*
 * Words the question for one permission kind and hands it to the shared explanation layout,
 * leaving the meaning of a press to the two callbacks.
 */
#include "FerrickApp/permissions/ConsentPromptView.h"

#include "FerrickApp/permissions/PrePromptView.h"

namespace ferrick::app {

using permissions::PermissionKind;

namespace {

QString bodyFor(PermissionKind kind)
{
    // The added sentences begin with a space because they are appended directly to the text before
    // them.
    QString body = permissions::whyCopy(kind)
        + QStringLiteral(" You can change this later in Ondrel's permission settings.");
    if (permissions::requiresRelaunch(kind))
        body += QStringLiteral(" It takes effect after Ondrel restarts.");
    return body;
}

} // namespace

// No tint is passed, so the base class gives the icon tile a default-constructed one.
ConsentPromptView::ConsentPromptView(PermissionKind kind, std::function<void()> onAllow, std::function<void()> onDeny,
                                     QWidget *parent)
    : PermissionExplanationView(PrePromptView::symbol(kind), std::nullopt,
                                QStringLiteral("Allow Ondrel to use ") + permissions::displayName(kind)
                                    + QLatin1Char('?'),
                                bodyFor(kind), 380, parent)
    , m_kind(kind)
{
    setButtons(QStringLiteral("Allow"), std::move(onAllow), QStringLiteral("Deny"), std::move(onDeny),
               ButtonLayout::Row);
}

} // namespace ferrick::app
