/*
 * Words the question asked before an update interrupts work and reduces the button pressed to one
 * boolean. Both ask() and the constructor use the same question and the same answer adapter, so
 * they cannot drift apart.
 */
#include "FerrickApp/updates/UpdateInterruptionAlert.h"

namespace ferrick::app {

namespace {

// These positions must match the order of question.buttons below; swapping the titles alone would
// invert the answer.
constexpr int updateNowIndex = 0;
constexpr int waitIndex = 1;

// Index 0 reports true and index 1 reports false, as would any other index. An empty completion is
// skipped, since calling it would throw.
std::function<void(int)> answeredUpdateNow(std::function<void(bool)> completion)
{
    return [completion = std::move(completion)](int chosen) {
        if (completion)
            completion(chosen == updateNowIndex);
    };
}

} // namespace

QString UpdateInterruptionAlert::informativeText(const QStringList &reasons)
{
    QStringList parts = reasons;
    // With no reasons this sentence is the whole text; otherwise it is the last paragraph after
    // them.
    parts.append(QStringLiteral("Choose Wait to update when this work is finished."));
    return parts.join(QStringLiteral("\n\n"));
}

QuestionWindow::Question UpdateInterruptionAlert::question(const QStringList &reasons)
{
    Question question;
    question.windowTitle = QStringLiteral("Software Update");
    question.message = message;
    question.informativeText = informativeText(reasons);
    question.buttons = {updateNowTitle, waitTitle};
    // Only a deliberate press updates now: the keyboard's focus and Return stay on Wait.
    question.defaultButton = waitIndex;
    // Dismissing the question counts as Wait, so the completion gets false.
    question.cancelAnswer = waitIndex;
    question.keyboardStaysOnDefault = true;
    question.modality = Qt::ApplicationModal;
    question.objectName = objectNameForTests;
    return question;
}

void UpdateInterruptionAlert::ask(design::AccentStore &accentStore, const QStringList &reasons,
                                  std::function<void(bool updateNow)> completion)
{
    QuestionWindow::ask(accentStore, question(reasons), answeredUpdateNow(std::move(completion)));
}

UpdateInterruptionAlert::UpdateInterruptionAlert(design::AccentStore &accentStore, const QStringList &reasons,
                                                 std::function<void(bool updateNow)> completion, QWidget *parent)
    : QuestionWindow(accentStore, question(reasons), answeredUpdateNow(std::move(completion)), parent)
{
}

} // namespace ferrick::app
