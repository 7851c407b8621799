#pragma once

#include "FerrickCoreTypes/Geometry.h"
#include "FerrickCore/HubContent.h"
#include "FerrickCore/HubContentMutation.h"
#include "FerrickCore/HubPresentationState.h"
#include "FerrickCore/HubSurfaceCapabilities.h"
#include "FerrickCore/HubSurfaceID.h"

#include <QString>

namespace ferrick::core {

/// One place on screen where the hub is shown. Features hold a HubSurface and
/// present, update and dismiss content through it, never a concrete surface.
/// A surface is an object compared by identity; used on the main thread only.
///
/// Every surface behaves alike (HubContentMap holds the ordered contents):
/// - present: stores the content under its id (a new id goes last, a known id
///   keeps its place); a hidden surface becomes compact, otherwise it redraws.
/// - dismiss: removes that id (an unknown id removes nothing); with nothing left
///   the surface becomes hidden, otherwise it redraws.
/// - update: an unknown id does nothing; a text mutation replaces the preview
///   text, progress and lifetime extension leave the content as it is; then the
///   surface redraws.
/// - transition: the current state is a no-op; a surface may refuse a state
///   (expanded without an expanded-content provider), log it and keep its state.
/// No timer is set from a content's lifetime.
class HubSurface
{
public:
    virtual ~HubSurface() = default;
    HubSurface(const HubSurface &) = delete;
    HubSurface &operator=(const HubSurface &) = delete;

    virtual HubSurfaceID identifier() const = 0;
    virtual QString displayName() const = 0;
    virtual HubSurfaceCapabilities capabilities() const = 0;
    /// Where the compact form sits, in screen coordinates (origin bottom left).
    virtual Rect compactBounds() const = 0;
    /// Where the expanded panel sits, in the same coordinates.
    virtual Rect expandedBounds() const = 0;
    virtual HubPresentationState presentationState() const = 0;
    virtual void transition(HubPresentationState to) = 0;
    virtual bool hasContent() const = 0;
    virtual void present(const HubContent &content) = 0;
    virtual void dismiss(const HubContentID &id) = 0;
    virtual void update(const HubContentID &id, const HubContentMutation &mutation) = 0;

protected:
    HubSurface() = default;
};

} // namespace ferrick::core
