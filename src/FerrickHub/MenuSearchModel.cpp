/*
 * Turns menu reads, typed queries and selection moves into the rows, selection and status a view
 * shows. open() picks the application and takes its result from m_cache or asks the read
 * collaborator; either way apply() fills m_entries and recomputeRows() filters them by m_query.
 * press() sends the chosen entry out and acts on the outcome later. Each of the two callbacks
 * first checks through m_alive that the model still exists, then compares a counter to see that
 * the answer is still wanted. setStatus(), apply() and recomputeRows() do not emit m_changed; that
 * is left to their callers.
 */
#include "FerrickHub/MenuSearchModel.h"

#include "FerrickHub/MenuItemFindSource.h"
#include "FerrickHub/MenuReadWorker.h"
#include "Platform/Logger.h"

#include <algorithm>

namespace ferrick::hub {

namespace {

const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.hub"), QStringLiteral("hub.menusearch"));
    return logger;
}

QString statusName(MenuSearchStatus status)
{
    switch (status) {
    case MenuSearchStatus::Idle:
        return QStringLiteral("idle");
    case MenuSearchStatus::Reading:
        return QStringLiteral("reading");
    case MenuSearchStatus::NeedsAccess:
        return QStringLiteral("needsAccess");
    case MenuSearchStatus::NoApp:
        return QStringLiteral("noApp");
    case MenuSearchStatus::Ready:
        return QStringLiteral("ready");
    case MenuSearchStatus::Truncated:
        return QStringLiteral("truncated");
    }
    return {};
}

} // namespace

// The weak copies of m_alive held by callbacks expire with the model, so a late answer finds
// nothing to lock and returns.
MenuSearchModel::MenuSearchModel(Collaborators collaborators)
    : m_collaborators(std::move(collaborators))
    , m_alive(std::make_shared<MenuSearchModel *>(this))
{
}

MenuSearchModel::~MenuSearchModel()
{
    cancelRead();
}

core::Subscription MenuSearchModel::observeOpenState(std::function<void()> handler)
{
    return m_openStateChanged.connect(std::move(handler));
}

// Dropping m_reading as well as cancelling makes isReading() false at once and lets the read
// callback reject a late result.
void MenuSearchModel::cancelRead()
{
    if (m_reading) {
        m_reading->cancel();
        m_reading.reset();
    }
}

void MenuSearchModel::setStatus(MenuSearchStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    log().info(QStringLiteral("menu search status: %1").arg(statusName(status)));
}

void MenuSearchModel::open()
{
    m_pressNotice.reset();
    cancelRead();
    const bool wasOpen = m_isOpen;
    m_isOpen = true;
    m_entries.clear();
    recomputeRows();

    // Cached entries refer to nodes of the sources behind them, so m_cache and the reads the
    // collaborators kept are dropped together. An unset hasAccessibility counts as no access.
    if (!m_collaborators.hasAccessibility || !m_collaborators.hasAccessibility()) {
        m_cache.clear();
        if (m_collaborators.forgetReads)
            m_collaborators.forgetReads();
        setStatus(MenuSearchStatus::NeedsAccess);
    } else if (const std::optional<AppIdentity> app =
                   m_collaborators.activeApp ? m_collaborators.activeApp() : std::nullopt;
               !app) {
        setStatus(MenuSearchStatus::NoApp);
    } else {
        m_selectedApp = *app;
        const auto cached = m_cache.find(*app);
        if (cached != m_cache.end()) {
            apply(cached->second);
        } else {
            setStatus(MenuSearchStatus::Reading);
            std::weak_ptr<MenuSearchModel *> alive = m_alive;
            const AppIdentity key = *app;
            // If read 4 is cancelled and read 5 starts, m_reading is set again; only the serial
            // tells a late answer from 4 apart.
            const int serial = ++m_readSerial;
            // m_reading is assigned when the call returns, so the collaborator must answer later:
            // an answer given inside the call finds it null and is dropped.
            m_reading = m_collaborators.read(key, [alive, key, serial](MenuReadResult result) {
                const auto self = alive.lock();
                // A read that was cancelled (closed, reopened, reset) is dropped.
                if (!self || !(**self).m_reading || (**self).m_readSerial != serial)
                    return;
                MenuSearchModel &model = **self;
                // Cleared before the emit, so observers see isReading() false together with the
                // new rows.
                model.m_reading.reset();
                log().info(QStringLiteral("menus of process %1 read: %2 items%3")
                               .arg(key.pid)
                               .arg(result.entries.size())
                               .arg(result.truncated ? QStringLiteral(", truncated") : QString()));
                model.m_cache[key] = result;
                model.apply(result);
                model.m_changed.emit();
            });
        }
    }
    m_changed.emit();
    if (!wasOpen)
        m_openStateChanged.emit();
}

void MenuSearchModel::apply(const MenuReadResult &result)
{
    m_entries = result.entries;
    setStatus(result.truncated ? MenuSearchStatus::Truncated : MenuSearchStatus::Ready);
    recomputeRows();
}

void MenuSearchModel::close()
{
    const bool wasOpen = m_isOpen;
    m_isOpen = false;
    cancelRead();
    m_changed.emit();
    if (wasOpen)
        m_openStateChanged.emit();
}

void MenuSearchModel::reset()
{
    // Makes the answer to a running press stale; otherwise it could clear m_pressing for a newer
    // press made after the reset.
    ++m_generation;
    m_pressing = false;
    m_pressNotice.reset();
    const bool wasOpen = m_isOpen;
    m_isOpen = false;
    cancelRead();
    m_cache.clear();
    if (m_collaborators.forgetReads)
        m_collaborators.forgetReads();
    m_selectedApp.reset();
    m_entries.clear();
    m_query.clear();
    recomputeRows();
    setStatus(MenuSearchStatus::Idle);
    m_changed.emit();
    if (wasOpen)
        m_openStateChanged.emit();
}

void MenuSearchModel::setTurnedOnAccessibility()
{
    if (m_turnedOnAccessibility)
        return;
    m_turnedOnAccessibility = true;
    m_changed.emit();
}

void MenuSearchModel::setQuery(const QString &query)
{
    m_pressNotice.reset();
    m_query = query;
    recomputeRows();
    log().debug(QStringLiteral("menu search rows: %1").arg(m_rows.size()));
    m_changed.emit();
}

// The selection returns to the first row, even a disabled one, because old indices mean nothing in
// the new list.
void MenuSearchModel::recomputeRows()
{
    m_rows.clear();
    for (auto &[index, entry] : MenuItemFindSource::matches(m_entries, m_query))
        m_rows.push_back(MenuSearchRow{entry.title, entry.isEnabled, entry});
    m_selectedIndex = m_rows.empty() ? std::nullopt : std::optional<int>(0);
}

void MenuSearchModel::moveSelection(int delta)
{
    m_pressNotice.reset();
    // With 5 rows and index 3 selected, a delta of 4 gives 7, which is clamped to 4.
    if (m_selectedIndex && !m_rows.empty())
        m_selectedIndex = std::clamp(*m_selectedIndex + delta, 0, int(m_rows.size()) - 1);
    m_changed.emit();
}

void MenuSearchModel::activateRow(int index)
{
    if (!m_isOpen || index < 0 || index >= int(m_rows.size()) || !m_rows[std::size_t(index)].isEnabled)
        return;
    m_selectedIndex = index;
    m_changed.emit();
    press(index);
}

void MenuSearchModel::pressSelected()
{
    if (!m_isOpen || !m_selectedIndex)
        return;
    press(*m_selectedIndex);
}

void MenuSearchModel::press(int index)
{
    if (index < 0 || index >= int(m_rows.size()) || !m_rows[std::size_t(index)].isEnabled || m_pressing
        || !m_selectedApp || !m_collaborators.press)
        return;
    // The press runs off the main thread; a second Return meanwhile is ignored.
    m_pressing = true;
    // Copied, so the request does not depend on m_rows, which a new query rebuilds.
    const MenuItemEntry entry = m_rows[std::size_t(index)].entry;
    std::weak_ptr<MenuSearchModel *> alive = m_alive;
    const int generation = m_generation;
    m_collaborators.press(*m_selectedApp, entry, [alive, generation, title = entry.title](MenuPressOutcome outcome) {
        const auto self = alive.lock();
        if (!self || (**self).m_generation != generation)
            return;
        MenuSearchModel &model = **self;
        model.m_pressing = false;
        log().info(QStringLiteral("menu item pressed: %1").arg(outcome == MenuPressOutcome::Pressed ? QStringLiteral("yes")
                                                                                                   : QStringLiteral("no")));
        model.m_pressNotice = MenuSearchStatusText::pressLine(outcome, title);
        // If the search was closed while the press ran, even a success goes on to the plain emit
        // below and does not call m_dismiss.
        if (outcome == MenuPressOutcome::Pressed && model.m_isOpen) {
            model.close();
            if (model.m_dismiss)
                model.m_dismiss();
            return;
        }
        model.m_changed.emit();
    });
}

} // namespace ferrick::hub
