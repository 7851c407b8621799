/*
 * Puts a question between a request to switch modules off and the store whenever the switch has
 * consequences to tell. A switch or a preset first drops the open question, then turns freshly
 * read activity into consequence lines: with no lines the store is written at once, otherwise the
 * target and its lines become the pending question. confirm() works the lines out again before it
 * writes, since the activity may have changed while the question was open.
 */
#include "FerrickHub/ModuleShutdownConfirmation.h"

#include "FerrickHub/ModuleAvailabilityStore.h"

namespace ferrick::hub {

QStringList ModuleShutdown::consequences(HubModule module, const ModuleActivity &activity)
{
    QStringList lines;
    if (module == HubModule::Focus && activity.focusTimerRunning)
        lines << QStringLiteral("The timer keeps running, but its pill and Done banner stay hidden while Focus is off.");
    if (module == HubModule::Dictation) {
        if (activity.dictationRecording)
            lines << QStringLiteral("The recording in progress will be cancelled.");
        if (activity.fileTranscribing)
            lines << QStringLiteral("The file transcription in progress will be cancelled.");
    }
    return lines;
}

ModuleShutdownConfirmation::ModuleShutdownConfirmation(ModuleAvailabilityStore &store,
                                                       std::function<ModuleActivity()> activity)
    : m_store(store)
    , m_activity(std::move(activity))
{
}

void ModuleShutdownConfirmation::setPending(std::optional<Pending> pending)
{
    if (m_pending == pending)
        return;
    // Stored before the signal goes out, so a handler that reads pending() sees the new question.
    m_pending = std::move(pending);
    m_changed.emit();
}

QStringList ModuleShutdownConfirmation::consequences(const Target &target) const
{
    const ModuleActivity activity = m_activity ? m_activity() : ModuleActivity{};
    if (const auto *module = std::get_if<HubModule>(&target))
        return ModuleShutdown::consequences(*module, activity);
    const auto &preset = std::get<ModulePreset>(target);
    const HubModuleSet off = m_store.off();
    QStringList lines;
    for (HubModule module : allHubModules()) {
        // Counts a module that is on now and absent from the preset. With Focus and Dictation on
        // and a preset of Focus alone, just Dictation's lines are gathered.
        if (off.count(module) == 0 && preset.modules.count(module) == 0)
            lines << ModuleShutdown::consequences(module, activity);
    }
    return lines;
}

void ModuleShutdownConfirmation::setEnabled(HubModule module, bool enabled)
{
    setPending(std::nullopt);
    // Switching on, switching off what is already off, and an off the store does not allow have
    // nothing to ask about.
    if (enabled || m_store.off().count(module) != 0 || !m_store.canSwitchOff(module)) {
        m_store.setEnabled(module, enabled);
        return;
    }
    const QStringList lines = consequences(Target{module});
    if (!lines.isEmpty()) {
        setPending(Pending{Target{module}, lines});
        return;
    }
    m_store.setEnabled(module, false);
}

void ModuleShutdownConfirmation::choosePreset(const ModulePreset &preset)
{
    setPending(std::nullopt);
    const QStringList lines = consequences(Target{preset});
    if (!lines.isEmpty()) {
        setPending(Pending{Target{preset}, lines});
        return;
    }
    m_store.apply(preset);
}

void ModuleShutdownConfirmation::confirm()
{
    if (!m_pending)
        return;
    // A copy, because setPending() below replaces the object this target lives in.
    const Target target = m_pending->target;
    const QStringList lines = consequences(target);
    // If the question named a recording and a file transcription has started since, the lists
    // differ and the longer one is asked. A list that has become empty needs no second question.
    if (!lines.isEmpty() && lines != m_pending->consequences) {
        setPending(Pending{target, lines});
        return;
    }
    setPending(std::nullopt);
    if (const auto *module = std::get_if<HubModule>(&target))
        m_store.setEnabled(*module, false);
    else
        m_store.apply(std::get<ModulePreset>(target));
}

} // namespace ferrick::hub
