// The notes search: any text typed into the search field, run as a full-text
// query over a small in-memory store. No text may make the query fail.
#include "FuzzInput.h"

#include "FerrickNotes/Note.h"
#include "FerrickNotes/NotesDatabase.h"
#include "FerrickNotes/NotesStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace ferrick::notes;
    static NotesStore *store = [] {
        auto *made = new NotesStore(NotesDatabase::inMemoryForTesting(), 1000, [] { return 5000.0; });
        for (const char *text : {"Buy milk and \"eggs\"", "Call O'Brien NEAR noon", "naïve café – 東京 notes*"})
            made->insert(*Note::create(QString::fromUtf8(text), 2000));
        return made;
    }();
    const QString text = fuzz::text(data, size);
    (void)NotesStore::ftsQuery(text);
    (void)store->search(text);
    return 0;
}
