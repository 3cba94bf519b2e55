#include "foundation/GrowingTextCount.h"

namespace morlane {

std::int64_t GrowingTextCount::update(std::string_view text) {
    if (!text.starts_with(settled_)) {
        settled_.clear();
        settledCount_ = 0;
    }
    // The last settled offset in the new part, searched from the end, so
    // that in ordinary text the search stops within the newest chunk.
    const std::size_t from = settled_.size();
    std::size_t cut = from;
    for (std::size_t at = text.size(); at > from; --at) {
        if (settlesAt_(text, at)) {
            cut = at;
            break;
        }
    }
    if (cut > from) {
        const std::string_view newlySettled = text.substr(from, cut - from);
        settledCount_ += count_(newlySettled);
        settled_.append(newlySettled);
    }
    return settledCount_ + count_(text.substr(cut));
}

}  // namespace morlane
