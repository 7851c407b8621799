/*
 * Turns presses, request answers and re-read grants into the states of the setup rows. press() on
 * a permission row marks it Waiting and sends a request whose answer goes through apply();
 * refresh() starts a look whose findings reach applyLook() and then read(), which weighs them
 * against the row's current state. Both paths end in setState(). Presses and answers are numbered
 * by writeFromPerson(), so a look that began before one cannot overwrite it. The holder keeps one
 * model while the rows stay the same, and uses takeUp() and stop() to resume and pause it.
 */
#include "FerrickWelcome/WelcomeSetupModel.h"

#include "Platform/MainQueue.h"

#include <algorithm>

namespace ferrick::welcome {

using permissions::PermissionKind;
using permissions::PermissionState;

std::shared_ptr<WelcomeSetupModel> WelcomeSetupModel::make(std::vector<WelcomeSetupRow> rows, Inputs inputs)
{
    return std::shared_ptr<WelcomeSetupModel>(new WelcomeSetupModel(std::move(rows), std::move(inputs)));
}

WelcomeSetupModel::WelcomeSetupModel(std::vector<WelcomeSetupRow> rows, Inputs inputs)
    : m_rows(std::move(rows))
    , m_inputs(std::move(inputs))
{
}

WelcomeSetupModel::~WelcomeSetupModel() = default;

bool WelcomeSetupModel::hasRow(WelcomeSetupRow row) const
{
    return std::find(m_rows.begin(), m_rows.end(), row) != m_rows.end();
}

SetupRowState WelcomeSetupModel::state(WelcomeSetupRow row) const
{
    // This row has nothing in m_states: it is worked out on each call, so a changed choice of
    // model shows without a new look.
    if (row == WelcomeSetupRow::SpeechModel) {
        const bool chosen = !m_inputs.isModelChosen || m_inputs.isModelChosen();
        return m_modelInstalled && chosen ? SetupRowState::On : SetupRowState::Idle;
    }
    const auto it = m_states.find(row);
    return it == m_states.end() ? SetupRowState::Idle : it->second;
}

int WelcomeSetupModel::onCount() const
{
    return static_cast<int>(
        std::count_if(m_rows.begin(), m_rows.end(), [&](WelcomeSetupRow row) { return state(row) == SetupRowState::On; }));
}

QStringList WelcomeSetupModel::notOnYetNames() const
{
    QStringList names;
    if (!m_touched)
        return names;
    for (WelcomeSetupRow row : m_rows) {
        // A row this system cannot turn on at all (no microphone) reads
        // "Unavailable": nothing will ask for it again, so it is not named here.
        const SetupRowState rowState = state(row);
        if (row != WelcomeSetupRow::SpeechModel && rowState != SetupRowState::On && rowState != SetupRowState::Unavailable)
            names << displayName(row);
    }
    return names;
}

void WelcomeSetupModel::setState(WelcomeSetupRow row, SetupRowState state)
{
    const auto it = m_states.find(row);
    if (it != m_states.end() && it->second == state)
        return;
    m_states[row] = state;
    changed.emit();
}

void WelcomeSetupModel::writeFromPerson(WelcomeSetupRow row, SetupRowState state)
{
    // Numbered before setState() emits, so a look that a listener starts from changed already
    // counts this write as older.
    m_writtenAt[row] = ++m_writes;
    setState(row, state);
}

void WelcomeSetupModel::press(WelcomeSetupRow row)
{
    if (!m_touched) {
        m_touched = true;
        changed.emit();
    }
    if (row == WelcomeSetupRow::SpeechModel) {
        m_inputs.downloadModel();
        return;
    }
    const auto kind = permissionKind(row);
    if (!kind)
        return;
    if (row == WelcomeSetupRow::Accessibility) {
        // All this is set before the request goes out, so an answer that comes back inside the
        // call is not overwritten by Waiting.
        m_accessibilityPressedAt = m_inputs.now();
        m_accessibilityAsking = true;
        writeFromPerson(row, SetupRowState::Waiting);
        // Ondrel's consent dialog answers through the completion; a grant
        // given elsewhere (the Permissions tab, the privacy tool) is found by
        // the poll. While the dialog is open the row only waits.
        std::weak_ptr<WelcomeSetupModel> weak = weak_from_this();
        m_inputs.request(*kind, [weak](PermissionState result) {
            if (auto self = weak.lock()) {
                self->m_accessibilityAsking = false;
                self->apply(result, WelcomeSetupRow::Accessibility);
            }
        });
        startPollingIfNeeded();
        return;
    }
    writeFromPerson(row, SetupRowState::Waiting);
    std::weak_ptr<WelcomeSetupModel> weak = weak_from_this();
    m_inputs.request(*kind, [weak, row](PermissionState result) {
        if (auto self = weak.lock())
            self->apply(result, row);
    });
}

void WelcomeSetupModel::relaunch()
{
    m_inputs.relaunch();
}

void WelcomeSetupModel::apply(PermissionState result, WelcomeSetupRow row)
{
    switch (result) {
    case PermissionState::Granted: writeFromPerson(row, SetupRowState::On); return;
    case PermissionState::Denied: writeFromPerson(row, refused(row)); return;
    case PermissionState::GrantedPendingRelaunch: writeFromPerson(row, SetupRowState::NeedsReopen); return;
    case PermissionState::NotDetermined:
    case PermissionState::Unknown:
        // Ondrel's consent dialog closed without an answer: nothing was
        // granted, so the row offers its action again (Screen Recording too:
        // only an allowed grant waits for the reopen).
        writeFromPerson(row, SetupRowState::Idle);
        return;
    }
}

SetupRowState WelcomeSetupModel::refused(WelcomeSetupRow row) const
{
    const auto kind = permissionKind(row);
    const auto looked = kind ? m_available.find(*kind) : m_available.end();
    const bool available = looked == m_available.end() || looked->second;
    return permissions::isUnavailable(PermissionState::Denied, available) ? SetupRowState::Unavailable
                                                                          : SetupRowState::Off;
}

SetupRowState WelcomeSetupModel::read(WelcomeSetupRow row, PermissionState observed) const
{
    switch (observed) {
    case PermissionState::Granted: return SetupRowState::On;
    case PermissionState::Denied: return refused(row);
    case PermissionState::GrantedPendingRelaunch: return SetupRowState::NeedsReopen;
    case PermissionState::NotDetermined:
    case PermissionState::Unknown: break;
    }
    // The reading gives no clear answer, so the row's current state decides. On falls back to Idle
    // because the grant is no longer confirmed, Off and Unavailable because the refusal is gone,
    // while NeedsReopen stays until a clear reading or a new press moves it.
    const SetupRowState current = state(row);
    switch (current) {
    case SetupRowState::Idle:
    case SetupRowState::Stuck:
    case SetupRowState::NeedsReopen: return current;
    case SetupRowState::On:
    case SetupRowState::Off:
    case SetupRowState::Unavailable: return SetupRowState::Idle;
    case SetupRowState::Waiting:
        // An open dialog has no time limit, so the row waits however long ago it was pressed.
        if (row != WelcomeSetupRow::Accessibility || !m_accessibilityPressedAt || m_accessibilityAsking)
            return SetupRowState::Waiting;
        return m_inputs.now() - *m_accessibilityPressedAt < stuckAfterSeconds ? SetupRowState::Waiting
                                                                               : SetupRowState::Stuck;
    }
    return current;
}

void WelcomeSetupModel::refresh()
{
    if (m_screenLeft)
        return;
    // However many callers come during a look, they share one more look, which applyLook() starts.
    if (m_looking) {
        m_lookAgain = true;
        return;
    }
    m_looking = true;
    // The look reads through copies of the inputs, so it needs nothing of the
    // model on its own thread.
    std::vector<std::pair<WelcomeSetupRow, PermissionKind>> kinds;
    for (WelcomeSetupRow row : m_rows) {
        if (const auto kind = permissionKind(row))
            kinds.emplace_back(row, *kind);
    }
    // m_writes is copied before the first read, so a press made while the reads run gets a higher
    // number and wins over them in applyLook().
    auto look = [kinds = std::move(kinds), startedAt = m_writes, check = m_inputs.check,
                 isAvailable = m_inputs.isAvailable, isModelInstalled = m_inputs.isModelInstalled] {
        Look found;
        found.startedAt = startedAt;
        for (const auto &[row, kind] : kinds) {
            found.grants[row] = check(kind);
            found.available[kind] = !isAvailable || isAvailable(kind);
        }
        found.modelInstalled = isModelInstalled && isModelInstalled();
        return found;
    };
    if (!m_inputs.lookAside || !m_inputs.answers) {
        applyLook(look());
        return;
    }
    m_inputs.lookAside([look = std::move(look), answers = m_inputs.answers, weak = weak_from_this()] {
        // Only values go back to the main thread; the weak pointer is locked there, so the thread
        // doing the reads never keeps the model alive.
        answers->post([found = look(), weak] {
            if (auto self = weak.lock())
                self->applyLook(found);
        });
    });
}

void WelcomeSetupModel::applyLook(const Look &look)
{
    // Cleared first, or the refresh() at the end would only set m_lookAgain again and no look
    // would follow.
    m_looking = false;
    m_hasLooked = true;
    m_available = look.available;
    bool lookAgain = std::exchange(m_lookAgain, false);
    for (const auto &[row, observed] : look.grants) {
        const auto written = m_writtenAt.find(row);
        // With startedAt 4, a press during the look is numbered 5, so the row is skipped; a write
        // numbered 4 was made before the look and is replaced.
        if (written != m_writtenAt.end() && written->second > look.startedAt) {
            // Pressed or answered after the look began: what it read is older.
            lookAgain = true;
            continue;
        }
        setState(row, read(row, observed));
    }
    if (look.modelInstalled != m_modelInstalled) {
        m_modelInstalled = look.modelInstalled;
        changed.emit();
    }
    // The poll is there only for a pending Accessibility grant.
    if (m_pollHandle
        && (!hasRow(WelcomeSetupRow::Accessibility) || state(WelcomeSetupRow::Accessibility) == SetupRowState::On)) {
        // This can run inside the poll's own tick when looks run at once; cancelling there works
        // because the running loop holds itself until the tick returns.
        if (auto handle = std::move(m_pollHandle))
            handle->cancel();
    }
    // If the screen was left meanwhile, refresh() returns at once and the repeat is dropped;
    // takeUp() later reads everything again.
    if (lookAgain)
        refresh();
}

void WelcomeSetupModel::startPollingIfNeeded()
{
    if (m_pollHandle)
        return;
    if (!hasRow(WelcomeSetupRow::Accessibility) || state(WelcomeSetupRow::Accessibility) == SetupRowState::On)
        return;
    std::weak_ptr<WelcomeSetupModel> weak = weak_from_this();
    m_pollHandle = m_inputs.poller->every(pollIntervalSeconds, [weak] {
        if (auto self = weak.lock())
            self->tick();
    });
}

void WelcomeSetupModel::tick()
{
    // The look's answer stops the poll once Accessibility reads on.
    refresh();
}

void WelcomeSetupModel::stop()
{
    m_screenLeft = true;
    if (auto handle = std::move(m_pollHandle))
        handle->cancel();
}

void WelcomeSetupModel::recheckIfOnScreen()
{
    if (m_screenLeft)
        return;
    refresh();
    startPollingIfNeeded();
}

void WelcomeSetupModel::modelReadinessChanged()
{
    // Emitted without comparing: state() also asks isModelChosen, whose change leaves no trace in
    // the model.
    changed.emit();
    refresh();
}

void WelcomeSetupModel::takeUp()
{
    // Must be cleared first, since refresh() does nothing while the screen counts as left.
    m_screenLeft = false;
    refresh();
    startPollingIfNeeded();
}

WelcomeSetupHolder::WelcomeSetupHolder(Make make)
    : m_make(std::move(make))
{
}

WelcomeSetupHolder::~WelcomeSetupHolder()
{
    stop();
}

std::shared_ptr<WelcomeSetupModel> WelcomeSetupHolder::ensure(const std::vector<WelcomeSetupRow> &rows)
{
    // The order counts too: the same rows in another order get a new model, with no states or
    // touched mark carried over.
    if (m_model && m_model->rows() == rows) {
        m_model->takeUp();
        return m_model;
    }
    // Others may still share the old model, so letting go of it would not surely end its poll.
    if (m_model)
        m_model->stop();
    m_model = m_make(rows);
    // Sent before takeUp(), so a listener can connect to the new model before its first look
    // emits.
    modelChanged.emit();
    m_model->takeUp();
    return m_model;
}

void WelcomeSetupHolder::stop()
{
    if (m_model)
        m_model->stop();
}

} // namespace ferrick::welcome
