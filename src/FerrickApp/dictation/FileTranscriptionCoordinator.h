#pragma once

#include "FerrickCore/Observable.h"
#include "FerrickSTT/FileTranscriber.h"
#include "FerrickSTT/FileTranscriptionEngine.h"
#include "Platform/Logger.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace ferrick::app {

class FileChooser;

/// Turns one audio or video file into text with the speech engines dictation
/// uses. Three ways in: the person picks a file (`chooseFileAndTranscribe`),
/// the file shelf asks (`transcribeForShelf`), and the dictation test channel
/// asks (`transcribe` without announcing a failure). Only one file is
/// recognised at a time across all three; while one is read or recognised the
/// compact hub shows a progress line. The text goes into a note; without a
/// notes store it goes to the clipboard. Main thread only.
class FileTranscriptionCoordinator final
{
public:
    using Stage = stt::FileTranscriber::Stage;
    using TranscriberResult = stt::FileTranscriber::Result;

    /// The one file recogniser, shared with the rest of the shell.
    struct Transcriber {
        std::function<void(const QString &path, stt::FileTranscriptionPace pace, std::function<void(Stage)> onStage,
                           std::function<void(TranscriberResult)> done)>
            transcribe;
        std::function<bool()> isRunning;
        std::function<void()> cancel;

        static Transcriber over(stt::FileTranscriber &transcriber);
    };

    struct ShelfTranscribeFailure {
        enum class Reason { Failed, Busy, Unavailable };
        QString message;
        Reason reason = Reason::Failed;
        bool operator==(const ShelfTranscribeFailure &) const = default;
    };
    using ShelfResult = std::variant<QString, ShelfTranscribeFailure>;
    /// Stands in for the transcriber on the shelf path only: the text or the
    /// transcriber's failure.
    using ShelfTranscribe = std::function<void(const QString &path, std::function<void(Stage)> onStage,
                                               std::function<void(std::variant<QString, stt::FileTranscriber::Failure>)> done)>;

    struct Dependencies {
        Transcriber transcriber;
        /// Asks for the file; null: nothing can be picked.
        FileChooser *chooser = nullptr;
        /// Stores the note text as a new note away from the main thread, then
        /// calls `stored` on it with true once stored. Empty: there is no
        /// notes store.
        std::function<void(const QString &noteText, std::function<void(bool stored)> stored)> saveNote;
        /// Whether dictations are kept in the history.
        std::function<bool()> keepsHistory;
        /// Records a text in the dictation history when there is one; its
        /// errors are its own.
        std::function<void(const QString &text)> recordHistory;
        /// Sets (text) or clears (none) the compact hub's file-transcription line.
        std::function<void(std::optional<QString> line)> setGlance;
        /// A short notice in the compact hub.
        std::function<void(const QString &text)> flash;
        /// A warning window with a title and a message.
        std::function<void(const QString &title, const QString &message)> alert;
        /// The person's corrections and snippets.
        std::function<QString(const QString &text)> polish;
        /// Replaces the clipboard with a plain text.
        std::function<void(const QString &text)> copyText;
        ShelfTranscribe shelfTranscribe;
    };

    static inline const QString busyNotice = QStringLiteral("\u2913 One file at a time");
    static inline const QString chooserTitle = QStringLiteral("Transcribe Audio File");
    static inline const QString chooserAcceptLabel = QStringLiteral("Transcribe");
    static inline const QString onClipboardMessage =
        QStringLiteral("The notes database could not be opened, so the transcript is on the clipboard instead.");

    explicit FileTranscriptionCoordinator(Dependencies dependencies);
    ~FileTranscriptionCoordinator();
    FileTranscriptionCoordinator(const FileTranscriptionCoordinator &) = delete;
    FileTranscriptionCoordinator &operator=(const FileTranscriptionCoordinator &) = delete;

    /// Busy flashes the busy notice and opens nothing; otherwise asks for a
    /// file and transcribes it, announcing the outcome. Returns at once.
    void chooseFileAndTranscribe();
    /// Transcribes one file into a note. `done` (main thread, once) gets none
    /// on success (also when the text went to the clipboard) and the failure's
    /// message otherwise. A request while busy starts nothing: it flashes the
    /// busy notice and is answered with it. `announceFailure` false shows no
    /// alert.
    void transcribe(const QString &path, bool announceFailure, std::function<void(std::optional<QString>)> done = {});
    /// Transcribes one file for the shelf: the polished text or a failure; no
    /// note, history, alert or clipboard.
    void transcribeForShelf(const QString &path, std::function<void(ShelfResult)> done);
    /// Ends a run that is still reading its file (the module was switched off).
    void cancel();

    /// The recogniser is working now: a run of this coordinator (for the shelf,
    /// the menu or the tab) or any other use of it (a kept recording, a
    /// dictated file). Running work a module switch-off or an update's
    /// relaunch would end.
    bool isBusy() const;
    bool shelfIsRunning() const { return m_shelfIsRunning; }
    /// True from the start to the end of every run of this coordinator (and
    /// while the transcriber works for anyone else when last looked at).
    core::Observable<bool> working{false};

private:
    std::function<void(Stage)> stageCallback();
    void setGlance(std::optional<QString> line);
    /// The transcript's note answered: the confirmation, or the recognised text to the clipboard.
    void noteSaved(const QString &sourceFilename, const QString &recognised, bool announceFailure, bool saved);
    void finish(const QString &path, bool announceFailure, const TranscriberResult &result,
                const std::function<void(std::optional<QString>)> &done);
    void refreshWorking();

    Dependencies m_deps;
    platform::Logger m_log;
    bool m_shelfIsRunning = false;
    bool m_running = false;
    std::shared_ptr<FileTranscriptionCoordinator *> m_alive;
};

} // namespace ferrick::app
