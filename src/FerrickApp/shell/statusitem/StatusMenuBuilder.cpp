/*
 * Builds the status menu from items that are created once and a layout that is worked out again on
 * each rebuild. The constructor makes the items and wires their handlers; entries() turns the
 * optional-part flags into a list of items and separators; rebuild() empties the menu and adds the
 * same items back in that order. The flag setters change nothing in the menu until rebuild() runs.
 * The builder owns its actions apart from the keep-awake item, which it only watches through a
 * QPointer.
 */
#include "FerrickApp/shell/statusitem/StatusMenuBuilder.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace ferrick::app {

namespace {

using ID = StatusMenuBuilder::ID;

QString title(ID id)
{
    switch (id) {
    case ID::ShowOndrel:
        return QStringLiteral("Show Ondrel");
    case ID::OpenSettings:
        return QStringLiteral("Settings\u2026");
    case ID::StartDictation:
        return QStringLiteral("Start Dictation");
    case ID::TranscribeFile:
        return QStringLiteral("Transcribe Audio File\u2026");
    case ID::CopyLastDictation:
        return QStringLiteral("Copy Last Dictation");
    case ID::PanelStyle:
        return QStringLiteral("Panel Style");
    case ID::CheckForUpdates:
        return StatusMenuBuilder::checkForUpdatesTitle(false);
    case ID::CheckAutomatically:
        return QStringLiteral("Check for Updates Automatically");
    case ID::SendFeedback:
        return QStringLiteral("Send Feedback\u2026");
    case ID::Quit:
        return QStringLiteral("Quit Ondrel");
    // The keep-awake item comes from outside through setKeepAwakeItem(), so no title is needed
    // here.
    case ID::KeepAwake:
        break;
    }
    return {};
}

/// Calls `handler` when set; a QAction's triggered signal can reach us with none.
std::function<void()> orNothing(std::function<void()> handler)
{
    return [handler = std::move(handler)] {
        if (handler)
            handler();
    };
}

// Binds the action to the handler, since triggered carries only the checked state. The pointer is
// raw, but each connection made with this has that same action as its context and so ends with it.
std::function<void()> withAction(const std::function<void(QAction *)> &handler, QAction *action)
{
    return [handler, action] {
        if (handler)
            handler(action);
    };
}

} // namespace

StatusMenuBuilder::StatusMenuBuilder(Actions actions)
    : m_menu(std::make_unique<QMenu>())
    , m_panelStyleMenu(std::make_unique<QMenu>())
{
    makeItem(ID::ShowOndrel, title(ID::ShowOndrel), orNothing(actions.showOndrel));
    QAction *settings = makeItem(ID::OpenSettings, title(ID::OpenSettings), orNothing(actions.openSettings));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    makeItem(ID::StartDictation, title(ID::StartDictation), orNothing(actions.startDictation));
    makeItem(ID::TranscribeFile, title(ID::TranscribeFile), orNothing(actions.transcribeFile));
    makeItem(ID::CopyLastDictation, title(ID::CopyLastDictation), orNothing(actions.copyLastDictation));

    // The parent item only opens its submenu.
    QAction *panelStyle = makeItem(ID::PanelStyle, title(ID::PanelStyle), {});
    m_panelStyleMenu->setTitle(title(ID::PanelStyle));
    // setMenu() does not take ownership. The submenu's member is declared before m_items, so it
    // outlives the item that opens it.
    panelStyle->setMenu(m_panelStyleMenu.get());
    for (const auto &[label, style] : {std::pair{QStringLiteral("Notch"), QStringLiteral("notch")},
                                       std::pair{QStringLiteral("Bubble"), QStringLiteral("bubble")}}) {
        auto choice = std::make_unique<QAction>(label);
        choice->setCheckable(true);
        choice->setData(style);
        QObject::connect(choice.get(), &QAction::triggered, choice.get(),
                         withAction(actions.selectPanelStyle, choice.get()));
        m_panelStyleMenu->addAction(choice.get());
        // Moving the unique_ptr leaves the QAction where it is, so the submenu's and the handler's
        // pointers stay valid.
        m_panelStyleItems.push_back(std::move(choice));
    }

    makeItem(ID::CheckForUpdates, title(ID::CheckForUpdates), orNothing(actions.checkForUpdates));
    // Made without a handler because checkAutomatically needs the action itself, which exists only
    // after makeItem() returns.
    QAction *automatically = makeItem(ID::CheckAutomatically, title(ID::CheckAutomatically), {});
    automatically->setCheckable(true);
    QObject::connect(automatically, &QAction::triggered, automatically,
                     withAction(actions.checkAutomatically, automatically));
    makeItem(ID::SendFeedback, title(ID::SendFeedback), orNothing(actions.sendFeedback));
    QAction *quit = makeItem(ID::Quit, title(ID::Quit), orNothing(actions.quit));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    // The optional flags are still false here, so the first layout has seven entries: five items
    // in three groups and two separators.
    rebuild();
}

StatusMenuBuilder::~StatusMenuBuilder()
{
    // The keep-awake item belongs to someone else: take it out of our menu so
    // the menu's end leaves it alone.
    if (m_keepAwakeItem)
        m_menu->removeAction(m_keepAwakeItem);
}

QAction *StatusMenuBuilder::makeItem(ID id, const QString &title, std::function<void()> handler)
{
    // Items have no QObject parent: QMenu::clear() would delete the ones it owns,
    // and they must outlive every rebuild.
    auto action = std::make_unique<QAction>(title);
    // The action itself is the connection's context: a QMenu drops every
    // connection from an action to itself when the action is removed, which
    // each rebuild does.
    if (handler)
        QObject::connect(action.get(), &QAction::triggered, action.get(), std::move(handler));
    QAction *raw = action.get();
    m_items[id] = std::move(action);
    return raw;
}

QList<StatusMenuBuilder::Entry> StatusMenuBuilder::entries(bool updates, bool feedback, bool panelStyle, bool keepAwake,
                                                          bool lastDictation)
{
    // Five groups in fixed order; the two empty ones are filled only by optional parts, and the
    // appends below set the order within a group.
    QList<QList<ID>> groups{{ID::ShowOndrel, ID::OpenSettings}, {ID::StartDictation, ID::TranscribeFile}, {}, {},
                            {ID::Quit}};
    if (lastDictation)
        groups[1].append(ID::CopyLastDictation);
    if (keepAwake)
        groups[2].append(ID::KeepAwake);
    if (panelStyle)
        groups[2].append(ID::PanelStyle);
    if (updates)
        groups[3] << ID::CheckForUpdates << ID::CheckAutomatically;
    if (feedback)
        groups[3].append(ID::SendFeedback);

    QList<Entry> result;
    for (const QList<ID> &group : groups) {
        if (group.isEmpty())
            continue;
        // A separator goes in front of each non-empty group but the first, so none is doubled or
        // left at an end. With only updates and panelStyle set, the groups hold 2, 2, 1, 2 and 1
        // items: 8 items and 4 separators, 12 entries.
        if (!result.isEmpty())
            result.append(Separator{});
        for (const ID id : group)
            result.append(Item{id});
    }
    return result;
}

QString StatusMenuBuilder::checkForUpdatesTitle(bool updateAvailable)
{
    return updateAvailable ? QStringLiteral("Update available\u2026") : QStringLiteral("Check for Updates\u2026");
}

void StatusMenuBuilder::rebuild()
{
    // removeAction (not clear) so that no item is deleted with the old layout.
    for (QAction *action : m_menu->actions())
        m_menu->removeAction(action);
    // Freed only now that the menu no longer lists them; the new layout makes its own.
    m_separators.clear();

    // The QPointer turns null when the keep-awake item is deleted elsewhere, so the next rebuild
    // leaves the item out by itself.
    for (const Entry &entry : entries(m_showsUpdates, m_showsFeedback, m_showsPanelStyle, !m_keepAwakeItem.isNull(),
                                              m_showsLastDictation)) {
        if (std::holds_alternative<Separator>(entry)) {
            auto separator = std::make_unique<QAction>();
            separator->setSeparator(true);
            m_menu->addAction(separator.get());
            m_separators.push_back(std::move(separator));
        } else {
            m_menu->addAction(item(std::get<Item>(entry).id));
        }
    }
}

QAction *StatusMenuBuilder::item(ID id) const
{
    if (id == ID::KeepAwake)
        return m_keepAwakeItem.data();
    const auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second.get();
}

QList<QAction *> StatusMenuBuilder::panelStyleItems() const
{
    QList<QAction *> items;
    for (const auto &choice : m_panelStyleItems)
        items.append(choice.get());
    return items;
}

// Needs no rebuild(): the item exists from construction on, even while the menu does not list it,
// so the lookup cannot give null and the new text is there once the item is listed.
void StatusMenuBuilder::setUpdateAvailable(bool available)
{
    item(ID::CheckForUpdates)->setText(checkForUpdatesTitle(available));
}

} // namespace ferrick::app
