#pragma once

#include "FerrickHub/AppIdentity.h"
#include "FerrickHub/HubMenuSearch.h"
#include "FerrickHub/MenuItemPresser.h"
#include "FerrickHub/MenuReadResult.h"
#include "FerrickHub/MenuSearchStatusText.h"

#include "FerrickCoreTypes/Signal.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::hub {

class MenuReadCancellation;

/// One visible result of menu search.
struct MenuSearchRow {
    QString title;
    bool isEnabled = false;
    MenuItemEntry entry;
    friend bool operator==(const MenuSearchRow &, const MenuSearchRow &) = default;
};

/// The state behind menu search: whose menus are searched, one read per
/// application until the next reset, the rows matching the typed query, the
/// selection, pressing the chosen item and the status the view shows.
/// Reads and presses run off the main thread through the collaborators;
/// their results come back on the main thread. Main thread only.
class MenuSearchModel final : public HubMenuSearch
{
public:
    struct Collaborators {
        /// Whether accessibility is allowed (and answering).
        std::function<bool()> hasAccessibility;
        /// The application whose menus to search; none when no other application was in front.
        std::function<std::optional<AppIdentity>()> activeApp;
        /// Reads an application's menus; `done` runs on the main thread
        /// unless the returned cancellation was cancelled first.
        std::function<std::shared_ptr<MenuReadCancellation>(const AppIdentity &,
                                                            std::function<void(MenuReadResult)> done)>
            read;
        /// Presses an entry of the application's last read; `done` runs on the main thread.
        std::function<void(const AppIdentity &, const MenuItemEntry &, std::function<void(MenuPressOutcome)> done)>
            press;
        /// Drops whatever the reads kept (their sources).
        std::function<void()> forgetReads;
    };

    explicit MenuSearchModel(Collaborators collaborators);
    ~MenuSearchModel() override;
    MenuSearchModel(const MenuSearchModel &) = delete;
    MenuSearchModel &operator=(const MenuSearchModel &) = delete;

    // HubMenuSearch
    bool isOpen() const override { return m_isOpen; }
    /// Opens on the application last in front: its cached read, or a new read.
    void open() override;
    /// Closes; a running read is cancelled. The cache, rows and query stay.
    void close() override;
    /// Closes and forgets the cache, the query and the rows.
    void reset() override;
    [[nodiscard]] core::Subscription observeOpenState(std::function<void()> handler) override;

    const QString &query() const { return m_query; }
    const std::vector<MenuSearchRow> &rows() const { return m_rows; }
    std::optional<int> selectedIndex() const { return m_selectedIndex; }
    MenuSearchStatus status() const { return m_status; }
    const std::vector<MenuItemEntry> &entries() const { return m_entries; }
    const std::optional<QString> &pressNotice() const { return m_pressNotice; }
    bool isReading() const { return m_reading != nullptr; }
    bool isPressing() const { return m_pressing; }
    /// Whether Ondrel turned the session's accessibility on while running:
    /// programs started before expose no menus until they restart.
    bool turnedOnAccessibility() const { return m_turnedOnAccessibility; }
    void setTurnedOnAccessibility();

    void setQuery(const QString &query);
    /// Moves the selection by `delta`, stopping at the ends.
    void moveSelection(int delta);
    /// A click on a row: selects and presses it when it is enabled.
    void activateRow(int index);
    /// Return: presses the selected row when it is enabled. A press that
    /// succeeds closes the search and calls the dismiss handler; any other
    /// outcome leaves it open with a notice.
    void pressSelected();
    /// Called after a successful press (closes the hub).
    void setDismiss(std::function<void()> dismiss) { m_dismiss = std::move(dismiss); }

    /// Called after every change of what the search shows.
    [[nodiscard]] core::Subscription observe(std::function<void()> handler)
    {
        return m_changed.connect(std::move(handler));
    }

private:
    void cancelRead();
    void apply(const MenuReadResult &result);
    void recomputeRows();
    void setStatus(MenuSearchStatus status);
    void press(int index);

    Collaborators m_collaborators;
    std::shared_ptr<MenuSearchModel *> m_alive;
    bool m_isOpen = false;
    QString m_query;
    std::vector<MenuSearchRow> m_rows;
    std::optional<int> m_selectedIndex;
    MenuSearchStatus m_status = MenuSearchStatus::Idle;
    std::vector<MenuItemEntry> m_entries;
    std::shared_ptr<MenuReadCancellation> m_reading;
    std::optional<QString> m_pressNotice;
    bool m_pressing = false;
    bool m_turnedOnAccessibility = false;
    /// Raised by every reset: a press answered after one is ignored.
    int m_generation = 0;
    /// Raised by every read: only the latest read's result is applied.
    int m_readSerial = 0;
    std::optional<AppIdentity> m_selectedApp;
    std::map<AppIdentity, MenuReadResult> m_cache;
    std::function<void()> m_dismiss;
    core::Signal<> m_changed;
    core::Signal<> m_openStateChanged;
};

} // namespace ferrick::hub
