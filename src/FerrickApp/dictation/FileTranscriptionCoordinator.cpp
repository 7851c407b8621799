/*
 * Runs one file at a time through a shared transcriber and routes the text. The menu path picks a
 * file and joins transcribe(), which ends in finish(), where the text is corrected, offered to the
 * history and handed to the note writer; noteSaved() then confirms or falls back to the clipboard.
 * The shelf path stays apart and only returns text. Both raise their own flag before work starts
 * and lower it at the end, and isBusy() combines these flags with the transcriber's own state.
 * Callbacks hold a weak handle to the coordinator, so answers that come after its destruction are
 * dropped.
 */
#include "FerrickApp/dictation/FileTranscriptionCoordinator.h"

#include "FerrickApp/shell/FileChooser.h"
#include "FerrickSTT/FileTranscriptDocument.h"

#include <QFileInfo>

namespace ferrick::app {

using stt::FileTranscriptDocument::decodingLine;
using stt::FileTranscriptDocument::transcribingLine;

FileTranscriptionCoordinator::Transcriber FileTranscriptionCoordinator::Transcriber::over(stt::FileTranscriber &transcriber)
{
    // The three functions keep a plain pointer and own nothing, so the transcriber has to outlive
    // each copy of the returned struct.
    stt::FileTranscriber *t = &transcriber;
    return {[t](const QString &path, stt::FileTranscriptionPace pace, std::function<void(Stage)> onStage,
                std::function<void(TranscriberResult)> done) {
                t->transcribe(path, pace, std::move(onStage), std::move(done));
            },
            [t] { return t->isRunning(); }, [t] { t->cancel(); }};
}

FileTranscriptionCoordinator::FileTranscriptionCoordinator(Dependencies dependencies)
    : m_deps(std::move(dependencies))
    , m_log(QStringLiteral("app.ferrick"), QStringLiteral("FileTranscription"))
    , m_alive(std::make_shared<FileTranscriptionCoordinator *>(this))
{
}

FileTranscriptionCoordinator::~FileTranscriptionCoordinator()
{
    // Expires the weak handles before any member is destroyed. A chooser, transcriber or note
    // answer that comes later fails its lock() and returns without touching this object.
    m_alive.reset();
}

bool FileTranscriptionCoordinator::isBusy() const
{
    // The flags are needed beside the transcriber's answer: a shelf run through `shelfTranscribe`
    // need not use the transcriber at all, and then only m_shelfIsRunning shows it. A note still
    // being written does not count as busy, since finish() lowers m_running first.
    return m_shelfIsRunning || m_running || (m_deps.transcriber.isRunning && m_deps.transcriber.isRunning());
}

void FileTranscriptionCoordinator::refreshWorking()
{
    working.set(isBusy());
}

void FileTranscriptionCoordinator::cancel()
{
    // Changes no flag and leaves the progress line alone. Those are reset when the transcriber
    // calls `done`, which leads to finish() or to the shelf's `end`.
    if (m_deps.transcriber.cancel)
        m_deps.transcriber.cancel();
}

void FileTranscriptionCoordinator::setGlance(std::optional<QString> line)
{
    if (m_deps.setGlance)
        m_deps.setGlance(std::move(line));
}

std::function<void(FileTranscriptionCoordinator::Stage)> FileTranscriptionCoordinator::stageCallback()
{
    return [alive = std::weak_ptr<FileTranscriptionCoordinator *>(m_alive)](Stage stage) {
        const auto self = alive.lock();
        // A stage that arrives after its run ended must not bring the line back.
        if (!self || !((*self)->m_running || (*self)->m_shelfIsRunning))
            return;
        (*self)->setGlance(stage.kind == Stage::Kind::Decoding ? decodingLine(stage.seconds)
                                                               : transcribingLine(stage.seconds));
    };
}

void FileTranscriptionCoordinator::chooseFileAndTranscribe()
{
    if (isBusy()) {
        if (m_deps.flash)
            m_deps.flash(busyNotice);
        return;
    }
    if (!m_deps.chooser)
        return;
    m_deps.chooser->chooseFile({chooserTitle, chooserAcceptLabel},
                               [alive = std::weak_ptr<FileTranscriptionCoordinator *>(m_alive)](
                                   std::optional<QString> path) {
                                   const auto self = alive.lock();
                                   // No path means nothing was picked: the request ends silently,
                                   // with no notice or alert.
                                   if (!self || !path || path->isEmpty())
                                       return;
                                   // The chooser does not hold the main thread: another
                                   // request may have started while it was open, and
                                   // transcribe() refuses the file then.
                                   (*self)->transcribe(*path, true);
                               });
}

void FileTranscriptionCoordinator::transcribe(const QString &path, bool announceFailure,
                                              std::function<void(std::optional<QString>)> done)
{
    // Two runs on the one transcriber would trample each other's state, so a
    // request while busy is refused from every way in.
    if (isBusy()) {
        if (m_deps.flash)
            m_deps.flash(busyNotice);
        if (done)
            done(busyNotice);
        return;
    }
    const QString name = QFileInfo(path).fileName();
    m_log.info(QStringLiteral("transcribing %1").arg(name));
    // Raised before the transcriber is called, because stageCallback() drops stages while both
    // flags are down, and a second request must already find the coordinator busy.
    m_running = true;
    refreshWorking();
    setGlance(decodingLine(0));
    if (!m_deps.transcriber.transcribe) {
        // Goes through finish() and not straight to `done`, so the flag, the progress line and
        // `working` are put back as after any other failure.
        finish(path, announceFailure,
               stt::FileTranscriber::Failure{stt::FileTranscriber::Failure::Kind::EngineUnavailable, {}, {}}, done);
        return;
    }
    m_deps.transcriber.transcribe(
        path, stt::FileTranscriptionPace::File, stageCallback(),
        [alive = std::weak_ptr<FileTranscriptionCoordinator *>(m_alive), path, announceFailure,
         done](TranscriberResult result) {
            const auto self = alive.lock();
            if (!self)
                return;
            (*self)->finish(path, announceFailure, result, done);
        });
}

void FileTranscriptionCoordinator::finish(const QString &path, bool announceFailure, const TranscriberResult &result,
                                          const std::function<void(std::optional<QString>)> &done)
{
    // Lowered before any callback below runs, so a late stage can't restore the line, and a `done`
    // that starts the next file is not refused on account of this run. `working` falls to false
    // only if the transcriber also reports idle by now.
    m_running = false;
    setGlance(std::nullopt);
    refreshWorking();
    const QString name = QFileInfo(path).fileName();
    if (const auto *failure = std::get_if<stt::FileTranscriber::Failure>(&result)) {
        const QString message = failure->message();
        m_log.error(QStringLiteral("%1: %2").arg(name, message));
        if (announceFailure && m_deps.alert)
            m_deps.alert(QStringLiteral("Could not transcribe ") + name, message);
        if (done)
            done(message);
        return;
    }
    const auto &transcript = std::get<stt::FileTranscriber::Transcript>(result);
    // The corrected text goes to the note and the history; the uncorrected `transcript.text` is
    // kept for the clipboard fallback.
    const QString polished = m_deps.polish ? m_deps.polish(transcript.text) : transcript.text;
    const QString noteText = stt::FileTranscriptDocument::noteText(transcript.sourceFilename, polished);
    if (m_deps.keepsHistory && m_deps.keepsHistory() && m_deps.recordHistory)
        m_deps.recordHistory(polished);
    // The note is written off the main thread (notes.db may be held by
    // another program); its confirmation, or the clipboard, follows once it answers.
    auto stored = [alive = std::weak_ptr<FileTranscriptionCoordinator *>(m_alive), announceFailure, transcript](bool saved) {
        if (const auto self = alive.lock())
            (*self)->noteSaved(transcript.sourceFilename, transcript.text, announceFailure, saved);
    };
    // Without a notes store the fallback runs at once, as if saving had failed, so the text is on
    // the clipboard before `done` is called.
    if (m_deps.saveNote)
        m_deps.saveNote(noteText, std::move(stored));
    else
        stored(false);
    // Success means the file was recognised. This does not wait for the note's answer, so a note
    // that fails later is reported by noteSaved() and not through `done`.
    if (done)
        done(std::nullopt);
}

void FileTranscriptionCoordinator::noteSaved(const QString &sourceFilename, const QString &recognised, bool announceFailure,
                                             bool saved)
{
    if (saved) {
        if (m_deps.flash)
            m_deps.flash(QStringLiteral("\u2713 ") + stt::FileTranscriptDocument::titleLine(sourceFilename)
                         + QStringLiteral(" \u2192 Notes"));
        return;
    }
    // The text as recognised, before the corrections: nothing of it is lost.
    if (m_deps.copyText)
        m_deps.copyText(recognised);
    // With `announceFailure` false the clipboard is still replaced, but no alert says so.
    if (announceFailure && m_deps.alert)
        m_deps.alert(QStringLiteral("Transcribed ") + sourceFilename, onClipboardMessage);
}

void FileTranscriptionCoordinator::transcribeForShelf(const QString &path, std::function<void(ShelfResult)> done)
{
    if (isBusy()) {
        // Unlike transcribe(), a refusal here flashes nothing. The shelf learns of it from
        // `Reason::Busy`, which sets it apart from a file that failed.
        if (done)
            done(ShelfTranscribeFailure{busyNotice, ShelfTranscribeFailure::Reason::Busy});
        return;
    }
    m_shelfIsRunning = true;
    refreshWorking();
    setGlance(decodingLine(0));
    const std::weak_ptr<FileTranscriptionCoordinator *> alive = m_alive;
    auto end = [alive, done](std::variant<QString, stt::FileTranscriber::Failure> outcome) {
        const auto self = alive.lock();
        if (!self)
            return;
        FileTranscriptionCoordinator &c = **self;
        ShelfResult result;
        if (const auto *failure = std::get_if<stt::FileTranscriber::Failure>(&outcome))
            result = ShelfTranscribeFailure{failure->message(), ShelfTranscribeFailure::Reason::Failed};
        else
            result = c.m_deps.polish ? c.m_deps.polish(std::get<QString>(outcome)) : std::get<QString>(outcome);
        c.setGlance(std::nullopt);
        // Lowered after the corrections but before `done`, so a handler that asks for the next
        // file from inside `done` is not refused because of this run's flag.
        c.m_shelfIsRunning = false;
        c.refreshWorking();
        if (done)
            done(result);
    };
    if (m_deps.shelfTranscribe) {
        m_deps.shelfTranscribe(path, stageCallback(), std::move(end));
        return;
    }
    if (!m_deps.transcriber.transcribe) {
        end(stt::FileTranscriber::Failure{stt::FileTranscriber::Failure::Kind::EngineUnavailable, {}, {}});
        return;
    }
    // Reduces the transcriber's result to what `end` accepts: the failure as it is, or the bare
    // text without the source file name, as no note is made here.
    m_deps.transcriber.transcribe(path, stt::FileTranscriptionPace::File, stageCallback(),
                                  [end](TranscriberResult result) {
                                      if (const auto *failure = std::get_if<stt::FileTranscriber::Failure>(&result))
                                          end(*failure);
                                      else
                                          end(std::get<stt::FileTranscriber::Transcript>(result).text);
                                  });
}

} // namespace ferrick::app
