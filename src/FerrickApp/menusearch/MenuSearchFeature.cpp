/*
 * Gives the search model five callbacks: one asks for permission, one names the application last
 * in front, and three pass reads, presses and forgetting to one shared context. Permission comes
 * from the function the owner set, or else from the context's last probe. `start` and each
 * permission question send a new probe, so its answer serves a later question.
 */
#include "FerrickApp/menusearch/MenuSearchFeature.h"

#include "FerrickHub/FrontmostAppTracker.h"
#include "FerrickHub/LiveMenuSearchContext.h"
#include "FerrickHub/MenuReadWorker.h"
#include "FerrickHub/MenuSearchModel.h"
#include "Platform/MenuAccessibility.h"

namespace ferrick::app {

// Members initialise in the order the header declares them, so m_accessibility is filled before
// the context takes a reference to what it holds; it must not be null.
MenuSearchFeature::MenuSearchFeature(Services services)
    : m_accessibility(std::move(services.accessibility))
    , m_context(std::make_unique<hub::LiveMenuSearchContext>(*m_accessibility, services.mainQueue))
    , m_tracker(std::make_unique<hub::FrontmostAppTracker>(services.frontApplication, services.ownProcessId,
                                                           std::move(services.startTimeOf)))
{
    // A plain pointer is enough for the callbacks below, because the destructor ends the model
    // before the context.
    hub::LiveMenuSearchContext *context = m_context.get();
    hub::MenuSearchModel::Collaborators collaborators;
    collaborators.hasAccessibility = [this] {
        const bool allowed = isAccessibilityAllowed();
        // Ask again for the next opening: the desktop may turn accessibility on or off meanwhile.
        m_context->probeAccessibility();
        return allowed;
    };
    collaborators.activeApp = [this] { return m_tracker->activeApp(); };
    collaborators.read = [context](const hub::AppIdentity &app, std::function<void(hub::MenuReadResult)> done) {
        return context->read(app, std::move(done));
    };
    collaborators.press = [context](const hub::AppIdentity &app, const hub::MenuItemEntry &entry,
                                    std::function<void(hub::MenuPressOutcome)> done) {
        context->press(app, entry, std::move(done));
    };
    collaborators.forgetReads = [context] { context->forget(); };
    m_model = std::make_unique<hub::MenuSearchModel>(std::move(collaborators));
}

MenuSearchFeature::~MenuSearchFeature()
{
    // The model cancels its read; the context's worker then lets the walk end
    // at its next node and joins.
    m_model.reset();
    // After the model, whose activeApp callback dereferences the tracker.
    m_tracker.reset();
    m_context.reset();
}

void MenuSearchFeature::setAccessibilityAllowed(std::function<bool()> allowed)
{
    m_allowed = std::move(allowed);
}

bool MenuSearchFeature::isAccessibilityAllowed() const
{
    // An empty function counts as not set and falls back to the probe's answer.
    return m_allowed ? m_allowed() : isAccessibilityServiceAvailable();
}

bool MenuSearchFeature::isAccessibilityServiceAvailable() const
{
    return m_context->isAccessibilityAvailable();
}

void MenuSearchFeature::accessibilityGrantChanged(bool granted)
{
    if (!granted) {
        m_model->reset();
        return;
    }
    // The answer arrives later, so the token is checked before `this` is used. When nothing was
    // turned on, the model keeps its reads.
    m_context->turnOnAccessibility([alive = std::weak_ptr<void>(m_alive), this](bool turnedOn) {
        if (!alive.lock() || !turnedOn)
            return;
        m_model->reset();
        m_model->setTurnedOnAccessibility();
    });
}

void MenuSearchFeature::start()
{
    m_tracker->start();
    m_context->probeAccessibility();
}

void MenuSearchFeature::stop()
{
    m_model->reset();
    m_tracker->stop();
}

} // namespace ferrick::app
