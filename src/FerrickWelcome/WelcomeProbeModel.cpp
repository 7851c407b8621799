/*
 * Finds out whether the person tried a step's feature by comparing sensor readings with baselines.
 * begin() drops any earlier watch, takes the baselines and starts the poll; each tick() asks
 * answered(), and a yes goes to finish(), which records the step and ends the watch. Dictation is
 * not polled: dictationFieldChanged() calls finish() itself. m_watching ties these together: while
 * it is empty, tick() and dictationFieldChanged() do nothing.
 */
#include "FerrickWelcome/WelcomeProbeModel.h"

#include "FerrickWelcome/WelcomeCopy.h"
#include "FerrickWelcome/WelcomeFlow.h"

namespace ferrick::welcome {

namespace {

// Fills every empty sensor with one that reports nothing, so a caller that
// leaves a feature out never hands the model an empty closure.
WelcomeProbeModel::Sensors completed(WelcomeProbeModel::Sensors s)
{
    if (!s.isHubExpanded)
        s.isHubExpanded = [] { return false; };
    if (!s.latestClipboardText)
        s.latestClipboardText = [] { return std::optional<QString>(); };
    if (!s.noteCount)
        s.noteCount = [] { return qint64(0); };
    if (!s.switcherShownCount)
        s.switcherShownCount = [] { return qint64(0); };
    if (!s.isDockPreviewVisible)
        s.isDockPreviewVisible = [] { return false; };
    if (!s.dictationTranscriptsHandled)
        s.dictationTranscriptsHandled = [] { return qint64(0); };
    return s;
}

} // namespace

WelcomeProbeModel::Sensors WelcomeProbeModel::Sensors::none()
{
    return completed({});
}

std::shared_ptr<WelcomeProbeModel> WelcomeProbeModel::make(Sensors sensors, std::shared_ptr<WelcomePolling> poller)
{
    return std::shared_ptr<WelcomeProbeModel>(new WelcomeProbeModel(completed(std::move(sensors)), std::move(poller)));
}

std::shared_ptr<WelcomeProbeModel> WelcomeProbeModel::inert()
{
    return make(Sensors::none(), std::make_shared<InertWelcomePoller>());
}

WelcomeProbeModel::WelcomeProbeModel(Sensors sensors, std::shared_ptr<WelcomePolling> poller)
    : m_sensors(std::move(sensors))
    , m_poller(std::move(poller))
{
}

WelcomeProbeModel::~WelcomeProbeModel() = default;

void WelcomeProbeModel::begin(int step)
{
    end();
    if (!WelcomeFlow::isProbe(step) || isDone(step))
        return;
    m_watching = step;
    m_baselineClipboard = m_sensors.latestClipboardText();
    m_baselineNotes = m_sensors.noteCount();
    m_baselineSwitcher = m_sensors.switcherShownCount();
    m_baselineTranscripts = m_sensors.dictationTranscriptsHandled();
    m_sawHubClosed = !m_sensors.isHubExpanded();
    changed.emit();
    if (step == WelcomeStep::dictationProbe)
        return; // decided by the test box, not polled
    std::weak_ptr<WelcomeProbeModel> weak = weak_from_this();
    // The model owns the handle, which keeps this closure alive, so a strong capture would keep
    // the model alive until the watch ended.
    m_handle = m_poller->every(pollIntervalSeconds, [weak] {
        if (auto self = weak.lock())
            self->tick();
    });
}

void WelcomeProbeModel::end()
{
    // Moving empties m_handle before anything is emitted, so a listener of changed already sees
    // isPolling() false.
    if (auto handle = std::move(m_handle))
        handle->cancel();
    if (m_watching) {
        m_watching.reset();
        changed.emit();
    }
}

void WelcomeProbeModel::tick()
{
    if (m_watching && answered(*m_watching))
        finish(*m_watching);
}

bool WelcomeProbeModel::answered(int step)
{
    switch (step) {
    case WelcomeStep::hubProbe:
        if (!m_sensors.isHubExpanded()) {
            m_sawHubClosed = true;
            return false;
        }
        // With the hub open at begin(), polls give no until one finds it closed; the next one that
        // finds it open finishes the step.
        return m_sawHubClosed;
    case WelcomeStep::clipboardProbe: {
        const auto latest = m_sensors.latestClipboardText();
        const QString sample = WelcomeCopy::clipboardSampleLine();
        if (!latest || latest->trimmed() != sample)
            return false;
        // The sample line already being newest when the watch began does not count as copying it.
        return !m_baselineClipboard || m_baselineClipboard->trimmed() != sample;
    }
    case WelcomeStep::switcherProbe: return m_sensors.switcherShownCount() > m_baselineSwitcher;
    case WelcomeStep::dockPreviewsProbe: return m_sensors.isDockPreviewVisible();
    case WelcomeStep::notesProbe: return m_sensors.noteCount() > m_baselineNotes;
    default: return false;
    }
}

void WelcomeProbeModel::finish(int step)
{
    // Listeners hear twice: first with the step in done and still watched, then from end() with
    // the watch gone.
    if (m_done.insert(step).second)
        changed.emit();
    end();
}

void WelcomeProbeModel::dictationFieldChanged(const QString &text)
{
    if (m_watching != WelcomeStep::dictationProbe)
        return;
    // Typing by hand also changes the box; without a transcript handled since begin() the text
    // does not count.
    if (m_sensors.dictationTranscriptsHandled() <= m_baselineTranscripts)
        return;
    if (text.trimmed().isEmpty())
        return;
    finish(WelcomeStep::dictationProbe);
}

} // namespace ferrick::welcome
