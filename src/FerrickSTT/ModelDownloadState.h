/*
 * Holds one model's download stage as a variant, so data such as byte counts or an error text
 * exists only in the stage it belongs to. The static functions build a value, and the two queries
 * test which alternative it holds. Equality compares the stage and its data, so two downloads that
 * differ only in bytes received are unequal.
 */
#pragma once

#include <QString>

#include <variant>

namespace ferrick::stt {

/// What the downloader is doing for one model now.
struct ModelDownloadState {
    struct Idle {
        bool operator==(const Idle &) const = default;
    };
    struct Downloading {
        qint64 received = 0;
        qint64 total = 0;
        bool operator==(const Downloading &) const = default;
    };
    struct Verifying {
        bool operator==(const Verifying &) const = default;
    };
    struct Unpacking {
        bool operator==(const Unpacking &) const = default;
    };
    struct Failed {
        QString message;
        bool operator==(const Failed &) const = default;
    };
    // Idle comes first, so a default-constructed state is idle.
    std::variant<Idle, Downloading, Verifying, Unpacking, Failed> value;

    static ModelDownloadState idle() { return {Idle {}}; }
    static ModelDownloadState downloading(qint64 received, qint64 total) { return {Downloading {received, total}}; }
    static ModelDownloadState verifying() { return {Verifying {}}; }
    static ModelDownloadState unpacking() { return {Unpacking {}}; }
    static ModelDownloadState failed(QString message) { return {Failed {std::move(message)}}; }

    /// received / total capped at 1 while downloading with a total above 0; else 0.
    double fraction() const
    {
        const auto *d = std::get_if<Downloading>(&value);
        // The total is 0 when the server announced none, and must not be divided by.
        if (!d || d->total <= 0)
            return 0;
        const double f = static_cast<double>(d->received) / static_cast<double>(d->total);
        // 150 bytes received of 100 announced gives 1.5, reported as 1.
        return f > 1.0 ? 1.0 : f;
    }
    /// Downloading, verifying or unpacking.
    bool isBusy() const
    {
        return std::holds_alternative<Downloading>(value) || std::holds_alternative<Verifying>(value)
            || std::holds_alternative<Unpacking>(value);
    }

    bool operator==(const ModelDownloadState &) const = default;
};

} // namespace ferrick::stt
