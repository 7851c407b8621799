// The Notes tab's note list: the section label, the rows built as they scroll
// into view, each row's buttons and menu, and what the row actions do.
#include "FerrickNotes/NotesEntryView.h"

#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSFocusReveal.h"
#include "FerrickDesign/DSHoverCard.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSIconTile.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSScrollIndicator.h"
#include "FerrickDesign/DSStaggeredEntrance.h"
#include "FerrickNotes/NotesDraftStore.h"
#include "FerrickNotes/NotesEntryRow.h"
#include "FerrickNotes/NotesEntryWidgets.h"
#include "FerrickNotes/NotesStore.h"
#include "FerrickNotes/NotesStoreWork.h"
#include "Platform/database/DatabaseError.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ferrick::notes {

using design::DesignEnvironment;
using design::DSControlPaint;
using entry::muted;
using entry::plainLabel;

namespace {

constexpr int rowSpacing = 6;

} // namespace

void NotesEntryView::buildList(QVBoxLayout &body)
{
    // Section label and the list.
    m_sectionSlot = new QVBoxLayout;
    m_sectionSlot->setContentsMargins(0, 0, 0, 0);
    body.addLayout(m_sectionSlot);
    // Says why the list does not follow the search while notes.db is held.
    m_busyNotice = plainLabel(QString(), design::DSFont::text(10, design::DSWeight::regular), DSControlPaint::TextMuted, this);
    m_busyNotice->setWordWrap(true);
    m_busyNotice->hide();
    body.addWidget(m_busyNotice);
    m_scroll = new QScrollArea;
    // The rows are the stops; the list itself is no place for the keyboard.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The rows are placed by hand: only those in view exist (layoutRows()).
    m_list = new QWidget;
    m_rowSpacing = rowSpacing - 2 * design::DSHoverCard::liftRoomY;
    m_scroll->setWidget(m_list);
    m_list->setAutoFillBackground(false);
    m_list->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    m_scroll->setAutoFillBackground(false);
    new design::DSScrollEdgeFadeModifier(m_scroll, true);
    new design::DSScrollIndicator(m_scroll);
    m_scroll->verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll notes"));
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutRows(); });
    {
        // Every row is as high as the highest: a note with a second line.
        Note probe;
        probe.text = QStringLiteral("Probe");
        probe.updatedAt = 0;
        probe.items.push_back(NoteItem{QUuid(), probe.text, false, 0});
        std::unique_ptr<NoteRow> row(makeRow());
        row->setParent(nullptr);
        row->showNote(probe, false, false);
        m_rowHeight = row->sizeHint().height();
    }
    // The list takes what is left, down to nothing, so the rows above keep their height.
    m_scroll->setMinimumHeight(0);
    body.addWidget(m_scroll, 1);
}

QString NotesEntryView::emptyIcon(const QString &query, bool showingTrash, bool showingArchive)
{
    if (!query.trimmed().isEmpty())
        return QStringLiteral("magnifyingglass");
    if (showingTrash)
        return QStringLiteral("trash");
    if (showingArchive)
        return QStringLiteral("archivebox");
    return QStringLiteral("tray");
}

QString NotesEntryView::emptyMessage(const QString &query, bool showingTrash, bool showingArchive)
{
    if (!query.trimmed().isEmpty())
        return QStringLiteral("Nothing matches \u201C") + query + QStringLiteral("\u201D");
    if (showingTrash)
        return QStringLiteral("Trash is empty");
    if (showingArchive)
        return QStringLiteral("Nothing archived");
    return QStringLiteral("No notes yet");
}

std::optional<QString> NotesEntryView::rowMeta(const Note &note)
{
    QStringList parts;
    if (note.isChecklist())
        parts.append(QStringLiteral("%1 of %2").arg(note.checkedCount()).arg(note.items.size()));
    if (note.updatedAt)
        parts.append(QStringLiteral("edited"));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString NotesEntryView::menuText(const QString &text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void NotesEntryView::rebuildList()
{
    // Before the first answer the list is unknown: neither rows nor "no notes".
    if (!m_shown || m_listed.empty()) {
        while (!m_rows.empty())
            dropRow(m_rows.begin()->second);
    }
    if (!m_shown || !m_listed.empty()) {
        if (m_emptyState)
            m_emptyState->hide();
        m_list->setMinimumHeight(m_shown ? listHeight() : 0);
        if (m_shown)
            layoutRows();
        return;
    }
    if (!m_emptyState) {
        m_emptyState = new QWidget(m_list);
        auto *row = new QHBoxLayout(m_emptyState);
        row->setContentsMargins(0, 6, 0, 0);
        row->setSpacing(6);
        m_emptyIcon = new NotesSymbolButton(QString(), 12, QSize(16, 16), muted);
        m_emptyIcon->setEnabled(false);
        design::DSKit::setAccessibilityHidden(m_emptyIcon, true);
        row->addWidget(m_emptyIcon);
        m_emptyText = plainLabel(QString(), design::DSFont::body, DSControlPaint::TextMuted, this);
        row->addWidget(m_emptyText, 1);
    }
    // Said of the view the list was read for, not of a search typed since;
    // an empty list that could not be read is not "No notes yet".
    m_emptyIcon->setSymbol(emptyIcon(m_shown->query, m_shown->trash, m_shown->archive));
    const QString message = m_readProblem ? QStringLiteral("Notes cannot be read")
                                          : emptyMessage(m_shown->query, m_shown->trash, m_shown->archive);
    if (m_emptyText->text() != message)
        design::setLabelText(m_emptyText, message);
    m_emptyState->setGeometry(0, 0, m_list->width(), m_emptyState->sizeHint().height());
    m_emptyState->show();
    m_list->setMinimumHeight(m_emptyState->height());
}

void NotesEntryView::dropRow(NoteRow *row)
{
    // A row may go from inside its own click handler (pin, menu): it is deleted later.
    m_rows.erase(row->note().id);
    row->hide();
    row->deleteLater();
}

int NotesEntryView::listHeight() const
{
    return int(m_listed.size()) * rowPitch() - m_rowSpacing + int(design::DSScrollEdgeFadeModifier::endAir);
}

std::size_t NotesEntryView::rowsInViewEnd() const
{
    const int top = m_scroll->verticalScrollBar()->value();
    // Before the list is first laid out its height is unknown: a screenful of the panel.
    const int height = m_scroll->viewport()->height() > 1 ? m_scroll->viewport()->height() : 600;
    constexpr int rowsAround = 2;
    return std::size_t((top + height) / rowPitch() + 1 + rowsAround);
}

void NotesEntryView::readMoreNotes(std::size_t count)
{
    count = std::min(count, m_listed.size());
    if (m_notes.size() >= count)
        return;
    // A screenful or more at a time, so scrolling reads now and then.
    constexpr std::size_t notesPerRead = 32;
    const std::size_t end = std::min(m_listed.size(), std::max(count, m_notes.size() + notesPerRead));
    std::vector<qint64> rows;
    rows.reserve(end - m_notes.size());
    for (std::size_t i = m_notes.size(); i < end; ++i)
        rows.push_back(m_listed[i].row);
    auto read = std::make_shared<std::vector<Note>>();
    m_readingMore = true;
    QPointer<NotesEntryView> self(this);
    m_storeWork.submit(
        NotesStoreWork::Access::Read, [rows, read](NotesStore &store) { *read = store.notesAt(rows); },
        [self, read, list = m_listShown, asked = rows.size()](std::exception_ptr failure) {
            if (self)
                self->moreNotesRead(list, *read, asked, failure);
        });
}

void NotesEntryView::moreNotesRead(std::uint64_t list, std::vector<Note> &read, std::size_t asked, std::exception_ptr failure)
{
    m_readingMore = false;
    if (m_gone)
        return;
    if (list != m_listShown) {
        // Read for a list no longer shown: the rows of the new one may want theirs.
        layoutRows();
        return;
    }
    if (platform::DatabaseError::isBusy(failure)) {
        readFoundBusy(m_moreRetry, &NotesEntryView::layoutRows);
        return;
    }
    if (failure) {
        // The store fails: the list ends with what was read.
        m_listed.resize(m_notes.size());
        if (m_listed.empty())
            rebuildList();
        else
            m_list->setMinimumHeight(listHeight());
        return;
    }
    if (read.size() != asked) {
        // A note of the list went since it was listed: list again.
        reload();
        return;
    }
    m_notes.insert(m_notes.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    // Free again, unless the list itself is still asked again.
    if (m_readsBusy && !m_listReading && !m_readRetry.isScheduled()) {
        m_readsBusy = false;
        refreshBusyNotice();
    }
    layoutRows();
}

void NotesEntryView::layoutRows()
{
    if (m_listed.empty())
        return;
    const int pitch = rowPitch();
    const int top = m_scroll->verticalScrollBar()->value();
    constexpr int rowsAround = 2;
    const std::size_t first = std::size_t(std::max(0, top / pitch - rowsAround));
    std::size_t end = std::min(m_listed.size(), rowsInViewEnd());
    if (m_notes.size() < end && !m_readingMore && !m_moreRetry.isScheduled()) {
        // Their rows come once the notes are read; the read may answer at once.
        const std::uint64_t list = m_listShown;
        readMoreNotes(end);
        if (list != m_listShown)
            return;
    }
    end = std::min(end, m_notes.size());
    // The notes whose rows are wanted, by their place: those in view, and the
    // one whose row has the keyboard, wherever it went in the list.
    std::vector<std::pair<std::size_t, QUuid>> wanted;
    for (std::size_t index = first; index < end; ++index)
        wanted.emplace_back(index, m_notes[index].id);
    if (QWidget *focus = QApplication::focusWidget()) {
        for (const auto &[id, row] : m_rows) {
            if (!row->isAncestorOf(focus))
                continue;
            const auto at = std::find_if(m_notes.begin(), m_notes.end(), [&](const Note &n) { return n.id == id; });
            const std::size_t index = std::size_t(at - m_notes.begin());
            if (at != m_notes.end() && (index < first || index >= end))
                wanted.emplace_back(index, id);
        }
    }
    std::sort(wanted.begin(), wanted.end());
    std::vector<NoteRow *> gone;
    for (const auto &[id, row] : m_rows)
        if (std::none_of(wanted.begin(), wanted.end(), [&](const auto &w) { return w.second == id; }))
            gone.push_back(row);
    for (NoteRow *row : gone)
        dropRow(row);
    const bool trash = m_shown && m_shown->trash;
    for (const auto &[index, id] : wanted) {
        NoteRow *row = nullptr;
        if (const auto found = m_rows.find(id); found != m_rows.end()) {
            row = found->second;
        } else {
            row = makeRow();
            m_rows.emplace(id, row);
            if (m_entrance->isRunning())
                m_entrance->join(row, int(index));
            row->show();
        }
        row->showNote(m_notes[index], m_draftStore.editingID() == id, trash);
        row->setProperty("listIndex", qulonglong(index));
        const QRect place(0, int(index) * pitch, m_list->width(), m_rowHeight);
        if (row->geometry() != place) {
            row->setGeometry(place);
            // The row with the keyboard moved (a pin took it to the top): the list follows it.
            if (QWidget *focus = QApplication::focusWidget(); focus && row->isAncestorOf(focus))
                QMetaObject::invokeMethod(
                    this,
                    [this, row = QPointer<NoteRow>(row)] {
                        if (row && !m_gone)
                            design::DSFocusReveal::reveal(row);
                    },
                    Qt::QueuedConnection);
        }
    }
}

void NotesEntryView::scrollToNote(std::size_t index)
{
    if (index >= m_listed.size())
        return;
    m_scroll->ensureVisible(0, int(index) * rowPitch() + m_rowHeight / 2, 0, m_rowHeight);
    layoutRows();
}

NoteRow *NotesEntryView::makeRow()
{
    QPointer<NotesEntryView> self(this);
    NoteRow::Actions actions;
    actions.open = [self](const Note &note) {
        if (self)
            self->openNote(note);
    };
    actions.pin = [self](const Note &note) {
        if (self)
            self->togglePin(note);
    };
    actions.more = [self](const Note &note, QWidget *anchor) {
        if (self)
            self->showRowMenu(note, anchor);
    };
    auto *row = new NoteRow(std::move(actions), m_list);
    row->card()->installEventFilter(this);
    return row;
}

void NotesEntryView::showRowMenu(const Note &note, QWidget *anchor)
{
    // A row belongs to the list it was read for: a trash row stays one while another view is asked for.
    const bool trash = m_shown && m_shown->trash;
    QPointer<NotesEntryView> self(this);
    const Note copy = note;
    // Shown without a nested event loop; it deletes itself once closed.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (trash) {
        QObject::connect(menu->addAction(QStringLiteral("Restore")), &QAction::triggered, this,
                         [self, copy] { self->restoreFromTrash(copy); });
        menu->addSeparator();
        QObject::connect(menu->addAction(QStringLiteral("Delete Forever")), &QAction::triggered, this,
                         [self, copy] { self->deleteForever(copy); });
    } else {
        QMenu *colours = menu->addMenu(QStringLiteral("Colour"));
        QObject::connect(colours->addAction(QStringLiteral("None")), &QAction::triggered, this,
                         [self, copy] { self->setColour(copy, std::nullopt); });
        for (const NoteColour colour : core::allCases<NoteColour>())
            QObject::connect(colours->addAction(spokenName(colour)), &QAction::triggered, this,
                             [self, copy, colour] { self->setColour(copy, colour); });
        QMenu *folders = menu->addMenu(QStringLiteral("Folder"));
        QAction *none = folders->addAction(QStringLiteral("No folder"));
        none->setCheckable(true);
        none->setChecked(!copy.folderID);
        QObject::connect(none, &QAction::triggered, this, [self, copy] { self->setFolder(copy, std::nullopt); });
        for (const NoteFolder &folder : m_folders) {
            QAction *entry = folders->addAction(menuText(folder.name));
            entry->setCheckable(true);
            entry->setChecked(copy.folderID == folder.id);
            QObject::connect(entry, &QAction::triggered, this, [self, copy, id = folder.id] { self->setFolder(copy, id); });
        }
        QObject::connect(menu->addAction(copy.isArchived() ? QStringLiteral("Restore") : QStringLiteral("Archive")),
                         &QAction::triggered, this, [self, copy] { self->toggleArchived(copy); });
        menu->addSeparator();
        QObject::connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this,
                         [self, copy] { self->trashNote(copy); });
    }
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// MARK: Row actions

void NotesEntryView::openNote(Note note)
{
    if (m_shown && m_shown->trash)
        return;
    flushPendingChecklistLine();
    m_draftStore.beginEditing(note);
    focusEditor();
}

void NotesEntryView::togglePin(Note note)
{
    change(NoteChange::pin(note.id, !note.isPinned).askedOf(note));
}

void NotesEntryView::setColour(Note note, const std::optional<NoteColour> &colour)
{
    change(NoteChange::setColour(note.id, colour).askedOf(note));
}

void NotesEntryView::setFolder(Note note, const std::optional<QUuid> &folder)
{
    change(NoteChange::setFolder(note.id, folder).askedOf(note));
}

void NotesEntryView::toggleArchived(Note note)
{
    // What was typed into the note is written before it leaves the editor.
    m_draftStore.noteWasDeleted(note.id);
    change(NoteChange::archive(note.id, !note.isArchived(), m_now()).askedOf(note));
}

void NotesEntryView::trashNote(Note note)
{
    m_draftStore.noteWasDeleted(note.id);
    change(NoteChange::trash(note.id, m_now()).askedOf(note));
}

void NotesEntryView::restoreFromTrash(Note note)
{
    change(NoteChange::restore(note.id).askedOf(note));
}

void NotesEntryView::deleteForever(Note note)
{
    change(NoteChange::deleteForever(note.id).askedOf(note));
}

} // namespace ferrick::notes
