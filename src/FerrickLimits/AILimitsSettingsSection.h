#pragma once

#include "FerrickLimits/LimitsReadings.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::design {
class DSKeyedRows;
}
namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::limits {

class LimitsNotificationAuthorizing;

/// The AI limits page of the settings: connecting Claude Code's status line
/// (a request to paste into Claude Code or a snippet for its settings file;
/// the page writes the hook script, never Claude Code's settings) and the
/// switches of plan usage, live Codex limits and the threshold notifications.
/// It keeps no model: each time it comes into view it reads the files and
/// defaults again and rewrites the hook script. Its rows are made once and
/// then changed in place, so a pressed button or switch keeps the focus.
/// Main thread only.
class AILimitsSettingsSection final : public QWidget
{
    Q_OBJECT

public:
    struct Inputs {
        /// Ondrel's data folder (holds "limits/").
        QString dataDirectory;
        /// The person's home folder (holds ".claude/settings.json").
        QString home;
        platform::DefaultsStore *defaults = nullptr;
        /// Null: notifications count as refused.
        std::shared_ptr<LimitsNotificationAuthorizing> authorizer;
        /// Puts text on the clipboard.
        std::function<void(const QString &)> copyText;
        /// Stops any Codex run started for live limits.
        std::function<void()> cancelCodexStarts;
    };

    static inline const QString codexLiveKey = QStringLiteral("ferrick.limits.codexAppServerEnabled");
    static inline const QString deniedCaption = QStringLiteral(
        "No notification service is running, or notifications are turned off for Ondrel in the desktop's settings.");

    explicit AILimitsSettingsSection(Inputs inputs, QWidget *parent = nullptr);
    ~AILimitsSettingsSection() override;

    /// The text "Copy request" puts on the clipboard.
    static QString requestText(const QString &statuslineFile);

    /// Reads the state again and rewrites the hook script (also on every showing).
    void refresh();

    QStringList rowTitles() const;
    QWidget *row(const QString &title) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void scheduleRebuild();
    void copy(const QString &text, bool &flag);
    QWidget *makeRow(const QString &title);

    Inputs m_inputs;
    ClaudeStatuslineState m_statuslineState = LimitsNotConfigured{};
    std::optional<QString> m_existingCommand;
    bool m_copiedPrompt = false;
    bool m_copiedJSON = false;
    bool m_claudePlanUsageEnabled = false;
    bool m_codexLiveEnabled = false;
    bool m_thresholdNotificationsEnabled = false;
    bool m_thresholdNotificationsDeniedBySystem = false;
    bool m_rebuildPending = false;
    std::unique_ptr<design::DSKeyedRows> m_rows;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ferrick::limits
