#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morlane {

// How the shared open panel asks the user for files. Types are MIME type
// patterns ("image/*"); none allows any file. Paths are local folders.
// The panel stays above the floating panel through its parent window, so it
// needs no window level of its own; no bookmarks are kept (nothing here
// would read them, and they would list every chosen path in the settings).
struct OpenPanelConfiguation {
    std::string title;
    std::vector<std::string> allowedContentTypes;
    bool canChooseDirectories = false;
    bool canCreateDirectories = false;
    bool canChooseFiles = true;
    bool allowsMultipleSelection = false;
    // Only paths inside this folder can be confirmed.
    std::optional<std::string> limitURL;
    // The folder the panel opens in; none leaves it to the dialog.
    std::optional<std::string> initURL;
    // Window-modal over the panel rather than free-standing.
    bool asSheet = false;

    // Several files of any type.
    static const OpenPanelConfiguation& files();
    // One image.
    static const OpenPanelConfiguation& image();
    // One picture of a type a tab icon can be (ImageFormat's).
    static const OpenPanelConfiguation& iconImage();
};

// Whether `path` lies inside the folder `limit` (or is it), compared by path
// components: "/a/project-old" is not inside "/a/project". Both are absolute
// paths; "." and ".." components and repeated slashes are resolved first.
bool isInsideLimit(std::string_view path, std::string_view limit);

}  // namespace morlane
