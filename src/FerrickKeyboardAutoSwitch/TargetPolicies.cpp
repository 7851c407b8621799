/*
 * Classifies the front program by its desktop-entry id and categories. Both id sets are built
 * once, on first use, and ids are compared exactly, including case. The excluded set contains the
 * high-risk one, so a listed terminal is both, while a listed editor is only excluded.
 */
#include "FerrickKeyboardAutoSwitch/TargetPolicies.h"

#include <QStringList>

namespace ferrick::autoswitch::TargetPolicies {

const QSet<QString> &highRiskDesktopIDs()
{
    static const QSet<QString> ids{
        QStringLiteral("org.gnome.Terminal"),   QStringLiteral("org.gnome.Console"),
        QStringLiteral("org.kde.konsole"),      QStringLiteral("xfce4-terminal"),
        QStringLiteral("xterm"),                QStringLiteral("uxterm"),
        QStringLiteral("debian-xterm"),         QStringLiteral("debian-uxterm"),
        QStringLiteral("kitty"),                QStringLiteral("Alacritty"),
        QStringLiteral("org.wezfurlong.wezterm"), QStringLiteral("com.mitchellh.ghostty"),
        QStringLiteral("org.remmina.Remmina"),  QStringLiteral("com.teamviewer.TeamViewer"),
        QStringLiteral("realvnc-vncviewer"),    QStringLiteral("anydesk"),
        QStringLiteral("org.gnome.Connections"), QStringLiteral("vinagre"),
    };
    return ids;
}

const QSet<QString> &excludedDesktopIDs()
{
    static const QSet<QString> ids = [] {
        QSet<QString> editors{
            QStringLiteral("code"),          QStringLiteral("code-insiders"),
            QStringLiteral("codium"),        QStringLiteral("cursor"),
            QStringLiteral("jetbrains-idea"), QStringLiteral("jetbrains-idea-ce"),
            QStringLiteral("jetbrains-pycharm"), QStringLiteral("jetbrains-pycharm-ce"),
            QStringLiteral("jetbrains-webstorm"), QStringLiteral("jetbrains-clion"),
            QStringLiteral("sublime_text"),  QStringLiteral("dev.zed.Zed"),
        };
        // unite adds to the local set and returns it, so an id added to the high-risk list becomes
        // excluded without being repeated here.
        return editors.unite(highRiskDesktopIDs());
    }();
    return ids;
}

bool isHighRisk(const std::optional<QString> &desktopID)
{
    return !desktopID || highRiskDesktopIDs().contains(*desktopID);
}

bool isExcluded(const std::optional<QString> &desktopID, const std::optional<QString> &categories)
{
    // Whole entries are compared: "Game;ActionGame;" matches through its first entry, while
    // "ActionGame;" alone does not. This test comes first and needs no id, so a game without one
    // is still excluded.
    if (categories && categories->split(u';', Qt::SkipEmptyParts).contains(QStringLiteral("Game")))
        return true;
    // A missing id gives false here but true in isHighRisk, so an unidentified program that is not
    // a game is high risk without being excluded.
    return desktopID && excludedDesktopIDs().contains(*desktopID);
}

} // namespace ferrick::autoswitch::TargetPolicies
