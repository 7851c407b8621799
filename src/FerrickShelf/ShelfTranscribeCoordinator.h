#pragma once

#include "FerrickShelf/ShelfItem.h"

#include "FerrickCoreTypes/Signal.h"

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace ferrick::shelf {

class ShelfController;

/// Why a shelf transcription produced no text.
struct ShelfTranscribeFailure {
    enum class Reason { Failed, Busy };
    QString message;
    Reason reason = Reason::Failed;
    friend bool operator==(const ShelfTranscribeFailure &, const ShelfTranscribeFailure &) = default;
};

/// Turns one audio or video file of the shelf into text at a time: the text
/// becomes a new text item and goes to the clipboard; outcomes reach the
/// person through the flash and alert callbacks. The recognition itself is
/// the `transcribe` callback's. Main thread only.
class ShelfTranscribeCoordinator final
{
public:
    using Result = std::variant<QString, ShelfTranscribeFailure>;
    struct Callbacks {
        std::function<bool()> isAvailable;
        /// Recognises the file; `done` once, on the main thread.
        std::function<void(const QString &path, std::function<void(Result)> done)> transcribe;
        std::function<void(const QString &text)> copyToClipboard;
        std::function<void(const QString &text)> flash;
        std::function<void(const QString &title, const QString &message)> alert;
        /// A file transcription outside the shelf is running.
        std::function<bool()> isBusyElsewhere;
    };

    static inline const QString busyText = QStringLiteral("\u2913 One file at a time");
    static inline const QString doneText = QStringLiteral("\u2713 Transcript on the shelf and in the clipboard");

    ShelfTranscribeCoordinator(ShelfController &controller, Callbacks callbacks);
    ~ShelfTranscribeCoordinator();

    /// The application's availability: the dictation module is on and a
    /// speech engine can run; the engine is asked only while the module is on.
    static std::function<bool()> availableWhen(std::function<bool()> isModuleEnabled,
                                               std::function<bool()> isEngineAvailable);

    bool isAvailable() const { return m_callbacks.isAvailable && m_callbacks.isAvailable(); }
    bool isRunning() const { return m_busyItemID.has_value(); }
    bool isBusy(const QUuid &id) const { return m_busyItemID == id; }
    /// The item being transcribed, if any.
    std::optional<QUuid> busyItem() const { return m_busyItemID; }
    /// Starts the item's transcription, or says why not. Returns at once.
    void transcribe(const ShelfItem &item);

    /// After every change of the item being transcribed.
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }

private:
    void setBusy(std::optional<QUuid> id);
    void finish(const ShelfItem &item, const std::optional<QByteArray> &refreshed, const Result &result);

    ShelfController &m_controller;
    Callbacks m_callbacks;
    std::optional<QUuid> m_busyItemID;
    core::Signal<> m_changed;
    std::shared_ptr<ShelfTranscribeCoordinator *> m_self;
};

} // namespace ferrick::shelf
