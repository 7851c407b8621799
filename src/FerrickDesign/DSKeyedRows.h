#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QBoxLayout;

namespace ferrick::design {

class DSSettingsGroup;

/// The rows of a view, kept by key so that an update changes them in place.
///
/// A view names each row by what it shows (a module, a bundle ID, a typeface)
/// and, on every change it hears, passes the full list of keys to `setKeys`,
/// then sets texts and states on the rows through `row(key)`. A row whose key
/// stays is the same widget before and after: a pointer press on it, the
/// keyboard focus in it and a screen reader's place on it survive the update.
/// A row is made (through `make`) only for a key that was not there, and
/// removed only when its key leaves; the rows follow the order of the keys.
/// Rows that are always there are simply keys that are always passed.
///
/// The rows own the whole of their host: every item of the layout, or every
/// row of the settings group (which draws its rules between the shown rows).
/// A removed row is hidden at once and deleted from the event loop, since it
/// may hold the sender of the change being shown. When it held the keyboard
/// focus, the focus goes to the row now in its place (else the last row), so a
/// keyboard or screen-reader user keeps a place inside the view.
/// Main thread only.
class DSKeyedRows final
{
public:
    /// Makes the row of a key; never null. It may connect its controls here:
    /// the row lives as long as its key stays.
    using Make = std::function<QWidget *(const QString &key)>;

    /// A key with what makes its row, for views whose rows are built by
    /// closures of their own (`setParts`).
    struct Part {
        QString key;
        std::function<QWidget *()> make;
    };

    /// Rows placed in `layout`, which holds nothing else; without `make`, rows
    /// come only through `setParts`.
    DSKeyedRows(QBoxLayout *layout, Make make = {});
    /// Rows placed in `group`, which holds nothing else.
    DSKeyedRows(DSSettingsGroup *group, Make make = {});
    ~DSKeyedRows();
    DSKeyedRows(const DSKeyedRows &) = delete;
    DSKeyedRows &operator=(const DSKeyedRows &) = delete;

    /// Brings the rows to `keys` (duplicates after the first are ignored):
    /// keeps the row of every key that stays, makes those of new keys, removes
    /// those of keys that left and orders them as listed. Returns whether a row
    /// was made or removed or the order changed.
    bool setKeys(const QStringList &keys);
    /// `setKeys` with the parts' keys, a new key's row made by its own `make`.
    bool setParts(const std::vector<Part> &parts);
    /// The keys of the rows, in order.
    QStringList keys() const { return m_keys; }
    /// The row of `key`, or null when the key is not there.
    QWidget *row(const QString &key) const;
    template<class T>
    T *row(const QString &key) const
    {
        return qobject_cast<T *>(row(key));
    }
    /// The first shown, enabled control inside `row` (or `row` itself) that
    /// the Tab key reaches, in focus-chain order; null when there is none.
    static QWidget *firstFocusable(QWidget *row);

private:
    struct Host;
    std::unique_ptr<Host> m_host;
    Make m_make;
    QStringList m_keys;
    std::map<QString, QPointer<QWidget>> m_rows;
};

/// Keeps the keyboard focus across a remake of part of a view.
///
/// Made before the old widgets go, it notes the control inside `scope` that has
/// the focus: by its object name, or else by its accessible name and class, and
/// whether the focus came from the keyboard. `restore` then gives the focus to
/// the control of the same name inside the new widgets, with a keyboard reason
/// when the old focus came from the keyboard (so the focus ring shows again)
/// and a pointer reason otherwise (so a click leaves no ring). Controls that
/// must keep their focus across a remake therefore carry a stable object name
/// or a distinct accessible name. Prefer `DSKeyedRows`, which keeps the row
/// itself; this is for the part that really is made anew.
/// Main thread only.
class DSFocusKeeper final
{
public:
    explicit DSFocusKeeper(const QWidget *scope);

    /// Whether a control inside the scope had the focus when this was made.
    bool hadFocus() const { return m_had; }
    /// Gives the focus to the matching control inside `scope`. Returns false,
    /// and moves nothing, when nothing had the focus or no control matches.
    bool restore(QWidget *scope) const;

private:
    bool m_had = false;
    bool m_keyboard = false;
    QString m_objectName;
    QString m_accessibleName;
    QString m_className;
};

} // namespace ferrick::design
