/*
 * Puts one permission question at a time in a window and hands its answer to the caller's
 * callback. ask() stores the callback and builds the view; the buttons, closing the window, a
 * newer ask() and the destructor lead to finish(). A set m_answer means that a question is still
 * open.
 */
#include "FerrickApp/permissions/ConsentDialog.h"

#include "FerrickApp/shell/CentredWindow.h"
#include "FerrickApp/permissions/ConsentPromptView.h"

#include "FerrickDesign/AccentHouse.h"
#include "FerrickPermissions/PermissionKind.h"
#include "Platform/SystemAccentColor.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace ferrick::app {

using permissions::ConsentPromptAnswer;

ConsentDialog::ConsentDialog(design::AccentStore &accentStore, platform::SystemAccentColor *systemAccent,
                             QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("OndrelConsentDialog"));
    setWindowModality(Qt::ApplicationModal);
    if (systemAccent)
        new design::AccentHouse(this, accentStore, *systemAccent);
    else
        new design::AccentHouse(this, accentStore);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window takes its size from the view and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

ConsentDialog::~ConsentDialog()
{
    // An open question still gets its one answer.
    if (m_answer)
        finish(ConsentPromptAnswer::Dismissed);
}

ConsentPromptView *ConsentDialog::view() const
{
    return m_view;
}

void ConsentDialog::ask(permissions::PermissionKind kind, std::function<void(ConsentPromptAnswer)> answer)
{
    if (m_answer)
        finish(ConsentPromptAnswer::Dismissed);
    m_answer = std::move(answer);
    // finish() has normally cleared m_view by now, and deleting null does nothing. A view can
    // remain here if the earlier question came with an empty callback.
    delete m_view;
    m_view = new ConsentPromptView(
        kind, [this] { finish(ConsentPromptAnswer::Allow); }, [this] { finish(ConsentPromptAnswer::Deny); }, this);
    layout()->addWidget(m_view);
    setWindowTitle(windowTitlePrefix + permissions::displayName(kind));
    adjustSize();
    CentredWindow::present(*this);
}

void ConsentDialog::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_answer)
        finish(ConsentPromptAnswer::Dismissed);
}

void ConsentDialog::finish(ConsentPromptAnswer answer)
{
    // m_answer is emptied before the callback runs, so a callback that calls ask() again does not
    // find its own question still open. The explicit null is needed because a moved-from
    // std::function has no defined content.
    auto callback = std::move(m_answer);
    m_answer = nullptr;
    hide();
    if (m_view) {
        m_view->hide();
        // A button press arrives here from inside that button's own signal, so the view must
        // outlive this call.
        m_view->deleteLater();
        m_view = nullptr;
    }
    if (callback)
        callback(answer);
}

} // namespace ferrick::app
