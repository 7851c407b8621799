#pragma once

#include "FerrickUpdate/engine/UpdateUserDriver.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QHBoxLayout;

namespace ferrick::design {
class AccentStore;
class DSButton;
class DSProgressBar;
} // namespace ferrick::design

namespace ferrick::app {

/// The software-update window in the design kit's look: checking, up to date,
/// a new version with its notes, download progress, preparing, "Install and
/// Relaunch" and errors, one window reused for the whole session. Closing the
/// window while a question is open answers "later". Main thread only.
class UpdateWindow final : public QWidget, public ferrick::update::UpdateUserDriver
{
    Q_OBJECT

public:
    /// `currentVersion` is what this build calls itself ("0.23.0").
    UpdateWindow(design::AccentStore &accentStore, QString currentVersion, QWidget *parent = nullptr);
    ~UpdateWindow() override;

    void showCheckingForUpdates() override;
    void showUpdateFound(const ferrick::update::AppcastItem &item, bool userInitiated,
                         std::function<void(FoundChoice)> reply) override;
    void showUpToDate(const QString &message) override;
    void showDownloadStarted() override;
    void showDownloadProgress(qint64 received, qint64 expected) override;
    void showExtractionStarted() override;
    void showReadyToInstallAndRelaunch(std::function<void(bool installNow)> reply) override;
    void showInstalling(bool applicationTerminated) override;
    void showUpdateError(const QString &message) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;

    // What the window shows, for tests.
    QString titleText() const;
    QString messageText() const;
    QString notesText() const;
    QStringList buttonTitles() const;
    double progress() const;
    /// Presses the button titled `title`; false when there is none.
    bool press(const QString &title);

    /// "12.3 MB of 40.0 MB"
    static QString progressText(qint64 received, qint64 expected);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Button {
        QString title;
        bool primary = false;
        std::function<void()> action;
    };
    void present(const QString &title, const QString &message, const QString &notes, bool showsProgress,
                 QList<Button> buttons);
    void applyDesign();

    QString m_currentVersion;
    QLabel *m_title;
    QLabel *m_message;
    QLabel *m_notes;
    design::DSProgressBar *m_progress;
    QHBoxLayout *m_buttonRow;
    QList<QPointer<design::DSButton>> m_buttons;
    /// Answers the open question with "later" when the window is closed.
    std::function<void()> m_onClose;
};

} // namespace ferrick::app
