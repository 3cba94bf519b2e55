/*
 * Checks the bookkeeping of a pool of reusable views, which are either in use or free. A view
 * enters with addInUse(), becomes free when collectDetached() finds that its holder has gone, and
 * returns to use through takeFree(). Free views beyond a cap, or beyond the number given to
 * releaseFreeBeyond(), are returned to the caller and leave the book. The book refers to views it
 * does not own, so the tests keep them as local objects.
 */
#include "conversation/core/ViewPoolBook.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace morlane {
namespace {

// A view whose holder can be taken away by hand, and which counts its resets.
class FakeView final : public PooledView {
public:
    bool hasHolder() const override { return held; }
    void resetForReuse() override { ++resets; }
    bool held = true;
    int resets = 0;
};

TEST(ViewPoolBookTest, ACollectionTakesBackOnlyViewsWhoseHolderHasGone) {
    ViewPoolBook book;
    std::array<FakeView, 3> views;
    for (auto& v : views) book.addInUse(v);
    // An empty result means that no view has to be destroyed; it does not say whether any view
    // became free.
    EXPECT_TRUE(book.collectDetached().empty());
    EXPECT_EQ(book.inUseCount(), 3u);
    EXPECT_EQ(book.freeCount(), 0u);
    for (const auto& v : views) EXPECT_EQ(v.resets, 0);

    // Losing the holder changes nothing in the book by itself; the view becomes free at the next
    // collection, which also resets it.
    views[1].held = false;
    EXPECT_TRUE(book.collectDetached().empty());
    EXPECT_TRUE(book.isFree(views[1]));
    EXPECT_EQ(views[1].resets, 1);
    EXPECT_TRUE(book.isInUse(views[0]));
    EXPECT_TRUE(book.isInUse(views[2]));
    // A second collection does not reset the free view again.
    (void)book.collectDetached();
    EXPECT_EQ(views[1].resets, 1);
}

TEST(ViewPoolBookTest, AFreeViewIsLentAgainAndNoneWhenNoneIsFree) {
    ViewPoolBook book;
    EXPECT_EQ(book.takeFree(), nullptr);
    FakeView view;
    book.addInUse(view);
    view.held = false;
    (void)book.collectDetached();
    // The view has a holder again before it is lent, as it would when put to use.
    view.held = true;
    EXPECT_EQ(book.takeFree(), &view);
    EXPECT_TRUE(book.isInUse(view));
    EXPECT_FALSE(book.isFree(view));
    EXPECT_EQ(book.takeFree(), nullptr);
}

TEST(ViewPoolBookTest, TheFreeViewLentIsTheOneThePickerChooses) {
    std::size_t choice = 0;
    // The cap of 8 leaves room for all three views. The picker is given the number of free views
    // and returns the position of the one to lend.
    ViewPoolBook book(8, [&](std::size_t n) {
        EXPECT_EQ(n, 3u);
        return choice;
    });
    std::array<FakeView, 3> views;
    for (auto& v : views) {
        book.addInUse(v);
        v.held = false;
    }
    (void)book.collectDetached();
    std::set<PooledView*> lent;
    for (std::size_t pick : {2u, 0u}) {
        choice = pick;
        // Each pick works on a copy, so it finds three free views; on the book itself the second
        // pick would find two. The copies refer to the same views, which makes the lent pointers
        // comparable.
        ViewPoolBook copy = book;
        lent.insert(copy.takeFree());
    }
    // Two different picks must lend two different views; which position belongs to which view is
    // left open.
    EXPECT_EQ(lent.size(), 2u);
}

TEST(ViewPoolBookTest, FreeViewsPastTheCapAreHandedBackToBeDestroyed) {
    ViewPoolBook book(2);
    std::array<FakeView, 5> views;
    for (auto& v : views) book.addInUse(v);
    for (auto& v : views) v.held = false;
    // Five views lose their holders with a cap of 2, so two become free and three are handed back
    // in one collection.
    const auto surplus = book.collectDetached();
    EXPECT_EQ(surplus.size(), 3u);
    EXPECT_EQ(book.freeCount(), 2u);
    EXPECT_EQ(book.inUseCount(), 0u);
    for (PooledView* v : surplus) {
        EXPECT_FALSE(book.isFree(*v));
        EXPECT_FALSE(book.isInUse(*v));
        EXPECT_EQ(static_cast<FakeView*>(v)->resets, 0);  // no point resetting a view about to go
    }
}

// Five free views and two still lent out: only free ones are handed back,
// and only past the number kept.
TEST(ViewPoolBookTest, FreeViewsPastWhatIsKeptAreHandedBackAndLentOnesStay) {
    struct Case {
        std::size_t keep;
        std::size_t released;
    };
    // With five free views, keeping 1 releases 4, while keeping 5 or 8 releases none: asking for
    // more than there are is harmless.
    for (const Case c : {Case{0, 5}, Case{1, 4}, Case{5, 0}, Case{8, 0}}) {
        SCOPED_TRACE(c.keep);
        ViewPoolBook book;
        std::array<FakeView, 7> views;
        for (auto& v : views) book.addInUse(v);
        for (std::size_t i = 0; i < 5; ++i) views[i].held = false;
        // This has to be empty for the counts below to hold: had the default cap been under five,
        // some views would already have left here.
        ASSERT_TRUE(book.collectDetached().empty());

        const auto surplus = book.releaseFreeBeyond(c.keep);
        EXPECT_EQ(surplus.size(), c.released);
        EXPECT_EQ(book.freeCount(), 5 - c.released);
        EXPECT_EQ(book.inUseCount(), 2u);
        for (PooledView* v : surplus) {
            EXPECT_FALSE(book.isFree(*v));
            EXPECT_FALSE(book.isInUse(*v));
            EXPECT_FALSE(static_cast<FakeView*>(v)->held) << "a lent-out view was handed back";
        }
        EXPECT_TRUE(book.isInUse(views[5]));
        EXPECT_TRUE(book.isInUse(views[6]));
        // What is kept is still lent out again.
        for (std::size_t i = 0; i < 5 - c.released; ++i) EXPECT_NE(book.takeFree(), nullptr);
        EXPECT_EQ(book.takeFree(), nullptr);
    }
}

TEST(ViewPoolBookTest, AForgottenViewIsInNeitherSet) {
    ViewPoolBook book;
    FakeView lent, spare;
    book.addInUse(lent);
    book.addInUse(spare);
    spare.held = false;
    (void)book.collectDetached();
    // Forgetting works in both states, for a view in use here and for a free one next. Afterwards
    // takeFree() cannot hand out a pointer to a view that has gone.
    book.forget(&lent);
    book.forget(&spare);
    EXPECT_EQ(book.inUseCount(), 0u);
    EXPECT_EQ(book.freeCount(), 0u);
    EXPECT_EQ(book.takeFree(), nullptr);
}

}  // namespace
}  // namespace morlane
