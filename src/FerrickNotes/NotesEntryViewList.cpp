// The Notes tab's note list: the section label, the rows built as they scroll
// into view, each row's buttons and menu, and what the row actions do.
#include "FerrickNotes/NotesEntryView.h"

#include "FerrickDesign/DSHoverCard.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSIconTile.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSScrollIndicator.h"
#include "FerrickDesign/DSStaggeredEntrance.h"
#include "FerrickNotes/NotesDraftStore.h"
#include "FerrickNotes/NotesEntryWidgets.h"
#include "FerrickNotes/NotesStore.h"
#include "FerrickNotes/NotesStoreWork.h"
#include "Platform/database/DatabaseError.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ferrick::notes {

using design::DesignEnvironment;
using design::DSControlPaint;
using entry::ColourBar;
using entry::EditingMarker;
using entry::muted;
using entry::plainLabel;
using entry::secondary;
using entry::colourToken;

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
        std::unique_ptr<QWidget> row(makeRow(probe));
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
    // Rows change from inside their own click handlers (pin, menu): they go later.
    const auto drop = [](QWidget *widget) {
        widget->hide();
        widget->deleteLater();
    };
    for (const auto &[index, row] : m_rows)
        drop(row);
    m_rows.clear();
    if (m_emptyState) {
        drop(m_emptyState);
        m_emptyState = nullptr;
    }
    // Before the first answer the list is unknown: neither rows nor "no notes".
    if (!m_shown) {
        m_list->setMinimumHeight(0);
        return;
    }
    if (m_listed.empty()) {
        m_emptyState = new QWidget(m_list);
        auto *row = new QHBoxLayout(m_emptyState);
        row->setContentsMargins(0, 6, 0, 0);
        row->setSpacing(6);
        // Said of the view the list was read for, not of a search typed since.
        auto *icon = new NotesSymbolButton(emptyIcon(m_shown->query, m_shown->trash, m_shown->archive), 12, QSize(16, 16), muted);
        icon->setEnabled(false);
        design::DSKit::setAccessibilityHidden(icon, true);
        row->addWidget(icon);
        // An empty list that could not be read is not "No notes yet".
        row->addWidget(plainLabel(m_readProblem ? QStringLiteral("Notes cannot be read")
                                                : emptyMessage(m_shown->query, m_shown->trash, m_shown->archive),
                                  design::DSFont::body, DSControlPaint::TextMuted, this),
                       1);
        m_emptyState->setGeometry(0, 0, m_list->width(), m_emptyState->sizeHint().height());
        m_emptyState->show();
        m_list->setMinimumHeight(m_emptyState->height());
        return;
    }
    m_list->setMinimumHeight(listHeight());
    layoutRows();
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
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it->first >= first && it->first < end) {
            ++it;
            continue;
        }
        it->second->hide();
        it->second->deleteLater();
        it = m_rows.erase(it);
    }
    for (std::size_t index = first; index < end; ++index) {
        if (m_rows.contains(index))
            continue;
        // The card keeps its own shadow effect; the entrance draws through the slot around it.
        auto *row = new QWidget(m_list);
        auto *slot = new QVBoxLayout(row);
        slot->setContentsMargins(0, 0, 0, 0);
        slot->addWidget(makeRow(m_notes[index]));
        row->setGeometry(0, int(index) * pitch, m_list->width(), m_rowHeight);
        if (m_entrance->isRunning())
            m_entrance->join(row, int(index));
        row->show();
        m_rows.emplace(index, row);
    }
}

void NotesEntryView::scrollToNote(std::size_t index)
{
    if (index >= m_listed.size())
        return;
    m_scroll->ensureVisible(0, int(index) * rowPitch() + m_rowHeight / 2, 0, m_rowHeight);
    layoutRows();
}

QWidget *NotesEntryView::makeRow(const Note &note)
{
    const bool editing = m_draftStore.editingID() == note.id;
    // A row belongs to the list it was read for: a trash row stays one while another view is asked for.
    const bool trash = m_shown && m_shown->trash;
    auto *card = new design::DSHoverCard;
    card->setAccessibleName(trash ? note.displayTitle() + QStringLiteral(", in trash")
                                  : QStringLiteral("Edit note: ") + note.displayTitle());
    card->setProperty("noteID", note.id);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    card->contentLayout()->addLayout(row);
    row->addWidget(new ColourBar(colourToken(note.colour)));
    std::optional<design::ThemeToken> tint = colourToken(note.colour);
    design::DSTint tileTint = tint ? design::DSTint::theme(*tint)
                                   : editing ? design::DSTint{} : design::DSTint::theme(design::ThemeToken::Info);
    row->addWidget(new design::DSIconTile(note.isChecklist() ? QStringLiteral("checklist") : QStringLiteral("note.text"),
                                          tileTint, 34, true));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel *title = plainLabel(note.displayTitle(), design::DSFont::bodyContent, DSControlPaint::Text, this);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    if (const std::optional<QString> meta = rowMeta(note))
        texts->addWidget(plainLabel(*meta, design::DSFont::text(10, design::DSWeight::regular), DSControlPaint::TextMuted, this));
    row->addLayout(texts, 1);

    QPointer<NotesEntryView> self(this);
    const Note copy = note;
    if (!trash) {
        auto *pin = new NotesSymbolButton(note.isPinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"), 11, QSize(16, 16),
                                          [this, copy, editing](const DesignEnvironment &env) {
                                              if (copy.isPinned)
                                                  return env.accentColor(design::DSAccentRole::Mark);
                                              if (editing || m_hoveredNote == copy.id)
                                                  return secondary(env);
                                              return QColor(Qt::transparent);
                                          });
        pin->plated = true;
        pin->setAccessibleName((note.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin")) + QStringLiteral(" note: ")
                               + note.displayTitle());
        connect(pin, &QAbstractButton::clicked, this, [self, copy] {
            if (self)
                self->togglePin(copy);
        });
        row->addWidget(pin);
    }
    auto *more = new NotesSymbolButton(QStringLiteral("ellipsis"), 11, QSize(16, 16),
                                       [this, card, editing](const DesignEnvironment &env) {
                                           return editing || card->isHovering() ? secondary(env) : QColor(Qt::transparent);
                                       });
    more->plated = true;
    more->setAccessibleName(QStringLiteral("More actions for note: ") + note.displayTitle());
    connect(more, &QAbstractButton::clicked, this, [self, copy, more, trash] {
        if (!self)
            return;
        // Shown without a nested event loop; it deletes itself once closed.
        auto *menu = new QMenu(self);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (trash) {
            QObject::connect(menu->addAction(QStringLiteral("Restore")), &QAction::triggered, self, [self, copy] {
                self->restoreFromTrash(copy);
            });
            menu->addSeparator();
            QObject::connect(menu->addAction(QStringLiteral("Delete Forever")), &QAction::triggered, self,
                             [self, copy] { self->deleteForever(copy); });
        } else {
            QMenu *colours = menu->addMenu(QStringLiteral("Colour"));
            QObject::connect(colours->addAction(QStringLiteral("None")), &QAction::triggered, self,
                             [self, copy] { self->setColour(copy, std::nullopt); });
            for (const NoteColour colour : core::allCases<NoteColour>())
                QObject::connect(colours->addAction(spokenName(colour)), &QAction::triggered, self,
                                 [self, copy, colour] { self->setColour(copy, colour); });
            QMenu *folders = menu->addMenu(QStringLiteral("Folder"));
            QAction *none = folders->addAction(QStringLiteral("No folder"));
            none->setCheckable(true);
            none->setChecked(!copy.folderID);
            QObject::connect(none, &QAction::triggered, self, [self, copy] { self->setFolder(copy, std::nullopt); });
            for (const NoteFolder &folder : self->m_folders) {
                QAction *entry = folders->addAction(menuText(folder.name));
                entry->setCheckable(true);
                entry->setChecked(copy.folderID == folder.id);
                QObject::connect(entry, &QAction::triggered, self, [self, copy, id = folder.id] { self->setFolder(copy, id); });
            }
            QObject::connect(menu->addAction(copy.isArchived() ? QStringLiteral("Restore") : QStringLiteral("Archive")),
                             &QAction::triggered, self, [self, copy] { self->toggleArchived(copy); });
            menu->addSeparator();
            QObject::connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, self,
                             [self, copy] { self->trashNote(copy); });
        }
        menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    });
    row->addWidget(more);
    connect(card, &design::DSHoverCard::clicked, this, [self, copy] {
        if (self)
            self->openNote(copy);
    });
    card->installEventFilter(this);
    if (editing)
        new EditingMarker(card);
    return card;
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
    change(NoteChange::pin(note.id, !note.isPinned));
}

void NotesEntryView::setColour(Note note, const std::optional<NoteColour> &colour)
{
    change(NoteChange::setColour(note.id, colour));
}

void NotesEntryView::setFolder(Note note, const std::optional<QUuid> &folder)
{
    change(NoteChange::setFolder(note.id, folder));
}

void NotesEntryView::toggleArchived(Note note)
{
    // What was typed into the note is written before it leaves the editor.
    m_draftStore.noteWasDeleted(note.id);
    change(NoteChange::archive(note.id, !note.isArchived(), m_now()));
}

void NotesEntryView::trashNote(Note note)
{
    m_draftStore.noteWasDeleted(note.id);
    change(NoteChange::trash(note.id, m_now()));
}

void NotesEntryView::restoreFromTrash(Note note)
{
    change(NoteChange::restore(note.id));
}

void NotesEntryView::deleteForever(Note note)
{
    change(NoteChange::deleteForever(note.id));
}

} // namespace ferrick::notes
