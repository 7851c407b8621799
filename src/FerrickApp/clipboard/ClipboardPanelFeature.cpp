/*
 * Owns the objects behind the Clipboard tab and hands them references to one another. The model
 * reads the history store and copies through a pasteboard writer, paste-back works on top of the
 * model, and the model's thumbnail drops are forwarded to the decode cache. The shortcut and the
 * test channel are not part of construction: separate calls create and release them. Pages from
 * makePage() are given references to the model, paste-back and cache, so the feature has to
 * outlive them.
 */
#include "FerrickApp/clipboard/ClipboardPanelFeature.h"

#include "FerrickApp/clipboard/AppPasteboardWriter.h"
#include "FerrickApp/shell/FindRequestFollower.h"

#include "FerrickClipboard/ClipboardPanelModel.h"
#include "FerrickClipboard/ClipboardPanelView.h"
#include "FerrickClipboard/ClipboardPasteBack.h"
#include "FerrickClipboard/ClipboardTestChannel.h"
#include "FerrickClipboard/HotkeySettings.h"
#include "FerrickClipboard/RowDecodeCache.h"
#include "FerrickCore/ClipboardHotkey.h"
#include "FerrickHub/HubPanelModel.h"
#include "Platform/PasteKeystrokeTransport.h"
#include "Platform/Pasteboard.h"
#include "Platform/WindowActivation.h"

#include <QPointer>

namespace ferrick::app {

using namespace clipboard;

namespace {

/// Writes nothing: there is no clipboard to write to (no display).
class NoPasteboardWriter final : public PanelPasteboardWriting
{
public:
    // The overrides are empty, so a copy without a pasteboard is dropped silently and the model
    // needs no null check.
    void copy(const QString &) override {}
    void copyImage(const QByteArray &) override {}
    void copyRich(const QByteArray &, ClipboardItemKind, const QString &) override {}
    void copyMulti(const MultiRepresentationPayload &) override {}
    void copyFiles(const QList<QUrl> &) override {}
};

} // namespace

// `m_services` is declared first and so is initialised first; the settings must read from it,
// because the `services` parameter has already been moved from.
ClipboardPanelFeature::ClipboardPanelFeature(Services services, ClipboardHistoryStore &store)
    : m_services(std::move(services))
    , m_hotkeySettings(std::make_unique<HotkeySettings>(m_services.defaults))
    , m_thumbnails(std::make_unique<RowDecodeCache>())
{
    // Static, so the reference given to the model stays valid for as long as any model exists.
    static NoPasteboardWriter noWriter;
    PanelPasteboardWriting *writer = &noWriter;
    if (m_services.pasteboard) {
        // `m_writer` is declared before `m_model` and is therefore destroyed after the model that
        // was given a reference to it.
        m_writer = std::make_unique<AppPasteboardWriter>(*m_services.pasteboard, m_services.captureService);
        writer = m_writer.get();
    }
    // File rows are checked on the model's worker thread; answers come through the main queue.
    m_model = std::make_unique<ClipboardPanelModel>(store, *writer, nullptr, &m_services.mainQueue);
    // Paste-back borrows the transport and the window activation; `m_services` keeps owning them.
    // Either may be null and is passed on as null.
    m_pasteBack = std::make_unique<ClipboardPasteBack>(ClipboardPasteBack::Dependencies{
        *m_model, m_services.mainQueue, m_services.keystrokes.get(), m_services.windows.get(), {}});
    // A drop with an id removes that row's thumbnail, and one without an id empties the cache. The
    // subscription is declared after the cache, so it ends before the cache is destroyed.
    m_thumbnailDrops = m_model->observeThumbnailDrops([this](const std::optional<QUuid> &id) {
        if (id)
            m_thumbnails->invalidate(*id);
        else
            m_thumbnails->clear();
    });
}

ClipboardPanelFeature::~ClipboardPanelFeature()
{
    // Released by hand so that neither can call in while the other members are being torn down;
    // the test channel was given a reference to the model.
    m_hotkey.reset();
    m_testChannel.reset();
}

void ClipboardPanelFeature::installHotkey(core::HotkeyRouter &router, std::function<void()> onTrigger,
                                          ShortcutProbes probes)
{
    // The stored binding is read at this moment. On a repeated call the new object is built while
    // the old one still exists, the assignment destroys the old one, and then install() runs.
    m_hotkey = std::make_unique<core::ClipboardHotkey>(m_hotkeySettings->binding(), std::move(probes.secureInputEnabled),
                                                       std::move(probes.frontmostAppName), router, std::move(onTrigger));
    m_hotkey->install();
}

void ClipboardPanelFeature::releaseHotkey()
{
    m_hotkey.reset();
}

core::ShortcutEntry ClipboardPanelFeature::catalogEntry(const core::HotkeyBinding &binding)
{
    return {shortcutID(), QStringLiteral("Open clipboard history"), binding.displayString(), QStringLiteral("Settings")};
}

void ClipboardPanelFeature::startTestChannel(bool channelsAllowed, platform::DistributedNotificationCenter &center)
{
    m_testChannel = ClipboardTestChannel::make(channelsAllowed, m_services.defaults, center, *m_model,
                                               m_services.captureService, m_services.mainQueue);
}

void ClipboardPanelFeature::stopTestChannel()
{
    // Stopping lifts the suppressions it set on the capture service.
    m_testChannel.reset();
}

QWidget *ClipboardPanelFeature::makePage(std::function<void()> onDismiss, hub::HubPanelModel &panel)
{
    // No parent is passed, so the caller has to put the returned page into a widget tree or delete
    // it.
    auto *view = new ClipboardPanelView(*m_model, *m_pasteBack, *m_thumbnails, QStringLiteral("Clipboard"),
                                        std::move(onDismiss));
    // Ctrl+F while the tab shows puts the focus back into the search field.
    followFindRequests(panel, view, [view] { view->focusSearch(); });
    return view;
}

} // namespace ferrick::app
