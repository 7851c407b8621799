#pragma once

#include "FerrickCore/EnumTraits.h"

#include <QAction>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <variant>
#include <vector>

class QMenu;

namespace ferrick::app {

/// Builds and keeps the status item's menu. Every item is created once and
/// reused, so titles, check marks and enabled states survive a rebuild; only the
/// optional parts (update commands, feedback, panel style, keep-awake submenu)
/// come and go. The menu never enables or disables an item by itself: every
/// item's enabled state is whatever its owner set. Main thread only.
///
/// There is no "hide from screen recording" entry: X11 has no facility that
/// keeps a window out of screen captures.
class StatusMenuBuilder final
{
public:
    /// The items, in menu order.
    enum class ID {
        ShowOndrel,
        OpenSettings,
        StartDictation,
        TranscribeFile,
        CopyLastDictation,
        KeepAwake,
        PanelStyle,
        CheckForUpdates,
        CheckAutomatically,
        SendFeedback,
        Quit,
    };

    struct Item {
        ID id;
        friend bool operator==(const Item &, const Item &) = default;
    };
    struct Separator {
        friend bool operator==(const Separator &, const Separator &) = default;
    };
    using Entry = std::variant<Item, Separator>;

    /// What each item does; an empty function makes its item do nothing. The
    /// check-state actions get the triggered action (Qt has already toggled a
    /// checkable one; the handler sets the state it wants shown).
    struct Actions {
        std::function<void()> showOndrel;
        std::function<void()> openSettings;
        std::function<void()> startDictation;
        std::function<void()> transcribeFile;
        std::function<void()> copyLastDictation;
        /// One of panelStyleItems(); its data() is "notch" or "bubble".
        std::function<void(QAction *)> selectPanelStyle;
        std::function<void()> checkForUpdates;
        std::function<void(QAction *)> checkAutomatically;
        std::function<void()> sendFeedback;
        std::function<void()> quit;
    };

    /// Creates every item except the keep-awake one and fills the menu with the
    /// entries for nothing optional.
    explicit StatusMenuBuilder(Actions actions);
    ~StatusMenuBuilder();
    StatusMenuBuilder(const StatusMenuBuilder &) = delete;
    StatusMenuBuilder &operator=(const StatusMenuBuilder &) = delete;

    /// The menu's entries: (1) Show Ondrel, Settings…; (2) Start Dictation,
    /// Transcribe Audio File…; (3) the keep-awake submenu, Panel Style, each when
    /// asked for; (4) the two update items with `updates`, Send Feedback… with
    /// `feedback`; (5) Quit Ondrel. Empty groups are left out; one separator
    /// stands between groups, never at either end.
    /// Copy Last Dictation follows Transcribe Audio File… with `lastDictation`.
    static QList<Entry> entries(bool updates, bool feedback, bool panelStyle, bool keepAwake,
                                bool lastDictation = false);

    /// "Update available…" while an update waits, "Check for Updates…" otherwise.
    static QString checkForUpdatesTitle(bool updateAvailable);

    /// Refills the menu from entries() for the current flags, reusing the items.
    /// Call it after changing any of the four optional parts.
    void rebuild();

    /// The status menu; owned by the builder.
    QMenu *menu() const { return m_menu.get(); }
    /// The item for `id`; for KeepAwake the keep-awake item, null until one is set.
    QAction *item(ID id) const;
    /// The two panel-style choices, Notch then Bubble, checkable, data "notch" and "bubble".
    QList<QAction *> panelStyleItems() const;

    bool showsUpdates() const { return m_showsUpdates; }
    void setShowsUpdates(bool shows) { m_showsUpdates = shows; }
    bool showsFeedback() const { return m_showsFeedback; }
    void setShowsFeedback(bool shows) { m_showsFeedback = shows; }
    bool showsLastDictation() const { return m_showsLastDictation; }
    void setShowsLastDictation(bool shows) { m_showsLastDictation = shows; }
    bool showsPanelStyle() const { return m_showsPanelStyle; }
    void setShowsPanelStyle(bool shows) { m_showsPanelStyle = shows; }

    /// The keep-awake submenu's item, owned by the keep-awake menu; listed while
    /// set and alive. Null removes it (after rebuild()).
    QAction *keepAwakeItem() const { return m_keepAwakeItem.data(); }
    void setKeepAwakeItem(QAction *item) { m_keepAwakeItem = item; }

    /// Retitles the check-for-updates item for a waiting update or none.
    void setUpdateAvailable(bool available);

private:
    QAction *makeItem(ID id, const QString &title, std::function<void()> handler);

    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QMenu> m_panelStyleMenu;
    std::map<ID, std::unique_ptr<QAction>> m_items;
    std::vector<std::unique_ptr<QAction>> m_panelStyleItems;
    std::vector<std::unique_ptr<QAction>> m_separators;
    QPointer<QAction> m_keepAwakeItem;
    bool m_showsUpdates = false;
    bool m_showsFeedback = false;
    bool m_showsPanelStyle = false;
    bool m_showsLastDictation = false;
};

} // namespace ferrick::app

namespace ferrick::core {

template<>
struct EnumTraits<app::StatusMenuBuilder::ID> {
    using ID = app::StatusMenuBuilder::ID;
    static constexpr std::array cases = {
        EnumCase<ID>{ID::ShowOndrel, u"showOndrel"},
        EnumCase<ID>{ID::OpenSettings, u"openSettings"},
        EnumCase<ID>{ID::StartDictation, u"startDictation"},
        EnumCase<ID>{ID::TranscribeFile, u"transcribeFile"},
        EnumCase<ID>{ID::CopyLastDictation, u"copyLastDictation"},
        EnumCase<ID>{ID::KeepAwake, u"keepAwake"},
        EnumCase<ID>{ID::PanelStyle, u"panelStyle"},
        EnumCase<ID>{ID::CheckForUpdates, u"checkForUpdates"},
        EnumCase<ID>{ID::CheckAutomatically, u"checkAutomatically"},
        EnumCase<ID>{ID::SendFeedback, u"sendFeedback"},
        EnumCase<ID>{ID::Quit, u"quit"},
    };
};

} // namespace ferrick::core
