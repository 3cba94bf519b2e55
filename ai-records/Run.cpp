/*
 * Turns paging parameters into name and value pairs, adding the `after` and `before` items only
 * when those are set.
 */
#include "ai-records/Run.h"

namespace morlane {

std::vector<std::pair<std::string, std::string>> PageQuery::queryItems() const {
    std::vector<std::pair<std::string, std::string>> items = {
        {"limit", std::to_string(limit)},
        {"order", std::string(rawValue(order))},
    };
    if (after) items.emplace_back("after", *after);
    if (before) items.emplace_back("before", *before);
    return items;
}

}  // namespace morlane
