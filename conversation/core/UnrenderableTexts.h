#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_set>

namespace morlane {

// Texts a reply page's renderer died on. A text that takes the renderer
// down does so again each time it is rendered, and a reloaded page would
// render it again for ever: such a text is shown as plain text from then
// on, in every reply view. Kept by hash for the life of the program (the
// web-view maker holds it); main thread only.
class UnrenderableTexts {
public:
    void add(std::string_view text) { hashes_.insert(key(text)); }
    bool contains(std::string_view text) const { return hashes_.contains(key(text)); }

private:
    static std::size_t key(std::string_view text) {
        return std::hash<std::string_view>{}(text) ^ (text.size() * 0x9e3779b97f4a7c15ull);
    }

    std::unordered_set<std::size_t> hashes_;
};

}  // namespace morlane
