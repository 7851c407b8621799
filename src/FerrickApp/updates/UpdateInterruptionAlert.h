#pragma once

#include "FerrickApp/shell/QuestionWindow.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace ferrick::app {

/// The question before an update's relaunch would destroy work in progress:
/// "Update Ondrel now?", the reasons, and the buttons "Update Now" and
/// "Wait". Return and Escape mean Wait, and so does closing the window;
/// "Update Now" is only chosen by pressing it. An application-modal window
/// (no nested event loop) that answers once and then deletes itself. Main
/// thread only.
class UpdateInterruptionAlert final : public QuestionWindow
{
    Q_OBJECT

public:
    inline static const QString message = QStringLiteral("Update Ondrel now?");
    inline static const QString updateNowTitle = QStringLiteral("Update Now");
    inline static const QString waitTitle = QStringLiteral("Wait");
    inline static const QString objectNameForTests = QStringLiteral("OndrelUpdateInterruptionAlert");

    /// The reasons, then "Choose Wait to update when this work is finished.",
    /// separated by one empty line.
    static QString informativeText(const QStringList &reasons);
    /// The question for these reasons.
    static Question question(const QStringList &reasons);

    /// Shows the question from the event loop, so the call returns first.
    /// `completion` gets true exactly for "Update Now".
    static void ask(design::AccentStore &accentStore, const QStringList &reasons,
                    std::function<void(bool updateNow)> completion);

    /// An alert destroyed unanswered answers Wait.
    UpdateInterruptionAlert(design::AccentStore &accentStore, const QStringList &reasons,
                            std::function<void(bool updateNow)> completion, QWidget *parent = nullptr);
};

} // namespace ferrick::app
