/*
 * Represents a set of capabilities as bits in one integer, with the usual set operations as
 * bitwise arithmetic. The named constants each own one bit and are combined with `of` or `|`. Most
 * operations return a new value; `insert`, `remove` and `update` change the object in place.
 * Everything is constexpr, so sets can be built and tested at compile time.
 */
#pragma once

#include <QtGlobal>

#include <initializer_list>

namespace ferrick::core {

/// What a hub surface supports: an option set over a signed raw value that
/// keeps every bit it is given, unknown ones included.
struct HubSurfaceCapabilities {
    qint64 rawValue = 0;

    // Only declared here, because the type is still incomplete inside its own body; the values
    // follow after the struct.
    static const HubSurfaceCapabilities supportsExpansion;
    static const HubSurfaceCapabilities supportsDrag;
    static const HubSurfaceCapabilities supportsHover;
    static const HubSurfaceCapabilities supportsTouch;
    static const HubSurfaceCapabilities supportsLiveActivities;
    static const HubSurfaceCapabilities supportsLockScreen;
    static const HubSurfaceCapabilities supportsMultipleSimultaneous;

    // Overlapping options merge, and an empty list gives the empty set.
    static constexpr HubSurfaceCapabilities of(std::initializer_list<HubSurfaceCapabilities> options)
    {
        HubSurfaceCapabilities result;
        for (auto o : options)
            result.rawValue |= o.rawValue;
        return result;
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    // All bits of `o` must be present: raw 5 contains 4 but not 6. The empty set is contained in
    // every set.
    constexpr bool contains(HubSurfaceCapabilities o) const { return (rawValue & o.rawValue) == o.rawValue; }
    // True when no bit is left over outside `of`: 5 is a subset of 7, but not of 4, since bit 1
    // remains.
    constexpr bool isSubset(HubSurfaceCapabilities of) const { return (rawValue & ~of.rawValue) == 0; }
    constexpr bool isSuperset(HubSurfaceCapabilities of) const { return of.isSubset(*this); }
    // The empty set is disjoint from every set, itself included.
    constexpr bool isDisjoint(HubSurfaceCapabilities with) const { return (rawValue & with.rawValue) == 0; }
    constexpr HubSurfaceCapabilities united(HubSurfaceCapabilities o) const { return {rawValue | o.rawValue}; }
    constexpr HubSurfaceCapabilities intersected(HubSurfaceCapabilities o) const { return {rawValue & o.rawValue}; }
    constexpr HubSurfaceCapabilities symmetricDifference(HubSurfaceCapabilities o) const
    {
        return {rawValue ^ o.rawValue};
    }
    /// Adds `o`; returns whether it was wholly present before.
    constexpr bool insert(HubSurfaceCapabilities o)
    {
        // Must be read before the bits are added, or the answer would always be true. Inserting 3
        // into 1 returns false and leaves 3.
        const bool had = contains(o);
        rawValue |= o.rawValue;
        return had;
    }
    /// Removes `o`; returns whether any of it was present.
    constexpr bool remove(HubSurfaceCapabilities o)
    {
        // One shared bit is enough, unlike in `insert`: removing 6 from 3 returns true and leaves
        // 1.
        const bool had = (rawValue & o.rawValue) != 0;
        rawValue &= ~o.rawValue;
        return had;
    }
    // Same effect as `insert`, without the report.
    constexpr void update(HubSurfaceCapabilities o) { rawValue |= o.rawValue; }

    friend constexpr HubSurfaceCapabilities operator|(HubSurfaceCapabilities a, HubSurfaceCapabilities b)
    {
        return a.united(b);
    }
    friend constexpr HubSurfaceCapabilities operator&(HubSurfaceCapabilities a, HubSurfaceCapabilities b)
    {
        return a.intersected(b);
    }
    friend constexpr HubSurfaceCapabilities operator^(HubSurfaceCapabilities a, HubSurfaceCapabilities b)
    {
        return a.symmetricDifference(b);
    }
    friend constexpr bool operator==(HubSurfaceCapabilities, HubSurfaceCapabilities) = default;
};

// Each value is a distinct power of two; a new one must take an unused bit, or two capabilities
// could not be told apart.
inline constexpr HubSurfaceCapabilities HubSurfaceCapabilities::supportsExpansion{1};
inline constexpr HubSurfaceCapabilities HubSurfaceCapabilities::supportsDrag{2};
inline constexpr HubSurfaceCapabilities HubSurfaceCapabilities::supportsHover{4};
inline constexpr HubSurfaceCapabilities HubSurfaceCapabilities::supportsTouch{8};
inline constexpr HubSurfaceCapabilities HubSurfaceCapabilities::supportsLiveActivities{16};
inline constexpr HubSurfaceCapabilities HubSurfaceCapabilities::supportsLockScreen{32};
inline constexpr HubSurfaceCapabilities HubSurfaceCapabilities::supportsMultipleSimultaneous{64};

} // namespace ferrick::core
