#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;

namespace ferrick::design {
class AccentStore;
class DSButton;
} // namespace ferrick::design

namespace ferrick::app {

/// A question in a window of its own, in the design kit's look: a message in
/// bold, an informative text below it and a row of buttons at the bottom
/// right, left to right in the given order. The default button is drawn as
/// the primary one, holds the keyboard's focus and answers Return; Escape,
/// closing the window and destroying it unanswered give the cancel answer.
/// Answers once, then closes; never runs a nested event loop. Main thread only.
class QuestionWindow : public QWidget
{
    Q_OBJECT

public:
    struct Question {
        QString windowTitle;
        QString message;
        QString informativeText;
        QStringList buttons;
        /// The button Return chooses and the keyboard starts on.
        int defaultButton = 0;
        /// The answer of Escape and of closing the window: a button's index,
        /// or -1 for no button.
        int cancelAnswer = -1;
        /// Only a click chooses the other buttons: the keyboard never reaches them.
        bool keyboardStaysOnDefault = false;
        Qt::WindowModality modality = Qt::NonModal;
        QString objectName;
    };

    /// A question of the shell's own: titled "Ondrel", the first button the
    /// default one, the last the cancel answer, and nothing else of Ondrel's
    /// waiting on the answer (non-modal).
    static Question shellQuestion(const QString &message, const QString &informativeText, const QStringList &buttons);

    /// Shows the question from the event loop, so the call returns first, in
    /// the middle of the primary screen and above the open hub
    /// (CentredWindow::present), deleted once closed.
    static void ask(design::AccentStore &accentStore, Question question, std::function<void(int chosen)> answered);

    QuestionWindow(design::AccentStore &accentStore, Question question, std::function<void(int chosen)> answered,
                   QWidget *parent = nullptr);
    /// A question destroyed unanswered gives the cancel answer.
    ~QuestionWindow() override;

    QString messageShown() const;
    QString informativeTextShown() const;
    QStringList buttonTitles() const;
    /// Presses the button titled `title`; false when there is none.
    bool press(const QString &title);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void answer(int chosen);
    void applyDesign();

    QLabel *m_message;
    QLabel *m_informative;
    QList<design::DSButton *> m_buttons;
    int m_defaultButton;
    int m_cancelAnswer;
    std::function<void(int)> m_answered;
};

} // namespace ferrick::app
