/*
 * Supplies shared presets for the open panel, each built on first use and handed out by const
 * reference, and a test of whether one path lies under another. The test works on the text alone
 * and never asks the disk, so symbolic links are not followed.
 */
#include "conversation/core/OpenPanelConfiguation.h"

#include "platform/ImageHeader.h"

namespace morlane {
namespace {

// The parts are views into the caller's characters, so they must not outlive them.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto part = path.substr(0, slash);
        if (part == "..") {
            // A ".." at the root has nothing to remove: "/a/../../b" gives just "b".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

}  // namespace

const OpenPanelConfiguation& OpenPanelConfiguation::files() {
    static const OpenPanelConfiguation preset{.allowsMultipleSelection = true};
    return preset;
}

const OpenPanelConfiguation& OpenPanelConfiguation::image() {
    static const OpenPanelConfiguation preset{.allowedContentTypes = {"image/*"}};
    return preset;
}

const OpenPanelConfiguation& OpenPanelConfiguation::iconImage() {
    static const OpenPanelConfiguation preset{.allowedContentTypes = [] {
        std::vector<std::string> types;
        for (const auto format :
             {ImageFormat::png, ImageFormat::jpeg, ImageFormat::gif, ImageFormat::webp})
            types.emplace_back(mimeType(format));
        return types;
    }()};
    return preset;
}

bool isInsideLimit(std::string_view path, std::string_view limit) {
    if (!path.starts_with('/') || !limit.starts_with('/')) return false;
    const auto inner = components(path);
    const auto outer = components(limit);
    if (inner.size() < outer.size()) return false;
    // The limit "/" has no components, so it holds every absolute path.
    for (std::size_t i = 0; i < outer.size(); ++i)
        if (inner[i] != outer[i]) return false;
    return true;
}

}  // namespace morlane
