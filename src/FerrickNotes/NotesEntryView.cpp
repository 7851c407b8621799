// The Notes tab's frame: its inputs, the page header with the view choices,
// the search and new-folder rows, which list a reload shows, and what the tab
// does as it shows, changes and goes away.
#include "FerrickNotes/NotesEntryView.h"

#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSReadingOrder.h"
#include "FerrickDesign/DSSectionLabel.h"
#include "FerrickDesign/DSShadow.h"
#include "FerrickDesign/DSStaggeredEntrance.h"
#include "FerrickDesign/DSTextButton.h"
#include "FerrickDesign/DSTextField.h"
#include "FerrickNotes/CheckedNoteTextView.h"
#include "FerrickNotes/NotesChangeQueue.h"
#include "FerrickNotes/NotesDatabase.h"
#include "FerrickNotes/NotesDraftStore.h"
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickNotes/NotesEntryRow.h"
#include "FerrickNotes/NotesEntryWidgets.h"
#include "FerrickNotes/NotesStore.h"
#include "FerrickNotes/NotesStoreWork.h"
#include "Platform/database/DatabaseError.h"
#include "FerrickTextCheck/TextCheckSession.h"
#include "FerrickTextCheck/TextCheckSettings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

namespace ferrick::notes {

using design::DesignEnvironment;
using design::DesignScope;
using entry::FieldBox;
using entry::muted;
using entry::secondary;
using entry::SymbolMark;

namespace {

// Shared by the constructor, event() and showEvent(), so that applying the shadow again gives the
// same look.
const design::DSShadowStyle doneShadow = design::DSShadowStyle::withDarkOpacity(0.3, 8, 2);

} // namespace

NotesEntryView::NotesEntryView(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_storeWork(inputs.storeWork)
    , m_changes(inputs.changes)
    , m_mainQueue(inputs.mainQueue)
    , m_draftStore(inputs.draftStore)
    , m_onSaved(std::move(inputs.onSaved))
    , m_now(std::move(inputs.now))
    , m_textCheck(inputs.textCheck)
    , m_reducesMotion(std::move(inputs.reducesMotion))
{
    setAccessibleName(QStringLiteral("Notes"));
    // Row i of those first shown starts min(i, 8) × 40 ms after the first.
    m_entrance = new design::DSStaggeredEntrance([](int index) { return std::min(index, 8) * 0.04; }, this);
    // The widgets have to exist before anything below: the shadow, the observers and the first
    // reload() all reach for them.
    buildFrame();
    design::DSShadow::apply(m_doneButton, doneShadow);
    // The subscriptions are held in members so that disappear() can end them before it stores the
    // last changes.
    m_draftSubscription = m_draftStore.observe([this] { draftChanged(); });
    // A quit stores notes before this tab goes: a half-typed line joins the note first.
    m_lastWriteSubscription = m_draftStore.beforeLastWrite([this] { flushPendingChecklistLine(); });
    m_changesSubscription = m_changes.observe([this] { refreshBusyNotice(); });
    if (m_textCheck) {
        m_findingsSubscription = m_textCheck->observe([this] { refreshFindings(); });
        // Switching checking off takes the underlines away at once.
        m_settingsSubscription = m_textCheck->settings().observe([this] { refreshFindings(); });
        m_editor->menuHook = [this](int characterIndex, QMenu &menu) { addFindingItems(characterIndex, menu); };
    }
    // The tab's hooks into the draft store: new notes go into the chosen
    // folder, every write reloads this list.
    m_draftStore.setActiveFolder(m_currentFolder);
    // The hooks are kept by the draft store, not by the tab, so they hold a guarded pointer that
    // turns null when the tab is destroyed.
    QPointer<NotesEntryView> self(this);
    m_draftStore.onNoteWritten = [self] {
        if (self)
            self->reload();
    };
    m_draftStore.onNoteInserted = [self](const Note &note) {
        if (self && self->m_onSaved)
            self->m_onSaved(note);
    };
    // The first read of the list starts here. draftChanged() then shows the draft the store
    // already holds, so a newly made tab picks up an unfinished note.
    reload();
    draftChanged();
}

NotesEntryView::~NotesEntryView()
{
    // Covers a tab destroyed without having been told to disappear; after an earlier call this
    // does nothing.
    disappear();
}

void NotesEntryView::disappear()
{
    // A second call returns here. The flag is also what listRead() and the callback in change()
    // check, because the tab can be gone in this sense while the object still exists.
    if (std::exchange(m_gone, true))
        return;
    // The observers go first, so the flush at the end cannot call back into widgets that are on
    // their way out.
    m_draftSubscription.reset();
    m_lastWriteSubscription.reset();
    m_changesSubscription.reset();
    m_readRetry.reset();
    m_moreRetry.reset();
    m_findingsSubscription.reset();
    m_settingsSubscription.reset();
    // Without this the write made by the final flush would start another reload of the list.
    m_draftStore.onNoteWritten = nullptr;
    m_draftStore.onNoteInserted = nullptr;
    // This must come before the flush: a half-typed checklist line has to join the draft to be
    // stored with it.
    flushPendingChecklistLine();
    m_draftStore.flush();
}

void NotesEntryView::buildFrame()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(design::DSHoverCard::liftRoomX, 0, design::DSHoverCard::liftRoomX, 12);
    layout->setSpacing(0);
    layout->addWidget(new design::DSPageHeader(QStringLiteral("Notes"), buildViewChoices()));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    layout->addLayout(body, 1);
    // The builders add to the same column, so the order of these calls is the order on screen from
    // top to bottom.
    buildSearchRow(*body);
    buildNewFolderRow(*body);
    buildEditor(*body);
    buildChecklist(*body);
    buildList(*body);
    // Focus given to the tab itself lands in the editor. eventFilter() counts on this to notice
    // Tab arriving from outside.
    setFocusProxy(m_editor);
}

std::vector<QWidget *> NotesEntryView::readingOrder(const QWidget *also) const
{
    // As the tab stands on screen: rows made while scrolling, or moved by a
    // pin, where they are now.
    return design::DSReadingOrder::stops(const_cast<NotesEntryView *>(this), also);
}

bool NotesEntryView::focusNextPrevChild(bool next)
{
    // Tab goes through the tab as it reads and leaves it after its last
    // control (or before its first) to the panel around it, which walks on
    // in the same order.
    QWidget *focus = QApplication::focusWidget();
    // The order is worked out anew for each key press, since rows come and go between presses.
    const std::vector<QWidget *> order = readingOrder(focus);
    const auto at = std::find(order.begin(), order.end(), focus);
    if (focus && at != order.end()) {
        // Tells eventFilter() that a focus change is a step within the tab. Without it, tabbing
        // into the editor would look like an arrival from outside and jump to the first control.
        // The old value returns when the block is left.
        const QScopedValueRollback<bool> inside(m_tabbingInside, true);
        if (next) {
            for (auto it = at + 1; it != order.end(); ++it)
                if (design::DSReadingOrder::isStop(*it)) {
                    (*it)->setFocus(Qt::TabFocusReason);
                    return true;
                }
        } else {
            // A reverse iterator made from `at` points at the element before it: with the focus at
            // index 2 the search starts at index 1, and at index 0 it ends at once.
            for (auto it = std::make_reverse_iterator(at); it != order.rend(); ++it)
                if (design::DSReadingOrder::isStop(*it)) {
                    (*it)->setFocus(Qt::BacktabFocusReason);
                    return true;
                }
        }
    }
    // Reached when the focus is on none of the tab's stops, or when no stop is left in this
    // direction.
    return QWidget::focusNextPrevChild(next);
}

QWidget *NotesEntryView::buildViewChoices()
{
    // View choices: folder menu, archive and trash toggles.
    m_viewChoices = new QWidget;
    auto *choices = new QHBoxLayout(m_viewChoices);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(4);
    // The colour is a function of the current state, not a fixed value, so refreshChrome() only
    // has to repaint the button after the folder changes.
    m_folderButton = new NotesSymbolButton(QStringLiteral("tray.2"), 12, QSize(24, 24), [this](const DesignEnvironment &env) {
        return m_currentFolder ? env.accentColor(design::DSAccentRole::Mark) : secondary(env);
    });
    connect(m_folderButton, &QAbstractButton::clicked, this, [this] {
        // Shown without a nested event loop; it deletes itself once closed.
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<NotesEntryView> self(this);
        const auto entry = [menu](const QString &title, const QString &icon, std::function<void()> action) {
            QAction *item = menu->addAction(menuText(title));
            if (!icon.isEmpty())
                item->setIconText(icon);
            // The menu is the context of the connection, so the action is tied to the menu's life,
            // not the tab's; the entries check `self` for that reason.
            QObject::connect(item, &QAction::triggered, menu, std::move(action));
            return item;
        };
        QAction *all = entry(QStringLiteral("All notes"), {}, [self] {
            if (self)
                self->chooseFolder(std::nullopt);
        });
        all->setCheckable(true);
        all->setChecked(!m_currentFolder);
        for (const NoteFolder &folder : m_folders) {
            // The identifier is copied into the action: a read that ends while the menu is open
            // replaces m_folders, and a reference into it would dangle.
            QAction *item = entry(folder.name, {}, [self, id = folder.id] {
                if (self)
                    self->chooseFolder(id);
            });
            item->setCheckable(true);
            item->setChecked(m_currentFolder == folder.id);
        }
        menu->addSeparator();
        entry(QStringLiteral("New folder\u2026"), {}, [self] {
            if (self)
                self->showNewFolder();
        });
        // Offered when the chosen folder is in the list last read; with all notes shown there is
        // no name and no entry.
        if (const std::optional<QString> name = currentFolderName())
            entry(QStringLiteral("Delete folder \u201C") + *name + QStringLiteral("\u201D"), {}, [self] {
                if (self)
                    self->deleteCurrentFolder();
            });
        // The menu's corner goes to the lower left of the button. popup() returns at once, which
        // is why the menu lives on the heap.
        menu->popup(m_folderButton->mapToGlobal(QPoint(0, m_folderButton->height())));
    });
    m_archiveButton = new NotesSymbolButton(QStringLiteral("archivebox"), 12, QSize(24, 24), [this](const DesignEnvironment &env) {
        return m_showingArchive ? env.accentColor(design::DSAccentRole::Mark) : secondary(env);
    });
    connect(m_archiveButton, &QAbstractButton::clicked, this, [this] { toggleArchive(); });
    m_trashButton = new NotesSymbolButton(QStringLiteral("trash"), 12, QSize(24, 24), [this](const DesignEnvironment &env) {
        return m_showingTrash ? env.accentColor(design::DSAccentRole::Mark) : secondary(env);
    });
    connect(m_trashButton, &QAbstractButton::clicked, this, [this] { toggleTrash(); });
    choices->addWidget(m_folderButton);
    choices->addWidget(m_archiveButton);
    choices->addWidget(m_trashButton);
    return m_viewChoices;
}

void NotesEntryView::buildSearchRow(QVBoxLayout &body)
{
    // Search row.
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(6);
    m_search = new design::DSTextField(QStringLiteral("Search notes"));
    m_search->lineEdit()->setAccessibleName(QStringLiteral("Search notes"));
    m_search->setLeading(new SymbolMark(QStringLiteral("magnifyingglass"), 11, muted));
    connect(m_search, &design::DSTextField::textEdited, this, [this](const QString &text) { setQuery(text); });
    m_clearSearch = new NotesSymbolButton(QStringLiteral("xmark.circle.fill"), 11, QSize(20, 28), muted);
    m_clearSearch->setAccessibleName(QStringLiteral("Clear search"));
    // Clearing goes the same way as typing, so the field, the stored query and the list change
    // together.
    connect(m_clearSearch, &QAbstractButton::clicked, this, [this] { setQuery(QString()); });
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_clearSearch);
    body.addLayout(searchRow);
}

void NotesEntryView::buildNewFolderRow(QVBoxLayout &body)
{
    // New-folder row.
    m_newFolderRow = new QWidget;
    auto *folderRow = new QHBoxLayout(m_newFolderRow);
    folderRow->setContentsMargins(0, 0, 0, 0);
    folderRow->setSpacing(6);
    // The field's callback and the Add button both end in addFolder(), so one check of the name
    // serves both.
    m_newFolderField = new design::DSTextField(QStringLiteral("Folder name"), {}, false, [this] { addFolder(); });
    m_newFolderField->lineEdit()->setAccessibleName(QStringLiteral("New folder name"));
    const DesignEnvironment env = DesignScope::environment(this);
    const design::DSStyledFont small = design::DSKit::font(design::DSFont::text(10, design::DSWeight::regular), env);
    auto *add = new design::DSTextButton(design::DSTextButtonSize::Row, QStringLiteral("Add"), small,
                                         env.accentColor(design::DSAccentRole::Text));
    add->setAccessibleName(QStringLiteral("Create this folder"));
    connect(add, &QAbstractButton::clicked, this, [this] { addFolder(); });
    // The folder made here is thrown away; creating it only tells whether the name is acceptable.
    // Its second argument does not matter for that.
    connect(m_newFolderField, &design::DSTextField::textEdited, add,
            [add](const QString &name) { add->setEnabled(NoteFolder::create(name, 0).has_value()); });
    // The field starts empty and nothing has been typed yet, so the button needs its first state
    // set by hand.
    add->setEnabled(false);
    auto *cancel = new design::DSTextButton(design::DSTextButtonSize::Row, QStringLiteral("Cancel"), small, muted(env));
    cancel->setAccessibleName(QStringLiteral("Cancel new folder"));
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        m_showingNewFolder = false;
        m_newFolderField->setText(QString());
        refreshChrome();
    });
    folderRow->addWidget(m_newFolderField, 1);
    folderRow->addWidget(add);
    folderRow->addWidget(cancel);
    body.addWidget(m_newFolderRow);
}

// MARK: State

void NotesEntryView::setQuery(const QString &query)
{
    m_query = query;
    // A query that was typed is already in the field, and setting it again would move the cursor.
    // The text differs when the query comes from elsewhere, such as the clear button.
    if (m_search->text() != query)
        m_search->setText(query);
    reload();
}

void NotesEntryView::toggleArchive()
{
    m_showingArchive = !m_showingArchive;
    // Archive and trash exclude each other. With the archive shown, pressing trash switches to the
    // trash, and pressing trash again shows the notes, not the archive.
    if (m_showingArchive)
        m_showingTrash = false;
    reload();
}

void NotesEntryView::toggleTrash()
{
    m_showingTrash = !m_showingTrash;
    if (m_showingTrash)
        m_showingArchive = false;
    reload();
}

void NotesEntryView::chooseFolder(const std::optional<QUuid> &folder)
{
    m_currentFolder = folder;
    // The draft store is told at once, without waiting for the list, so a note stored in the
    // meantime already goes into this folder.
    m_draftStore.setActiveFolder(folder);
    reload();
}

std::optional<QString> NotesEntryView::currentFolderName() const
{
    // An empty result has two meanings: no folder is chosen, or the chosen one is not among the
    // folders last read. listRead() uses the second to let go of a folder that no longer exists.
    if (!m_currentFolder)
        return std::nullopt;
    for (const NoteFolder &folder : m_folders)
        if (folder.id == *m_currentFolder)
            return folder.name;
    return std::nullopt;
}

QString NotesEntryView::sectionTitle() const
{
    // The first match wins: a note in the editor comes before the trash, the trash before the
    // archive, and the archive before a search. sectionIcon() asks in the same order, so title and
    // icon belong together.
    if (m_draftStore.editingID())
        return QStringLiteral("Editing");
    if (m_showingTrash)
        return QStringLiteral("Trash");
    if (m_showingArchive)
        return QStringLiteral("Archive");
    return m_query.trimmed().isEmpty() ? QStringLiteral("Notes") : QStringLiteral("Results");
}

QString NotesEntryView::sectionIcon() const
{
    if (m_draftStore.editingID())
        return QStringLiteral("note.text");
    if (m_showingTrash)
        return QStringLiteral("trash");
    if (m_showingArchive)
        return QStringLiteral("archivebox");
    return QStringLiteral("note.text");
}

void NotesEntryView::showNewFolder(const QString &name)
{
    m_showingNewFolder = true;
    m_newFolderField->setText(name);
    // This shows the row. It comes before the focus call because a hidden field cannot take the
    // keyboard.
    refreshChrome();
    m_newFolderField->lineEdit()->setFocus(Qt::OtherFocusReason);
}

bool NotesEntryView::addFolder()
{
    const QString name = m_newFolderField->text();
    if (!NoteFolder::create(name, 0))
        return false;
    // The row stays open with its name until the folder is stored.
    change(NoteChange::createFolder(name, m_now()), [](NotesEntryView &self, const std::optional<QUuid> &created) {
        // Runs only once the folder is stored; after a refusal the row stays open with the name,
        // ready for another try.
        self.m_showingNewFolder = false;
        self.m_newFolderField->setText(QString());
        // The new folder becomes the chosen one, so the next new note goes into it.
        self.chooseFolder(created);
    });
    // True means the name was accepted and the change queued, not that the folder is stored.
    return true;
}

void NotesEntryView::deleteCurrentFolder()
{
    if (!m_currentFolder)
        return;
    const QUuid folder = *m_currentFolder;
    change(NoteChange::deleteFolder(folder));
    // The tab goes back to all notes without waiting for the deletion. If it is refused, the
    // reload in change() lists the folder again, though it is no longer chosen.
    chooseFolder(std::nullopt);
}

void NotesEntryView::change(NoteChange change,
                            std::function<void(NotesEntryView &, const std::optional<QUuid> &created)> then)
{
    // Kept by the queue, not the tab: a change asked for is stored even once the tab went.
    QPointer<NotesEntryView> self(this);
    // The queue reports later, perhaps after the tab went; the change itself does not depend on
    // the tab, only this follow-up does.
    m_changes.add(std::move(change), [self, then = std::move(then)](bool stored, const std::optional<QUuid> &created) {
        if (!self || self->m_gone)
            return;
        // `then` comes before the reload, so a view it chooses is the one read. If it reloads as
        // well, the two requests merge, as reload() runs one read at a time.
        if (stored && then)
            then(*self, created);
        // A refused change shows the notes as they are stored.
        self->reload();
    });
}

// MARK: Reload

/// What one read of the list brings back.
struct NotesEntryView::ListRead {
    std::vector<NoteFolder> folders;
    // The whole list in display order, in short form; `notes` below holds the full notes for its
    // first rows only.
    std::vector<NotesStore::ListedNote> listed;
    std::vector<Note> notes;
    /// The first failure other than a busy notes.db.
    std::exception_ptr problem;
};

void NotesEntryView::reload()
{
    // Numbers the requests. readList() takes the number along and listRead() compares it, which is
    // how an outdated answer is told from the current one.
    ++m_listAsked;
    // A waiting retry would only repeat the read asked for now.
    m_readRetry.reset();
    // The search row, the view choices and the label follow at once; the list when read.
    refreshChrome();
    // One read at a time: the newest view asked for is read once the running one answers.
    if (!m_listReading)
        readList();
}

namespace {

/// Runs `read`; a busy notes.db fails the whole read, any other failure gives
/// `fallback` and is kept in `problem` (the first one) for the tab to tell.
template<typename T, typename F>
T unlessBusy(std::exception_ptr &problem, F &&read, T fallback = {})
{
    try {
        return read();
    } catch (const platform::DatabaseError &error) {
        // Passed on, so the whole read ends with this failure and listRead() can keep the old list
        // and try again. Falling back here would show an empty list for a passing delay.
        if (error.isBusy())
            throw;
        if (!problem)
            problem = std::current_exception();
    } catch (const std::exception &) {
        if (!problem)
            problem = std::current_exception();
    }
    // One failed part does not stop the others: if the folders cannot be read, the notes are still
    // listed, and the problem is told beside them.
    return fallback;
}

} // namespace

void NotesEntryView::readList()
{
    // Shared by the two functions below: the first fills it and the second takes its content.
    auto read = std::make_shared<ListRead>();
    const std::uint64_t asked = m_listAsked;
    // Set before the submit, because listRead() clears it: an answer arriving before submit()
    // returned would otherwise leave the flag set and block later reads.
    m_listReading = true;
    // The first notes come with the list: those in view, and a few more.
    constexpr std::size_t firstNotes = 32;
    // Someone scrolled down to row 50 gets at least 50 full notes, so the visible rows can be
    // filled at once; near the top it is 32.
    const std::size_t noteCount = std::max(firstNotes, rowsInViewEnd());
    QPointer<NotesEntryView> self(this);
    // The view's choices are copied into the work, which touches no member of the tab. They may
    // change while it runs without mixing two views in one answer.
    m_storeWork.submit(
        NotesStoreWork::Access::Read,
        [read, noteCount, trash = m_showingTrash, archive = m_showingArchive, query = m_query, folder = m_currentFolder,
         now = m_now()](NotesStore &store) {
            read->folders = unlessBusy<std::vector<NoteFolder>>(read->problem, [&] { return store.folders(); });
            // A chosen folder that is no longer stored: all notes.
            std::optional<QUuid> chosen = folder;
            if (chosen && std::none_of(read->folders.begin(), read->folders.end(),
                                       [&](const NoteFolder &f) { return f.id == *chosen; }))
                chosen.reset();
            // The trash comes before the archive, and both before a search, so the search text
            // plays no part in those two views.
            const auto list = [&] {
                if (trash)
                    return store.listTrash(now, NotesStore::trashRetention);
                if (archive)
                    return store.listArchived();
                if (!query.isEmpty()) {
                    std::vector<NotesStore::ListedNote> found = store.listSearch(query);
                    // The search takes no folder, so the hits outside the chosen one are dropped
                    // here.
                    if (chosen)
                        std::erase_if(found, [&](const NotesStore::ListedNote &note) { return note.folderID != chosen; });
                    return found;
                }
                return store.listAll(chosen);
            };
            const auto readFirst = [&] {
                std::vector<qint64> rows;
                // A list of 10 asks for 10 notes even when 32 are wanted.
                for (std::size_t i = 0; i < std::min(noteCount, read->listed.size()); ++i)
                    rows.push_back(read->listed[i].row);
                read->notes = unlessBusy<std::vector<Note>>(read->problem, [&] { return store.notesAt(rows); });
                // Fewer notes than rows means that some could not be read, which makes the caller
                // list again.
                return read->notes.size() == rows.size();
            };
            read->listed = unlessBusy<std::vector<NotesStore::ListedNote>>(read->problem, list);
            // A note gone between the listing and its reading (another writer): list again once.
            if (!readFirst()) {
                read->listed = unlessBusy<std::vector<NotesStore::ListedNote>>(read->problem, list);
                // If the second try falls short too, the list is cut to the number of notes that
                // came: with 40 listed and 31 of 32 read, 31 rows remain.
                if (!readFirst())
                    read->listed.resize(read->notes.size());
            }
        },
        [self, read, asked](std::exception_ptr failure) {
            if (self)
                self->listRead(asked, *read, failure);
        });
}

void NotesEntryView::listRead(std::uint64_t asked, ListRead &read, std::exception_ptr failure)
{
    // Cleared on every path, even for a stale or failed answer, or reload() would never start
    // another read.
    m_listReading = false;
    if (m_gone)
        return;
    // Typing "a", "ab", "abc" during the first read makes three requests; its answer carries
    // number 1 while the newest is 3, so a single further read fetches "abc" and "ab" is skipped.
    if (asked != m_listAsked) {
        // Asked for another view since (a search typed on): this answer is stale.
        readList();
        return;
    }
    if (platform::DatabaseError::isBusy(failure)) {
        // The list shown stays.
        readFoundBusy(m_readRetry, &NotesEntryView::reload);
        return;
    }
    if (failure) {
        // Whatever was read before the failure is discarded, so the list goes empty and the notice
        // gives the reason.
        read = {};
        read.problem = failure;
    }
    m_readsBusy = false;
    m_readProblem = read.problem ? std::optional<QString>(QStringLiteral("Notes cannot be read: %1.")
                                                             .arg(NotesDatabase::describeFailure(read.problem)))
                                 : std::nullopt;
    m_folders = std::move(read.folders);
    // The folders just taken over have to be in place first, since currentFolderName() looks the
    // choice up in them.
    if (m_currentFolder && !currentFolderName()) {
        m_currentFolder.reset();
        // The draft store lets go of the folder too, or new notes would still be put into one that
        // is not there.
        m_draftStore.setActiveFolder(std::nullopt);
    }
    m_listed = std::move(read.listed);
    m_notes = std::move(read.notes);
    // Records the view the list on screen was read for. The choices themselves can already be
    // ahead of it while the next read runs.
    m_shown = ShownView{m_query, m_showingTrash, m_showingArchive};
    ++m_listShown;
    // That retry belonged to the list just replaced.
    m_moreRetry.reset();
    refreshBusyNotice();
    refreshChrome();
    rebuildList();
}

void NotesEntryView::readFoundBusy(platform::ScheduledTask &retry, void (NotesEntryView::*again)())
{
    m_readsBusy = true;
    refreshBusyNotice();
    QPointer<NotesEntryView> self(this);
    // `retry` refers to a member of the tab, so it may be touched only after `self` has been
    // checked.
    retry = platform::schedule(m_mainQueue, readRetrySeconds, [self, &retry, again] {
        if (!self)
            return;
        retry = {};
        (self->*again)();
    });
}

QString NotesEntryView::busyNotice() const
{
    // What notes.db refused comes first: the person should know why the list
    // is empty, or why a change did not hold.
    QStringList problems;
    if (m_readProblem)
        problems.append(*m_readProblem);
    if (m_changes.refusal())
        problems.append(*m_changes.refusal());
    // Waiting changes count only while the queue is held up; a change on its way to a free
    // database needs no notice.
    const std::size_t waiting = m_changes.isBusy() ? m_changes.waitingCount() : 0;
    // With nothing held up only the problems are told. Without any, the text is empty and
    // refreshBusyNotice() hides the label.
    if (!m_readsBusy && waiting == 0)
        return problems.join(QLatin1Char(' '));
    // The empty entry makes the join below end with a space, which separates the problems from the
    // sentence that follows.
    if (!problems.isEmpty())
        problems.append(QString());
    QString notice = problems.join(QLatin1Char(' ')) + QStringLiteral("Notes are busy: another program is using the notes database.");
    // Before the first successful read there is no last list to speak of, so that part is left
    // out.
    if (m_readsBusy)
        notice += m_shown ? QStringLiteral(" Showing the last list; trying again\u2026") : QStringLiteral(" Trying again\u2026");
    if (waiting == 1)
        notice += QStringLiteral(" One change waits and is saved once it is free.");
    else if (waiting > 1)
        notice += QStringLiteral(" %1 changes wait and are saved once it is free.").arg(waiting);
    return notice;
}

void NotesEntryView::refreshBusyNotice()
{
    if (!m_busyNotice)
        return;
    const QString notice = busyNotice();
    design::setLabelText(m_busyNotice, notice);
    m_busyNotice->setAccessibleName(notice);
    m_busyNotice->setVisible(!notice.isEmpty());
}

void NotesEntryView::draftChanged()
{
    showDraftInEditor();
    rebuildChecklist();
    // The section title depends on whether a stored note is being edited, so the label may change
    // with the draft.
    refreshChrome();
    // The row of the note being edited looks different.
    rebuildList();
    passDraftToTextCheck();
}

void NotesEntryView::refreshChrome()
{
    m_newFolderRow->setVisible(m_showingNewFolder);
    m_clearSearch->setVisible(!m_query.isEmpty());
    const std::optional<QString> folderName = currentFolderName();
    // The icon goes by the choice and the text by the name. A folder just created is chosen before
    // it has been read, so for that moment the button shows a filled folder without a name.
    m_folderButton->setSymbol(m_currentFolder ? QStringLiteral("folder.fill") : QStringLiteral("tray.2"));
    m_folderButton->setText(folderName.value_or(QString()));
    m_folderButton->setAccessibleName(folderName ? QStringLiteral("Folder: ") + *folderName + QStringLiteral(". Choose a folder")
                                                 : QStringLiteral("All notes. Choose a folder"));
    // Symbol and name tell what a press does next: while the archive is shown, the button offers
    // the notes.
    m_archiveButton->setSymbol(m_showingArchive ? QStringLiteral("tray.full") : QStringLiteral("archivebox"));
    m_archiveButton->setAccessibleName(m_showingArchive ? QStringLiteral("Show notes") : QStringLiteral("Show archive"));
    m_trashButton->setSymbol(m_showingTrash ? QStringLiteral("trash.fill") : QStringLiteral("trash"));
    m_trashButton->setAccessibleName(m_showingTrash ? QStringLiteral("Show notes") : QStringLiteral("Show trash"));
    // The header places its trailing choices when it is resized: a folder name
    // shown or gone changes their width, so they are placed again at its end.
    m_viewChoices->adjustSize();
    if (QWidget *header = m_viewChoices->parentWidget()) {
        // Resizing the header to the size it already has would send no event, so one is sent by
        // hand; sendEvent() delivers it before returning.
        QResizeEvent placed(header->size(), header->size());
        QCoreApplication::sendEvent(header, &placed);
        header->update();
    }
    // The colours follow the view as well, so the buttons are repainted even where the symbol
    // stays the same.
    m_folderButton->update();
    m_archiveButton->update();
    m_trashButton->update();

    // Title and icon form one key, because "Notes" and "Editing" share an icon and differ only in
    // the title.
    const QString section = sectionTitle() + QLatin1Char('|') + sectionIcon();
    if (section != m_shownSection) {
        m_shownSection = section;
        if (m_sectionLabel) {
            // The old label is deleted later, from the event loop; hiding it now keeps the two
            // from showing together until then.
            m_sectionLabel->hide();
            m_sectionLabel->deleteLater();
        }
        m_sectionLabel = new design::DSSectionLabel(sectionTitle(), sectionIcon(), muted);
        m_sectionSlot->addWidget(m_sectionLabel);
    }
}

bool NotesEntryView::eventFilter(QObject *watched, QEvent *event)
{
    // Resize events can come while the frame is still being built, before there is a scroll area.
    if (event->type() == QEvent::Resize && m_scroll) {
        if (watched == m_list) {
            // The width of the rows is set by hand to follow the list; their height is the same
            // for all.
            for (const auto &[id, row] : m_rows)
                row->resize(m_list->width(), m_rowHeight);
            if (m_emptyState)
                m_emptyState->resize(m_list->width(), m_emptyState->height());
        } else if (watched == m_scroll->viewport()) {
            // A viewport of another size shows a different range of rows, so they are laid out
            // again.
            layoutRows();
        }
    }
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        static_cast<FieldBox *>(m_editorBox)->setFocused(event->type() == QEvent::FocusIn, reducesMotion());
    // Tab from outside comes to the tab through its editor (the tab's focus
    // proxy): it goes on to the tab's first control, as the tab reads.
    if (watched == m_editor && event->type() == QEvent::FocusIn && !m_tabbingInside
        && static_cast<QFocusEvent *>(event)->reason() == Qt::TabFocusReason) {
        // Queued, so that the focus change being delivered finishes before the focus moves on.
        QMetaObject::invokeMethod(
            this,
            [this] {
                for (QWidget *first : readingOrder())
                    if (design::DSReadingOrder::isStop(first)) {
                        // By the time this runs a click may have taken the focus elsewhere, and it
                        // should stay there.
                        if (m_editor->hasFocus())
                            first->setFocus(Qt::TabFocusReason);
                        return;
                    }
            },
            Qt::QueuedConnection);
    }
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        const QVariant id = watched->property("noteID");
        if (id.isValid()) {
            // Entering one card can be reported before leaving the last. Leaving therefore clears
            // the note only if it is still the hovered one; otherwise going from A to B would
            // forget B.
            if (event->type() == QEvent::Enter)
                m_hoveredNote = id.toUuid();
            else if (m_hoveredNote == id.toUuid())
                m_hoveredNote.reset();
            // Controls inside the card may be coloured by the hover state, and repainting the
            // card's children brings them up to date.
            for (QWidget *child : static_cast<QWidget *>(watched)->findChildren<QWidget *>())
                child->update();
        }
    }
    // The events are only watched here; the widgets still get them.
    return QWidget::eventFilter(watched, event);
}

// MARK: Focus

void NotesEntryView::focusSearch()
{
    m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void NotesEntryView::focusEditor()
{
    m_editor->setFocus(Qt::OtherFocusReason);
}

bool NotesEntryView::reducesMotion() const
{
    // Without a function to ask, motion is not reduced.
    return m_reducesMotion && m_reducesMotion();
}

bool NotesEntryView::event(QEvent *event)
{
    // The environment can change before buildFrame() has made the button, hence the check.
    if (design::DSKit::isEnvironmentChange(event) && m_doneButton)
        design::DSShadow::apply(m_doneButton, doneShadow);
    return QWidget::event(event);
}

void NotesEntryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The shadow follows the style of the panel the tab shows in (none where it draws frames).
    design::DSShadow::apply(m_doneButton, doneShadow);
    // The entrance and the first focus belong to the first showing; a tab shown again keeps its
    // focus and its rows at rest.
    if (std::exchange(m_appeared, true))
        return;
    // The rows on screen now fade and rise in, one after another.
    std::vector<QWidget *> rows;
    for (const auto &[id, row] : m_rows) {
        // The rows are kept by note, not in display order, so each one's place comes from its own
        // property.
        const std::size_t index = row->property("listIndex").toULongLong();
        // Grows the list to fit and leaves gaps null: rows at indexes 0 and 2 give the first row,
        // null, the third row. The gap keeps the third row's delay at 80 ms.
        rows.resize(std::max(rows.size(), index + 1), nullptr);
        rows[index] = row;
    }
    m_entrance->start(rows, reducesMotion());
    focusEditor();
    // The window may take the keyboard only after it is shown.
    QTimer::singleShot(0, this, [this] { focusEditor(); });
}

} // namespace ferrick::notes
