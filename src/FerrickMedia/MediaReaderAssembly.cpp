/*
 * Builds the objects behind now playing and takes them down in a fixed order. The live path
 * creates the real parts, each given references to earlier ones, and hands the two readers to
 * make(), which puts the choosing reader and the controller on top. The parts are then stored in
 * the assembly, since the objects above them hold only references.
 */
#include "FerrickMedia/MediaReaderAssembly.h"

#include "FerrickMedia/AdaptiveMediaReader.h"
#include "FerrickMedia/LiveAdapterProcesses.h"
#include "FerrickMedia/LiveMprisReadRunner.h"
#include "FerrickMedia/LiveMprisTriggers.h"
#include "FerrickMedia/MediaController.h"
#include "FerrickMedia/MediaReaderSettings.h"
#include "FerrickMedia/MprisAdapterReader.h"
#include "FerrickMedia/MprisReadMediaReader.h"

namespace ferrick::media {

// The controller refers to the choosing reader, which refers to the parts, so they go in that
// order. The parts are popped from the back because a vector does not promise to destroy its
// elements newest first.
MediaReaderAssembly::~MediaReaderAssembly()
{
    m_controller.reset();
    m_adaptive.reset();
    while (!m_parts.empty())
        m_parts.pop_back();
}

std::unique_ptr<MediaReaderAssembly> MediaReaderAssembly::live(const LiveInputs &inputs)
{
    auto settings = std::make_shared<MediaReaderSettings>(inputs.defaults);
    auto processes = std::make_shared<LiveAdapterProcesses>(inputs.launcher, inputs.mainQueue);
    auto stream = std::make_shared<MprisAdapterReader>(*processes, inputs.helperPath);
    auto runner = std::make_shared<LiveMprisReadRunner>(*processes, inputs.helperPath);
    auto triggers = std::make_shared<LiveMprisTriggers>(inputs.mainQueue);
    // Three failures in a row make this reader give up, and it waits 0.5 s after a command before
    // reading.
    auto oneShot = std::make_shared<MprisReadMediaReader>(*runner, *stream, *triggers, inputs.mainQueue,
                                                          inputs.clock, 3, 0.5);
    std::unique_ptr<MediaReaderAssembly> assembly = make(settings, *oneShot, *stream, inputs.clock);
    // Kept in the order they were made; destroyed in reverse.
    assembly->m_parts = {processes, stream, runner, triggers, oneShot};
    // A plain pointer is enough, as m_parts keeps the stream reader alive. Only this path sets it,
    // so an assembly from make() alone ignores raiseSource().
    assembly->m_helper = stream.get();
    return assembly;
}

void MediaReaderAssembly::raiseSource() const
{
    if (m_helper)
        m_helper->raise();
}

std::unique_ptr<MediaReaderAssembly> MediaReaderAssembly::make(std::shared_ptr<MediaReaderSettings> settings,
                                                               RefusableMediaReading &oneShot, MediaReading &stream,
                                                               const platform::Clock &clock)
{
    // The constructor is private, which std::make_unique cannot reach.
    std::unique_ptr<MediaReaderAssembly> assembly(new MediaReaderAssembly);
    assembly->m_settings = std::move(settings);
    assembly->m_adaptive = std::make_unique<AdaptiveMediaReader>(oneShot, stream, *assembly->m_settings);
    assembly->m_controller = std::make_shared<MediaController>(*assembly->m_adaptive, clock);
    // A new choice makes a running controller start again, so the reader is
    // chosen anew; a stopped one (its module switched off) stays stopped.
    assembly->m_settings->onChanged = [controller = std::weak_ptr<MediaController>(assembly->m_controller)] {
        // The settings are shared and may outlive the assembly; the weak pointer then fails to
        // lock and the change has no effect here.
        if (const auto alive = controller.lock(); alive && alive->isRunning()) {
            alive->stop();
            alive->start();
        }
    };
    return assembly;
}

} // namespace ferrick::media
