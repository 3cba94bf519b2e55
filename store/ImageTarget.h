#pragma once

#include "platform/Bytes.h"

namespace morlane {

// An image as the loader hands it over: its encoded bytes, and whether the
// view draws it in its tint colour (a template image) or in its own colours.
struct LoadedImage {
    Bytes data;
    bool isTemplate = false;

    bool operator==(const LoadedImage&) const = default;
};

// An image view as the loading helpers see it. The toolkit's view decodes
// and draws; everything here is called on the main thread.
class ImageTarget {
public:
    virtual ~ImageTarget() = default;

    // Shown at once, and kept when nothing better arrives.
    virtual void showPlaceholder(const LoadedImage& placeholder) = 0;

    // Replaces what the view shows, fading in over `fadeSeconds` (0: at once).
    virtual void showImage(const LoadedImage& image, double fadeSeconds) = 0;
};

}  // namespace morlane
