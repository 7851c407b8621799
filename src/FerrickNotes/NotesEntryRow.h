#pragma once

#include "FerrickNotes/Note.h"

#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;

namespace ferrick::design {
class DSHoverCard;
}

namespace ferrick::notes {

class NotesSymbolButton;
namespace entry {
class ColourBar;
class EditingMarker;
class ElidedLabel;
} // namespace entry

/// One note's row in the Notes tab's list. The list keeps a row while its
/// note stays in view and hands it the note's new state, which the row shows
/// in place: its widgets, their accessibility objects, the keyboard focus and
/// a press under way stay. A screen reader meets the row as three elements
/// side by side: the card ("Edit note: …", whose texts it does not hear again)
/// and, beside it, the pin and "More actions". Main thread only.
class NoteRow final : public QWidget
{
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const Note &)> open;
        std::function<void(const Note &)> pin;
        /// Shows the row's menu under `anchor`.
        std::function<void(const Note &, QWidget *anchor)> more;
    };

    NoteRow(Actions actions, QWidget *parent = nullptr);
    ~NoteRow() override;

    /// Shows `note` in place: `editing` while it is in the editor; a `trash` row has no pin.
    void showNote(const Note &note, bool editing, bool trash);
    const Note &note() const { return m_note; }
    bool isEditing() const { return m_editing; }

    design::DSHoverCard *card() const { return m_card; }
    NotesSymbolButton *pin() const { return m_pin; }
    NotesSymbolButton *more() const { return m_more; }
    /// The row's elements in reading order (the pin only when shown).
    QList<QWidget *> parts() const;

    /// The accessibility interfaces of rows and their pin and menu buttons.
    static void installAccessibility();

private:
    void showTile();

    Actions m_actions;
    Note m_note;
    bool m_editing = false;
    bool m_trash = false;
    bool m_shown = false;
    design::DSHoverCard *m_card = nullptr;
    QBoxLayout *m_line = nullptr;
    entry::ColourBar *m_bar = nullptr;
    QWidget *m_tile = nullptr;
    QString m_tileKey;
    entry::ElidedLabel *m_title = nullptr;
    QLabel *m_meta = nullptr;
    NotesSymbolButton *m_pin = nullptr;
    NotesSymbolButton *m_more = nullptr;
    entry::EditingMarker *m_marker = nullptr;
};

} // namespace ferrick::notes
