#include "FerrickWelcome/WelcomeSetupModel.h"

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
    if (row == WelcomeSetupRow::SpeechModel)
        return m_inputs.isModelReady() ? SetupRowState::On : SetupRowState::Idle;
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
        m_accessibilityPressedAt = m_inputs.now();
        m_accessibilityAsking = true;
        setState(row, SetupRowState::Waiting);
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
    setState(row, SetupRowState::Waiting);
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
    case PermissionState::Granted: setState(row, SetupRowState::On); return;
    case PermissionState::Denied: setState(row, refused(row)); return;
    case PermissionState::GrantedPendingRelaunch: setState(row, SetupRowState::NeedsReopen); return;
    case PermissionState::NotDetermined:
    case PermissionState::Unknown:
        // Ondrel's consent dialog closed without an answer: nothing was
        // granted, so the row offers its action again (Screen Recording too:
        // only an allowed grant waits for the reopen).
        setState(row, SetupRowState::Idle);
        return;
    }
}

SetupRowState WelcomeSetupModel::refused(WelcomeSetupRow row) const
{
    const auto kind = permissionKind(row);
    const bool available = !kind || !m_inputs.isAvailable || m_inputs.isAvailable(*kind);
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
    const SetupRowState current = state(row);
    switch (current) {
    case SetupRowState::Idle:
    case SetupRowState::Stuck:
    case SetupRowState::NeedsReopen: return current;
    case SetupRowState::On:
    case SetupRowState::Off:
    case SetupRowState::Unavailable: return SetupRowState::Idle;
    case SetupRowState::Waiting:
        if (row != WelcomeSetupRow::Accessibility || !m_accessibilityPressedAt || m_accessibilityAsking)
            return SetupRowState::Waiting;
        return m_inputs.now() - *m_accessibilityPressedAt < stuckAfterSeconds ? SetupRowState::Waiting
                                                                               : SetupRowState::Stuck;
    }
    return current;
}

void WelcomeSetupModel::refresh()
{
    for (WelcomeSetupRow row : m_rows) {
        const auto kind = permissionKind(row);
        if (!kind)
            continue;
        setState(row, read(row, m_inputs.check(*kind)));
    }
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
    refresh();
    if (state(WelcomeSetupRow::Accessibility) != SetupRowState::On && hasRow(WelcomeSetupRow::Accessibility))
        return;
    if (auto handle = std::move(m_pollHandle))
        handle->cancel();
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
    changed.emit();
}

void WelcomeSetupModel::takeUp()
{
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
    if (m_model && m_model->rows() == rows) {
        m_model->takeUp();
        return m_model;
    }
    if (m_model)
        m_model->stop();
    m_model = m_make(rows);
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
