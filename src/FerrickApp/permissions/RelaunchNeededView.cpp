/*
 * Fills the shared explanation view with the message that a restart is still needed for one
 * permission kind. The view restarts nothing itself: both buttons only run the callbacks the
 * caller passed in.
 */
#include "FerrickApp/permissions/RelaunchNeededView.h"

#include "FerrickApp/permissions/PermissionText.h"

#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickPermissions/StaleGrantPolicy.h"

#include <QApplication>
#include <QVBoxLayout>

namespace ferrick::app {

using permissions::PermissionKind;

RelaunchNeededView::RelaunchNeededView(PermissionKind kind, std::function<void()> onQuit,
                                       std::function<void()> onLater, QWidget *parent)
    : PermissionExplanationView(QStringLiteral("arrow.clockwise.circle"), std::nullopt, QStringLiteral("Almost there"),
                                QStringLiteral("Quit and reopen Ondrel to finish enabling ")
                                    + permissions::displayName(kind) + QLatin1Char('.'),
                                380, parent)
    , m_kind(kind)
{
    setButtons(QStringLiteral("Quit Ondrel"), std::move(onQuit), QStringLiteral("Later"), std::move(onLater),
               ButtonLayout::Row);
    // The button's label says only that Ondrel quits. The description also tells screen reader
    // users that they have to open it again themselves.
    primaryButton()->setAccessibleDescription(QStringLiteral("Quits Ondrel \u2014 reopen it afterward"));
}

} // namespace ferrick::app
