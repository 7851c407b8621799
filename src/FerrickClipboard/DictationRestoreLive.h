#pragma once

#include "FerrickClipboard/DictationRestoreSeams.h"

namespace ferrick::platform {
class MainQueue;
class Pasteboard;
} // namespace ferrick::platform

namespace ferrick::clipboard {

class GeneralPasteboardContentReader;
class PasteboardReadGate;

/// The system clipboard for dictation delivery.
class LiveDictationPasteboard final : public DictationPasteboardWriting
{
public:
    explicit LiveDictationPasteboard(platform::Pasteboard &pasteboard);
    /// One item: the text's targets, plus (concealed) the concealed and
    /// transient markers and KDE's "secret" hint, in one write.
    qint64 writeDelivery(const QString &text, bool concealed) override;
    qint64 currentChangeCount() override;
    void restore(const PasteboardSnapshot &snapshot) override;

private:
    platform::Pasteboard &m_pasteboard;
};

/// Full snapshots through a content reader, under the read gate.
class LiveDictationSnapshotTaker final : public DictationSnapshotTaking
{
public:
    LiveDictationSnapshotTaker(GeneralPasteboardContentReader &reader, PasteboardReadGate &gate);
    std::optional<PasteboardSnapshot> takeSnapshot(const FrontmostApplication &frontmost) override;

private:
    GeneralPasteboardContentReader &m_reader;
    PasteboardReadGate &m_gate;
};

/// Restore decisions and ceilings as delayed tasks of the main queue.
class MainQueueDictationScheduler final : public DictationRestoreScheduling, public DictationCeilingTimer
{
public:
    explicit MainQueueDictationScheduler(platform::MainQueue &mainQueue);
    std::unique_ptr<DictationScheduledWork> schedule(double afterSeconds, std::function<void()> work) override;
    std::unique_ptr<DictationScheduledWork> fire(double afterSeconds, std::function<void()> closure) override;

private:
    platform::MainQueue &m_mainQueue;
};

} // namespace ferrick::clipboard
