#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickNotes/Note.h"
#include "FerrickNotes/NoteChange.h"
#include "FerrickNotes/NoteFolder.h"
#include "FerrickNotes/NotesStore.h"
#include "Platform/MainQueue.h"
#include "FerrickTextCheck/TextFinding.h"

#include <QString>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace ferrick::design {
class DSKeyedRows;
class DSStaggeredEntrance;
class DSTextField;
}
namespace ferrick::textcheck {
class TextCheckSession;
} // namespace ferrick::textcheck

namespace ferrick::notes {

class CheckedNoteTextView;
class NotesChangeQueue;
class NoteRow;
class NotesDraftStore;
class NotesStoreWork;
class NotesSymbolButton;

/// The Notes tab: the page header with the folder menu and the archive and
/// trash toggles, the search row, the new-folder row, the note editor, the
/// checklist editor, the commit row, the section label and the note list.
/// Every user action goes to the change queue or the draft store and is
/// followed by a reload once stored; the list never watches the database. A
/// reload reads which notes the view lists; the notes themselves are read,
/// and their rows built, as they scroll into view. Every read runs away from
/// the main thread and answers there, one at a time: an answer to a view no
/// longer asked for (a search typed on since) is dropped for the newest. While
/// another program holds notes.db the tab keeps the list it shows, says the
/// notes are busy and asks again after a pause. The tab takes the keyboard
/// for its editor when it shows; leaving it writes the draft. Main thread only.
class NotesEntryView final : public QWidget
{
    Q_OBJECT
public:
    struct Inputs {
        /// Runs the tab's reads.
        NotesStoreWork &storeWork;
        /// Takes the tab's changes (pin, colour, folder, archive, trash, folders).
        NotesChangeQueue &changes;
        /// Where a read that found notes.db busy is asked again.
        platform::MainQueue &mainQueue;
        NotesDraftStore &draftStore;
        /// Receives each note the draft store inserts.
        std::function<void(const Note &)> onSaved;
        std::function<double()> now;
        /// Checks what is typed: underlines, the findings menu and list. Null: no checking.
        textcheck::TextCheckSession *textCheck = nullptr;
        /// Whether motion is reduced (rows, outline and fades show their end at once); empty: it is not.
        std::function<bool()> reducesMotion;
    };

    explicit NotesEntryView(Inputs inputs, QWidget *parent = nullptr);
    ~NotesEntryView() override;

    /// Refills the folders and the notes of the current view from the store.
    /// The answer comes later; asked again meanwhile, only the newest is shown.
    void reload();
    /// Seconds before a read that found notes.db busy is asked again.
    static constexpr double readRetrySeconds = 1.0;
    /// Whether the last read found notes.db busy: the list shown is the last one read.
    bool readsBusy() const { return m_readsBusy; }
    /// What the tab says while notes.db is busy (reads waiting, changes not
    /// stored yet); empty otherwise.
    QString busyNotice() const;
    /// Moves the keyboard to the search field.
    void focusSearch();
    /// Moves the keyboard to the note editor.
    void focusEditor();

    // The view's state.
    /// The notes read so far, the first of the list, in its order: at least
    /// those scrolled into view.
    const std::vector<Note> &notes() const { return m_notes; }
    /// How many notes the list holds.
    std::size_t listedCount() const { return m_listed.size(); }
    /// Scrolls the list so the note at `index` shows.
    void scrollToNote(std::size_t index);
    const std::vector<NoteFolder> &folders() const { return m_folders; }
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    bool showingArchive() const { return m_showingArchive; }
    bool showingTrash() const { return m_showingTrash; }
    void toggleArchive();
    void toggleTrash();
    const std::optional<QUuid> &currentFolder() const { return m_currentFolder; }
    void chooseFolder(const std::optional<QUuid> &folder);
    std::optional<QString> currentFolderName() const;
    QString sectionTitle() const;
    QString sectionIcon() const;
    /// Opens the new-folder row with `name` typed; `addFolder` creates it.
    void showNewFolder(const QString &name = {});
    bool isShowingNewFolder() const { return m_showingNewFolder; }
    /// Asks for the typed folder to be created (or found) and chosen once
    /// stored; false for a blank name (the row stays open).
    bool addFolder();
    void deleteCurrentFolder();
    /// The checklist's add-a-line field.
    void setNewItem(const QString &text);
    const QString &newItem() const { return m_newItem; }
    /// Adds the half-typed line while the note is a list.
    void flushPendingChecklistLine();
    /// "Done": the half-typed line, then the draft store ends the session.
    void done();
    CheckedNoteTextView *editor() const { return m_editor; }
    /// The editor box grows with its text from the lower bound to the upper
    /// one, then the text scrolls; a checklist's heading has a lower box.
    static constexpr int editorMinHeight = 60;
    static constexpr int editorMaxHeight = 84;
    static constexpr int headingMinHeight = 40;
    static constexpr int headingMaxHeight = 52;
    /// The findings list under the editor (shown while checking is on and has
    /// findings). Its rows keep their height; past `visibleFindingRows` rows
    /// the list scrolls, so a full note leaves the rest of the tab in place.
    QWidget *findingsList() const { return m_findingsList; }
    static constexpr int visibleFindingRows = 5;
    /// Puts a finding's replacement into the draft and checks the new text at
    /// once; nothing when the text at its span changed. False when nothing changed.
    bool applyFinding(const textcheck::TextFinding &finding);

    // Row actions. Each takes its note by value: the reloads they cause replace the list.
    void openNote(Note note);
    void togglePin(Note note);
    void setColour(Note note, const std::optional<NoteColour> &colour);
    void setFolder(Note note, const std::optional<QUuid> &folder);
    void toggleArchived(Note note);
    void trashNote(Note note);
    void restoreFromTrash(Note note);
    void deleteForever(Note note);

    // What the view shows, worked out from its state.
    static QString emptyIcon(const QString &query, bool showingTrash, bool showingArchive);
    static QString emptyMessage(const QString &query, bool showingTrash, bool showingArchive);
    /// "<ticked> of <lines>" for a list and "edited" once rewritten, joined by " · "; none without either.
    static std::optional<QString> rowMeta(const Note &note);
    /// A title as a menu shows it: `&` doubled so it is no mnemonic.
    static QString menuText(const QString &text);

    /// The rows' entrance when the tab first shows (for tests).
    design::DSStaggeredEntrance *entrance() const { return m_entrance; }
    /// The note editor's outline moving between rest and focus (for tests).
    QVariantAnimation *editorFocusAnimation() const;

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The tab's parts, built into its column from top to bottom.
    void buildFrame();
    QWidget *buildViewChoices();
    void buildSearchRow(QVBoxLayout &body);
    void buildNewFolderRow(QVBoxLayout &body);
    /// The note editor, the not-stored line and the findings list.
    void buildEditor(QVBoxLayout &body);
    /// The checklist editor and the commit row.
    void buildChecklist(QVBoxLayout &body);
    /// The section label and the note list.
    void buildList(QVBoxLayout &body);

    void draftChanged();
    /// The draft's text, the editor's spoken name and height, and whether it is stored.
    void showDraftInEditor();
    /// The editor box as high as its text, within its bounds (a list's heading is lower).
    void fitEditorHeight();
    /// Hands a changed draft to the text check; shows the findings.
    void passDraftToTextCheck();
    void refreshChrome();
    void rebuildList();
    /// Builds the rows in view (and a few around them), reading their notes
    /// first; drops the rows that left it.
    void layoutRows();
    /// Reads the folders, the list and its first notes for the view as it is now.
    void readList();
    struct ListRead;
    void listRead(std::uint64_t asked, ListRead &read, std::exception_ptr failure);
    /// Asks for the notes after those read, at least up to `count`.
    void readMoreNotes(std::size_t count);
    void moreNotesRead(std::uint64_t list, std::vector<Note> &read, std::size_t asked, std::exception_ptr failure);
    /// One past the last row in view (and a few around it), unbounded by the list.
    std::size_t rowsInViewEnd() const;
    /// A read found notes.db busy: the tab says so, and `again` runs after a pause.
    void readFoundBusy(platform::ScheduledTask &retry, void (NotesEntryView::*again)());
    void refreshBusyNotice();
    /// Hands a change to the change queue; once stored, `then` (with a created
    /// folder) and a reload; once refused, a reload (the queue says why).
    void change(NoteChange change, std::function<void(NotesEntryView &, const std::optional<QUuid> &created)> then = {});
    int rowPitch() const { return m_rowHeight + m_rowSpacing; }
    int listHeight() const;
    void rebuildChecklist();
    /// The row of one checklist line (tick box, text, remove button), and the add-a-line row.
    QWidget *makeLineRow(const QUuid &id);
    QWidget *makeNewLineRow();
    /// The row of the finding at `place` in the findings list.
    QWidget *makeFindingRow(std::size_t place);
    /// The tab's controls as they stand on screen, read top to bottom and left to
    /// right (`also` placed among them): what Tab walks.
    std::vector<QWidget *> readingOrder(const QWidget *also = nullptr) const;
    /// A new row for the list; its note comes with showNote().
    NoteRow *makeRow();
    /// A row's menu: its note's colour, folder, archive and trash (or, in the trash, restore and delete).
    void showRowMenu(const Note &note, QWidget *anchor);
    /// Removes the rows (and their accessibility objects) whose notes left the view.
    void dropRow(NoteRow *row);
    void populateFolderMenu();
    void disappear();
    bool reducesMotion() const;
    /// What the editor underlines and the list shows, from the session's findings.
    void refreshFindings();
    void addFindingItems(int characterIndex, QMenu &menu);

    NotesStoreWork &m_storeWork;
    NotesChangeQueue &m_changes;
    platform::MainQueue &m_mainQueue;
    NotesDraftStore &m_draftStore;
    std::function<void(const Note &)> m_onSaved;
    std::function<double()> m_now;

    std::vector<NotesStore::ListedNote> m_listed;
    std::vector<Note> m_notes;
    /// Which view the list shown was read for; none before the first answer.
    struct ShownView {
        QString query;
        bool trash = false;
        bool archive = false;
    };
    std::optional<ShownView> m_shown;
    /// Reloads asked for; a read's answer is shown only while it is the newest.
    std::uint64_t m_listAsked = 0;
    /// Lists shown; a read of further notes belongs to one.
    std::uint64_t m_listShown = 0;
    bool m_listReading = false;
    bool m_readingMore = false;
    bool m_readsBusy = false;
    platform::ScheduledTask m_readRetry;
    platform::ScheduledTask m_moreRetry;
    std::vector<NoteFolder> m_folders;
    QString m_query;
    bool m_showingArchive = false;
    bool m_showingTrash = false;
    std::optional<QUuid> m_currentFolder;
    bool m_showingNewFolder = false;
    QString m_newItem;
    bool m_appeared = false;
    bool m_gone = false;
    /// While Tab moves the keyboard inside the tab (not into it from outside).
    bool m_tabbingInside = false;

    QWidget *m_viewChoices = nullptr;
    NotesSymbolButton *m_folderButton = nullptr;
    NotesSymbolButton *m_archiveButton = nullptr;
    NotesSymbolButton *m_trashButton = nullptr;
    design::DSTextField *m_search = nullptr;
    NotesSymbolButton *m_clearSearch = nullptr;
    QWidget *m_newFolderRow = nullptr;
    design::DSTextField *m_newFolderField = nullptr;
    QWidget *m_editorBox = nullptr;
    CheckedNoteTextView *m_editor = nullptr;
    /// Why the note on screen is not stored yet; hidden while all is stored.
    QLabel *m_saveProblem = nullptr;
    QWidget *m_checklist = nullptr;
    QVBoxLayout *m_checklistLayout = nullptr;
    design::DSTextField *m_newItemField = nullptr;
    /// The checklist's rows, by their line's id, then the add-a-line row.
    std::unique_ptr<design::DSKeyedRows> m_lineRows;
    NotesSymbolButton *m_listToggle = nullptr;
    QVBoxLayout *m_sectionSlot = nullptr;
    QWidget *m_sectionLabel = nullptr;
    QString m_shownSection;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QWidget *m_emptyState = nullptr;
    /// The rows built, by their note: a row stays while its note stays in
    /// view and takes the note's changes in place.
    std::map<QUuid, NoteRow *> m_rows;
    NotesSymbolButton *m_emptyIcon = nullptr;
    QLabel *m_emptyText = nullptr;
    int m_rowHeight = 0;
    int m_rowSpacing = 0;
    QLabel *m_busyNotice = nullptr;
    core::Subscription m_changesSubscription;
    /// Why the last list could not be read (notes.db damaged …); none once read.
    std::optional<QString> m_readProblem;
    std::optional<QUuid> m_hoveredNote;
    core::Subscription m_draftSubscription;
    core::Subscription m_lastWriteSubscription;
    textcheck::TextCheckSession *m_textCheck = nullptr;
    core::Subscription m_findingsSubscription;
    core::Subscription m_settingsSubscription;
    std::optional<QString> m_checkedDraft;
    std::function<bool()> m_reducesMotion;
    design::DSStaggeredEntrance *m_entrance = nullptr;
    QWidget *m_doneButton = nullptr;
    QWidget *m_findingsList = nullptr;
    QScrollArea *m_findingsScroll = nullptr;
    QVBoxLayout *m_findingsLayout = nullptr;
    /// The findings list's rows, by their place in the list, and the findings they show.
    std::unique_ptr<design::DSKeyedRows> m_findingRows;
    std::vector<textcheck::TextFinding> m_shownFindings;
};

} // namespace ferrick::notes
