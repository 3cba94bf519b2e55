#include "shell/core/PageTabBook.h"

#include <gtest/gtest.h>

#include <memory>

namespace morlane {
namespace {

PageBarItem tab(const std::string& id) {
    PageBarItem item;
    item.id = id;
    return item;
}

std::vector<PageBarItem> tabs(const std::string& ids) {
    std::vector<PageBarItem> out;
    for (char c : ids) out.push_back(tab(std::string(1, c)));
    return out;
}

// A page that knows which tab it was made for and tells when it goes.
struct Page {
    std::string id;
    int serial = 0;
    std::shared_ptr<int> alive;
};

class PageTabBookTest : public ::testing::Test {
protected:
    PageTabBook<Page> book{[this](const PageBarItem& item) {
        return Page{item.id, ++made, std::make_shared<int>(0)};
    }};
    int made = 0;
};

TEST_F(PageTabBookTest, PagesAreMadeOncePerTabAndGoWithTheirTab) {
    book.setItems(tabs("a"));
    const int first = book.page("a")->serial;
    book.setItems(tabs("ab"));
    EXPECT_EQ(made, 2);  // one new page for the new tab
    EXPECT_EQ(book.page("a")->serial, first);

    std::weak_ptr<int> closed = book.page("a")->alive;
    book.setItems(tabs("b"));
    EXPECT_EQ(book.page("a"), nullptr);
    EXPECT_TRUE(closed.expired());  // the closed tab's page is let go
    EXPECT_EQ(book.pageCount(), 1u);

    // Opened again under the same id: a new page.
    book.setItems(tabs("ba"));
    EXPECT_GT(book.page("a")->serial, first);

    // Reordered: the same pages.
    const int serialB = book.page("b")->serial;
    book.setItems(tabs("ab"));
    EXPECT_EQ(book.page("b")->serial, serialB);
    EXPECT_EQ(made, 3);
}

TEST_F(PageTabBookTest, SelectionAndShrinkingLists) {
    struct Case {
        const char* name;
        std::string before;  // the list held
        std::string select;  // the selected tab's id ("" none)
        std::string engine;  // the engine's list when the selection arrives
        std::string after;   // the list that arrives next ("-" none)
        std::size_t index;   // currentIndex at the end
        std::optional<std::size_t> shown;
    };
    const std::vector<Case> cases = {
        {"first list shows the first tab", "abc", "", "abc", "-", 0, 0},
        {"a selection shows its tab", "abc", "c", "abc", "-", 2, 2},
        {"an unknown tab changes nothing", "abc", "x", "abc", "-", 0, 0},
        {"shrunk past the index: first tab, index 0", "abc", "c", "abc", "ab", 0, 0},
        {"an empty list shows nothing, keeps the index", "abc", "b", "abc", "", 1, std::nullopt},
        // Closing the selected tab b: the engine selects c, then drops b.
        // Both reach the book after the engine's step, so the selection is
        // found in the engine's shorter list, then that list arrives.
        {"closing the selected tab", "abc", "c", "ac", "ac", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageTabBook<int> pages([](const PageBarItem&) { return 0; });
        pages.setItems(tabs(c.before));
        if (!c.select.empty()) pages.select(tab(c.select), tabs(c.engine));
        if (c.after != "-") pages.setItems(tabs(c.after));
        EXPECT_EQ(pages.currentIndex(), c.index);
        EXPECT_EQ(pages.shown(), c.shown);
    }
}

}  // namespace
}  // namespace morlane
