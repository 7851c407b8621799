/*
 * Decides when a usage window deserves a notification, posts it, and keeps the stored on/off
 * switch in step with what the system permits. The policy holds its memory per channel; the two
 * classes over the notification centre translate between this module's small interfaces and that
 * centre, which they hold by reference and which must outlive them. The preference functions write
 * the switch from the authoriser's answers, so the defaults store may still be used after the call
 * itself has returned.
 */
#include "FerrickLimits/LimitsThresholdAlerts.h"

#include "Platform/DefaultsStore.h"
#include "Platform/UserNotificationCenter.h"

#include <QUuid>

#include <cmath>

namespace ferrick::limits {

std::vector<int> LimitsThresholdAlertPolicy::crossings(const QString &channel, double percent)
{
    // A channel not seen before starts with an empty set, so a first reading of 85 already reports
    // 80. A following 100 reports just 100, a 79 re-arms both, and a 101 after that reports 80 and
    // 100 together.
    QSet<int> &crossed = m_crossedByChannel[channel];
    std::vector<int> result;
    for (const int threshold : thresholds) {
        if (!std::isnan(percent) && percent >= double(threshold)) {
            if (!crossed.contains(threshold)) {
                crossed.insert(threshold);
                result.push_back(threshold);
            }
        } else {
            crossed.remove(threshold);
        }
    }
    return result;
}

CenterLimitsNotificationAuthorizer::CenterLimitsNotificationAuthorizer(platform::UserNotificationCenter &center)
    : m_center(center)
{
}

void CenterLimitsNotificationAuthorizer::authorizationStatus(
    std::function<void(NotificationAuthorizationState)> completion)
{
    m_center.authorization([completion = std::move(completion)](platform::NotificationAuthorization state) {
        switch (state) {
        case platform::NotificationAuthorization::authorized:
            completion(NotificationAuthorizationState::authorized);
            return;
        // An unavailable centre counts as a refusal, which makes refresh() store the switch off.
        case platform::NotificationAuthorization::denied:
        case platform::NotificationAuthorization::unavailable:
            completion(NotificationAuthorizationState::denied);
            return;
        case platform::NotificationAuthorization::notDetermined:
            break;
        }
        completion(NotificationAuthorizationState::notDetermined);
    });
}

void CenterLimitsNotificationAuthorizer::requestAuthorization(std::function<void(bool granted)> completion)
{
    m_center.requestAuthorization(std::move(completion));
}

CenterLimitsNotificationSender::CenterLimitsNotificationSender(platform::UserNotificationCenter &center)
    : m_center(center)
{
}

void CenterLimitsNotificationSender::send(const QString &title, const QString &body)
{
    platform::UserNotificationRequest request;
    request.identifier = identifierPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    request.content.title = title;
    request.content.body = body;
    request.content.sound = platform::UserNotificationSound::none();
    request.content.reportsClick = false;
    m_center.add(request);
}

namespace ThresholdNotificationsPreference {

void setEnabled(bool enabled, LimitsNotificationAuthorizing &authorizer, platform::DefaultsStore &defaults,
                Completion completion)
{
    if (!enabled) {
        defaults.setValue(key, false);
        completion(false, false);
        return;
    }
    // The switch keeps its old value until the answer arrives. The store is captured by reference
    // and has to live until then; a refusal overwrites an earlier true with false.
    authorizer.requestAuthorization([&defaults, completion = std::move(completion)](bool granted) {
        defaults.setValue(key, granted);
        completion(granted, !granted);
    });
}

void refresh(LimitsNotificationAuthorizing &authorizer, platform::DefaultsStore &defaults, Completion completion)
{
    // A switch that was never stored counts as off.
    if (!defaults.boolValue(key).value_or(false)) {
        completion(false, false);
        return;
    }
    authorizer.authorizationStatus([&defaults, completion = std::move(completion)](NotificationAuthorizationState state) {
        if (state == NotificationAuthorizationState::denied) {
            defaults.setValue(key, false);
            completion(false, true);
            return;
        }
        // An undetermined state leaves the stored switch on; in this callback a denial alone turns
        // it off.
        completion(true, false);
    });
}

} // namespace ThresholdNotificationsPreference

} // namespace ferrick::limits
