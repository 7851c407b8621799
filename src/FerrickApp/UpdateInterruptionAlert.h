#pragma once

#include <QPointer>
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

/// The question before an update's relaunch would destroy work in progress, in
/// the design kit's look: "Update Ondrel now?", the reasons, and the buttons
/// "Update Now" and "Wait". Return and Escape mean Wait, and so does closing
/// the window; "Update Now" is only chosen by pressing it. An ordinary
/// application-modal window (no nested event loop) that answers once and then
/// deletes itself. Main thread only.
class UpdateInterruptionAlert final : public QWidget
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

    /// Shows the question from the event loop, so the call returns first.
    /// `completion` gets true exactly for "Update Now".
    static void ask(design::AccentStore &accentStore, const QStringList &reasons,
                    std::function<void(bool updateNow)> completion);

    UpdateInterruptionAlert(design::AccentStore &accentStore, const QStringList &reasons,
                            std::function<void(bool updateNow)> completion, QWidget *parent = nullptr);
    /// An alert destroyed unanswered answers Wait.
    ~UpdateInterruptionAlert() override;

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
    void answer(bool updateNow);
    void applyDesign();

    QLabel *m_title;
    QLabel *m_informative;
    design::DSButton *m_updateNow;
    design::DSButton *m_wait;
    std::function<void(bool)> m_completion;
};

} // namespace ferrick::app
