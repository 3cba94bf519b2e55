#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/PageBarItem.h"

namespace morlane {

// What the tab container keeps of the engine's tabs: one page per tab id,
// made the first time a list holding that tab arrives and kept, with all
// its state, until a list without it arrives; and which of them shows.
// The pages are whatever the container shows (a widget handle in the app,
// a plain value in tests); a page that leaves the book is destroyed with it.
template <typename Page>
class PageTabBook {
public:
    using MakePage = std::function<Page(const PageBarItem&)>;

    explicit PageTabBook(MakePage makePage) : makePage_(std::move(makePage)) {}

    // The engine's new tab list: pages are made for new tabs and let go for
    // tabs that are gone. The shown page is the one at `currentIndex`, or
    // the first one (and the index 0) when the list has become shorter.
    void setItems(std::vector<PageBarItem> items) {
        items_ = std::move(items);
        for (const auto& item : items_)
            if (!cache_.contains(item.id)) cache_.emplace(item.id, makePage_(item));
        showCurrent();
        std::erase_if(cache_, [&](const auto& entry) { return !holds(entry.first); });
    }

    // The engine's selection, found in the engine's list as it stands (which
    // may be newer than the list this book holds). A tab that is not there
    // changes nothing.
    void select(const PageBarItem& selected, const std::vector<PageBarItem>& engineTabs) {
        const auto found = std::ranges::find(engineTabs, selected);
        if (found == engineTabs.end()) return;
        currentIndex_ = static_cast<std::size_t>(found - engineTabs.begin());
        showCurrent();
    }

    const std::vector<PageBarItem>& items() const { return items_; }
    std::size_t currentIndex() const { return currentIndex_; }
    // The row of `items` shown, none while the list is empty.
    std::optional<std::size_t> shown() const { return shown_; }

    // The page of a tab id, null when the book has none.
    Page* page(const std::string& id) {
        const auto found = cache_.find(id);
        return found == cache_.end() ? nullptr : &found->second;
    }
    std::size_t pageCount() const { return cache_.size(); }

private:
    bool holds(const std::string& id) const {
        return std::ranges::any_of(items_, [&](const PageBarItem& item) { return item.id == id; });
    }

    void showCurrent() {
        if (currentIndex_ < items_.size()) {
            shown_ = currentIndex_;
        } else if (!items_.empty()) {
            currentIndex_ = 0;
            shown_ = 0;
        }
        // An empty list shows nothing and keeps the index.
        if (items_.empty()) shown_.reset();
    }

    MakePage makePage_;
    std::vector<PageBarItem> items_;
    std::map<std::string, Page> cache_;
    std::size_t currentIndex_ = 0;
    std::optional<std::size_t> shown_;
};

}  // namespace morlane
