#pragma once

#include "FerrickApp/shell/SafeModeMenu.h"

#include <QWidget>

namespace ferrick::app {

/// Safe mode's own small window, for a desktop that shows no tray icons: the
/// notes of the safe-mode menu, one button per door ("Check for Updates…",
/// "Send Feedback…", "Quit Ondrel"). Nothing else of Ondrel runs, so closing
/// the window quits as "Quit Ondrel" does. Main thread only.
class SafeModeWindow final : public QWidget
{
    Q_OBJECT

public:
    SafeModeWindow(const SafeModeMenu::Actions &actions, bool updates, bool feedback, QWidget *parent = nullptr);
    ~SafeModeWindow() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void()> m_quit;
};

} // namespace ferrick::app
