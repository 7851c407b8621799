#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace ferrick::platform {
class DefaultsStore;
class DistributedNotificationCenter;
class TestControlChannel;
} // namespace ferrick::platform
namespace ferrick::hub {
class HubPanelModel;
}

namespace ferrick::app {

/// End-to-end reading of the texts Ondrel shows, in test builds only (the
/// build gate plus the arming key "FKTestFacesControl"): command "cuts" with
/// an "id" and, optionally, a "tab" (a tab's title, chosen as a click on the
/// strip does) or a settings "section" (its raw value, opened as the status
/// menu's Settings item does) writes, once the page is laid out, every text of
/// Ondrel's shown windows that has less room than it is drawn with
/// (design::DSTextRoom::cutTexts), with each window's size, to
/// "<temp>/ferrick-test-faces.json" as {"id", "tab" (the tab shown), "tabs"
/// (the strip's tabs), "section" (the settings section shown, empty without
/// the settings page), "sections" (every section), "windows": [{"title",
/// "width", "height", "cuts": [{"widget", "text", "room", "needs"}],
/// "miscased": [{"widget", "text", "reads"}] (texts shown in a case their
/// style does not draw them in, design::DSTextRoom::miscasedTexts)}]}.
/// Main thread only.
class FacesTestChannel final
{
public:
    static inline const QString armingKey = QStringLiteral("FKTestFacesControl");
    static inline const QString feature = QStringLiteral("faces");

    /// Null unless allowed and armed.
    static std::unique_ptr<FacesTestChannel> make(hub::HubPanelModel &panel, bool channelsAllowed,
                                                  const platform::DefaultsStore &defaults,
                                                  platform::DistributedNotificationCenter &center);
    ~FacesTestChannel();

private:
    explicit FacesTestChannel(hub::HubPanelModel &panel);
    void writeCuts(const QString &id);

    hub::HubPanelModel &m_panel;
    /// Gone with the channel, so a measurement still queued does nothing.
    std::unique_ptr<QObject> m_guard = std::make_unique<QObject>();
    std::unique_ptr<platform::TestControlChannel> m_channel;
};

} // namespace ferrick::app
