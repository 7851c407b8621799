#pragma once

#include <QString>

#include <variant>

namespace ferrick::core {

/// A change to content already presented. Only `text` changes what a surface
/// holds; `progress` and `lifetimeExtended` are carried for the features.
struct HubContentMutation {
    struct Text {
        QString text;
        friend bool operator==(const Text &, const Text &) = default;
    };
    struct Progress {
        double value = 0;
        friend bool operator==(const Progress &, const Progress &) = default;
    };
    struct LifetimeExtended {
        double by = 0; ///< seconds
        friend bool operator==(const LifetimeExtended &, const LifetimeExtended &) = default;
    };

    std::variant<Text, Progress, LifetimeExtended> change;

    static HubContentMutation text(const QString &text) { return {Text{text}}; }
    static HubContentMutation progress(double value) { return {Progress{value}}; }
    static HubContentMutation lifetimeExtended(double by) { return {LifetimeExtended{by}}; }

    friend bool operator==(const HubContentMutation &, const HubContentMutation &) = default;
};

} // namespace ferrick::core
