#pragma once

#include "FerrickPermissions/ConsentPrompting.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace ferrick::design {
class AccentStore;
}
namespace ferrick::platform {
class SystemAccentColor;
}

namespace ferrick::app {

class ConsentPromptView;

/// Ondrel's permission dialog, the stand-in for the system's prompt: an
/// ordinary window (application-modal, shown without a nested event loop) in
/// the design kit's look. The person's answer resolves the request: Allow,
/// Deny, or closing the window (Dismissed). A new question while one is open
/// answers the open one Dismissed first. Main thread only.
class ConsentDialog final : public QWidget, public permissions::ConsentPrompting
{
    Q_OBJECT

public:
    static inline const QString windowTitlePrefix = QStringLiteral("Ondrel \u2014 Allow ");

    ConsentDialog(design::AccentStore &accentStore, platform::SystemAccentColor *systemAccent,
                  QWidget *parent = nullptr);
    ~ConsentDialog() override;

    void ask(permissions::PermissionKind kind, std::function<void(permissions::ConsentPromptAnswer)> answer) override;
    /// The question on screen; null when none is.
    ConsentPromptView *view() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void finish(permissions::ConsentPromptAnswer answer);

    QPointer<ConsentPromptView> m_view;
    std::function<void(permissions::ConsentPromptAnswer)> m_answer;
};

} // namespace ferrick::app
