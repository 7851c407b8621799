#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace ferrick::design {
class DSSlider;
}

namespace ferrick::settings {

/// The hub panel's Previews tab: Dock previews on or off and their delay, the
/// window switcher on or off (with why it is silent when Alt+Tab is held by
/// another program), and the Accessibility and Screen Recording grants both
/// features need. The page keeps nothing itself: its controls write through
/// the setters it is given, and grants are asked for through the permission
/// coordinator. When it comes on screen, and whenever the permissions change,
/// it reads both grants and hands them to both features. Nothing on it is ever
/// disabled. Main thread only.
class PreviewsTab final : public QWidget
{

public:
    enum class Grant { Accessibility, ScreenRecording };

    struct Switcher {
        std::function<bool()> isEnabled;
        std::function<void(bool)> setEnabled;
        /// Re-checks the switcher's keys after a grant refresh.
        std::function<void()> reconcile;
        /// Why the switcher has no keys although it is on; empty: nothing to say.
        std::function<QString()> cause;
        /// Subscribes to changes of the cause.
        std::function<core::Subscription(std::function<void()>)> observeCause;
    };

    struct Inputs {
        std::function<bool()> dockPreviewsEnabled;
        std::function<void(bool)> setDockPreviewsEnabled;
        std::function<double()> hoverDelaySeconds;
        std::function<void(double)> setHoverDelay;
        /// Hands the grants just read to Dock previews.
        std::function<void(bool accessibility, bool screenRecording)> setDockGrants;
        /// Absent: the page has no switcher section.
        std::optional<Switcher> switcher;
        /// Whether a grant is held now.
        std::function<bool(Grant)> isGranted;
        /// Asks for a grant when it is not held (the coordinator decides what follows).
        std::function<void(Grant)> requestIfNeeded;
        /// Subscribes to changes of the permission record.
        std::function<core::Subscription(std::function<void()>)> observePermissions;
        /// The full path of `ondrel-privacy`, for the hint after an unanswered request.
        QString privacyToolPath = QStringLiteral("ondrel-privacy");
    };

    // Texts.
    static inline const QString enableTitle = QStringLiteral("Enable Dock Previews");
    static inline const QString enableCaption = QStringLiteral("Show window thumbnails when hovering a Dock icon");
    static inline const QString delayTitle = QStringLiteral("Preview delay");
    static inline const QString switcherTitle = QStringLiteral("Window switcher");
    static inline const QString switcherCaption = QStringLiteral(
        "Hold Alt and press Tab to see every open window. Release Alt to bring the selected one to the front.");
    static inline const QString switcherNeedsAccessibility =
        QStringLiteral("Needs Accessibility to catch the shortcut and bring windows forward.");
    static inline const QString switcherWithoutScreenRecording =
        QStringLiteral("Without Screen Recording you see app icons instead of window pictures.");
    static inline const QString switcherClosingNote = QStringLiteral(
        "The shortcut stays silent while another program holds the keyboard, as password prompts do; that is the "
        "system, not a setting.");
    static inline const QString grantAccessibilityTitle = QStringLiteral("Grant Accessibility");
    static inline const QString grantScreenRecordingTitle = QStringLiteral("Grant Screen Recording");
    static inline const QString deniedTitle = QStringLiteral("Feature is on but inactive");
    static inline const QString deniedAccessibility = QStringLiteral(
        "\u2022 Hover detection needs Accessibility \u2014 grant it above to start observing Dock hovers.");
    static inline const QString deniedScreenRecording = QStringLiteral(
        "\u2022 Window thumbnails need Screen Recording \u2014 grant it above, then relaunch Ondrel.");
    static inline const QString noDialogTitle = QStringLiteral("Asked, and nothing appeared?");

    /// {ms}: the delay in whole milliseconds, halves away from zero.
    static QString milliseconds(double seconds);
    /// The command that clears the recorded answer for `grant`.
    static QString resetCommand(const QString &toolPath, Grant grant);

    explicit PreviewsTab(Inputs inputs, QWidget *parent = nullptr);
    ~PreviewsTab() override;

    /// Reads both grants, hands them to Dock previews and the switcher, redraws.
    void refreshGrants();
    bool liveAccessibility() const { return m_liveAX; }
    bool liveScreenRecording() const { return m_liveSCR; }
    bool askedFor(Grant grant) const;

    /// What the page shows now, for tests: every text in order, and controls by object name.
    QStringList shownTexts() const;
    QWidget *control(const QString &objectName) const;
    /// Presses a grant button (as a click does).
    void pressGrant(Grant grant);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QWidget *enableRow();
    QWidget *hoverDelayRow();
    QWidget *switcherSection();
    void showSwitcher(QWidget *section);
    QWidget *grantRow(Grant grant);
    void showGrantRow(QWidget *row, Grant grant);
    QWidget *deniedStateView();
    QWidget *noDialogHint(Grant grant);
    QAbstractButton *grantButton(Grant grant, const QString &accessibilityHint);

    Inputs m_inputs;
    bool m_liveAX = false;
    bool m_liveSCR = false;
    bool m_askedAX = false;
    bool m_askedSCR = false;
    bool m_refreshedOnce = false;
    QWidget *m_content = nullptr;
    /// The page's column of parts, made once.
    QWidget *m_page = nullptr;
    QWidget *m_delayValue = nullptr;
    core::Subscription m_permissions;
    core::Subscription m_cause;
};

} // namespace ferrick::settings
