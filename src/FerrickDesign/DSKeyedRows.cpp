/*
 * Keeps row widgets in step with a list of keys: a row whose key stays is reused, one whose key
 * goes is removed, and a new key gets a widget from the maker. An update notes the focus first,
 * then removes, then creates and places, and finally hands on a lost focus. A small host hides
 * whether rows live in a box layout or a settings group. The focus keeper serves content that is
 * rebuilt: it is made before the change and asked to restore afterwards.
 */
#include "FerrickDesign/DSKeyedRows.h"

#include "FerrickDesign/DSSettingsGroup.h"

#include <QApplication>
#include <QBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

namespace ferrick::design {

namespace {

/// Whether the focus reason noted on `widget` (by the kit's focus-in hook) was the keyboard's.
bool hasKeyboardFocus(const QWidget *widget)
{
    return widget->property("dsKeyboardFocus").toBool();
}

} // namespace

// Follows the focus chain, a ring through the window's widgets, skips those outside the row and
// gives up once it is back at the start. The row itself is tried first.
QWidget *DSKeyedRows::firstFocusable(QWidget *row)
{
    if (!row)
        return nullptr;
    QWidget *candidate = row;
    do {
        if ((candidate == row || row->isAncestorOf(candidate)) && (candidate->focusPolicy() & Qt::TabFocus)
            && candidate->isEnabled() && candidate->isVisibleTo(row->window()))
            return candidate;
        candidate = candidate->nextInFocusChain();
    } while (candidate && candidate != row);
    return nullptr;
}

namespace {

/// Whether `widget` is still part of `scope`: neither it nor an ancestor up to
/// the scope was hidden on purpose (as the widgets on their way out are).
bool isKept(const QWidget *widget, const QWidget *scope)
{
    // Both conditions are needed: a new child that was not shown yet also counts as hidden, but
    // without the explicit mark, and must stay a candidate.
    for (const QWidget *w = widget; w && w != scope; w = w->parentWidget()) {
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return false;
    }
    return true;
}

} // namespace

struct DSKeyedRows::Host {
    QBoxLayout *layout = nullptr;
    QPointer<DSSettingsGroup> group;

    void place(int index, QWidget *row) const
    {
        if (group) {
            group->insertRow(index, row);
            return;
        }
        // A row already in place is left alone, which spares needless layout work.
        if (layout->indexOf(row) == index)
            return;
        // Taken out and put back under the same parent: the widget stays whole.
        layout->removeWidget(row);
        layout->insertWidget(index, row);
    }

    void remove(QWidget *row) const
    {
        if (layout)
            layout->removeWidget(row);
        // Hidden now (the group drops its rule), deleted once the event that led
        // here has returned: the row may hold that event's sender.
        row->hide();
        row->deleteLater();
    }
};

DSKeyedRows::DSKeyedRows(QBoxLayout *layout, Make make)
    : m_host(std::make_unique<Host>(Host{layout, nullptr}))
    , m_make(std::move(make))
{
}

DSKeyedRows::DSKeyedRows(DSSettingsGroup *group, Make make)
    : m_host(std::make_unique<Host>(Host{nullptr, group}))
    , m_make(std::move(make))
{
}

DSKeyedRows::~DSKeyedRows() = default;

// The first part wins for a repeated key, as emplace ignores later ones; this matches how
// setKeys() drops duplicates.
bool DSKeyedRows::setParts(const std::vector<Part> &parts)
{
    QStringList keys;
    std::map<QString, std::function<QWidget *()>> makers;
    for (const Part &part : parts) {
        keys << part.key;
        makers.emplace(part.key, part.make);
    }
    const Make kept = std::exchange(m_make, [&makers](const QString &key) { return makers.at(key)(); });
    const bool changed = setKeys(keys);
    m_make = kept;
    return changed;
}

QWidget *DSKeyedRows::row(const QString &key) const
{
    // Also null when the row was deleted elsewhere, since the entry tracks its widget through a
    // QPointer.
    const auto it = m_rows.find(key);
    return it == m_rows.end() ? nullptr : it->second.data();
}

bool DSKeyedRows::setKeys(const QStringList &wanted)
{
    QStringList keys;
    std::set<QString> seen;
    for (const QString &key : wanted) {
        if (seen.insert(key).second)
            keys.append(key);
    }
    // A new order alone counts as a change; repeated keys in the request do not.
    bool changed = keys != m_keys;

    // Where the focus was, when a row that goes holds it.
    QWidget *focus = QApplication::focusWidget();
    // Noted before any removal, because hiding a focused row moves the focus away.
    int focusIndex = -1;
    bool keyboardFocus = false;
    for (int i = 0; i < m_keys.size(); ++i) {
        QWidget *old = row(m_keys[i]);
        if (old && seen.count(m_keys[i]) == 0 && focus && (focus == old || old->isAncestorOf(focus))) {
            focusIndex = i;
            keyboardFocus = hasKeyboardFocus(focus);
        }
    }

    for (const QString &key : std::as_const(m_keys)) {
        if (seen.count(key) != 0)
            continue;
        if (QWidget *old = row(key))
            m_host->remove(old);
        m_rows.erase(key);
    }
    for (int i = 0; i < keys.size(); ++i) {
        // A new key creates an empty slot here, so it takes the same path as a row that was
        // deleted elsewhere.
        QPointer<QWidget> &slot = m_rows[keys[i]];
        if (!slot) {
            // Made anew also when someone else deleted the row.
            slot = m_make(keys[i]);
            changed = true;
        }
        // Going upwards, each row placed leaves those before it settled: from A B C to C A B, only
        // C moves, then A and B already fit. Positions count from the start, so other items in a
        // layout end up behind the rows.
        m_host->place(i, slot);
        // A row that its maker hid on purpose stays hidden.
        if (!slot->testAttribute(Qt::WA_WState_ExplicitShowHide))
            slot->show();
    }
    m_keys = keys;

    if (focusIndex >= 0 && !m_keys.isEmpty()) {
        // The heir is the row now at the lost one's position, or the last row: if C goes from A B
        // C, index 2 is capped to 1 and B takes over; if B goes, C does.
        QWidget *heir = row(m_keys[std::min<int>(focusIndex, int(m_keys.size()) - 1)]);
        if (QWidget *target = heir ? firstFocusable(heir) : nullptr)
            target->setFocus(keyboardFocus ? Qt::OtherFocusReason : Qt::MouseFocusReason);
    }
    return changed;
}

// Copies names instead of keeping a pointer, so the focused widget may be deleted before restore()
// runs.
DSFocusKeeper::DSFocusKeeper(const QWidget *scope)
{
    QWidget *focus = QApplication::focusWidget();
    if (!scope || !focus || !(focus == scope || scope->isAncestorOf(focus)))
        return;
    m_had = true;
    m_keyboard = hasKeyboardFocus(focus);
    m_objectName = focus->objectName();
    m_accessibleName = focus->accessibleName();
    m_className = QString::fromLatin1(focus->metaObject()->className());
}

bool DSFocusKeeper::restore(QWidget *scope) const
{
    // Without a focus inside the scope at the start, nothing is taken from where the focus is now.
    if (!m_had || !scope)
        return false;
    QWidget *target = nullptr;
    QList<QWidget *> candidates = scope->findChildren<QWidget *>();
    // Old widgets awaiting deletion can bear the same names and might be matched first.
    candidates.removeIf([scope](const QWidget *w) { return !isKept(w, scope); });
    // An object name, when there is one, decides alone; the accessible name with the class is
    // tried only without it. The first match wins, and a widget with neither name is not found
    // again.
    if (!m_objectName.isEmpty()) {
        const auto it = std::find_if(candidates.begin(), candidates.end(),
                                     [&](const QWidget *w) { return w->objectName() == m_objectName; });
        target = it == candidates.end() ? nullptr : *it;
    } else if (!m_accessibleName.isEmpty()) {
        const auto it = std::find_if(candidates.begin(), candidates.end(), [&](const QWidget *w) {
            return w->accessibleName() == m_accessibleName
                && QString::fromLatin1(w->metaObject()->className()) == m_className;
        });
        target = it == candidates.end() ? nullptr : *it;
    }
    if (!target)
        return false;
    target->setFocus(m_keyboard ? Qt::OtherFocusReason : Qt::MouseFocusReason);
    return true;
}

} // namespace ferrick::design
