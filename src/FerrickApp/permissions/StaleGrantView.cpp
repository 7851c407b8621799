/*
 * Fills the shared explanation view with the stale-grant texts and a warning tint, its buttons
 * stacked. It also listens to the application's state, so that the caller can check the grant
 * again when the person comes back from another program.
 */
#include "FerrickApp/permissions/StaleGrantView.h"

#include "FerrickApp/permissions/PermissionText.h"

#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickPermissions/StaleGrantPolicy.h"

#include <QApplication>
#include <QVBoxLayout>

namespace ferrick::app {

using permissions::PermissionKind;

StaleGrantView::StaleGrantView(PermissionKind kind, std::function<void()> onOpenSettings, std::function<void()> onDone,
                               std::function<void()> onRecheck, QWidget *parent)
    : PermissionExplanationView(QStringLiteral("exclamationmark.shield"),
                                design::DSTint::theme(design::ThemeToken::Warning),
                                permissions::StaleGrantCopy::heading(), permissions::StaleGrantCopy::body(), 400,
                                parent)
    , m_kind(kind)
    , m_onRecheck(std::move(onRecheck))
{
    setButtons(permissions::StaleGrantCopy::openSettingsButton(), std::move(onOpenSettings),
               permissions::StaleGrantCopy::doneButton(), std::move(onDone), ButtonLayout::Stack);
    // Passing this as the context object ends the connection with the view, so the lambda cannot
    // run on a destroyed one.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // A view that exists but is hidden must not trigger checks, and calling an empty
        // std::function would throw.
        if (state == Qt::ApplicationActive && isVisible() && m_onRecheck)
            m_onRecheck();
    });
}

} // namespace ferrick::app
