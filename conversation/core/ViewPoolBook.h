#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace morlane {

// A view the pool lends out: it knows whether anyone still holds it and can
// be made ready for the next holder.
class PooledView {
public:
    virtual bool hasHolder() const = 0;
    virtual void resetForReuse() = 0;

protected:
    ~PooledView() = default;
};

// The pool's bookkeeping: which views are lent out and which are free.
// Views are compared by identity. Free views are capped, because each keeps
// a loaded page (tens of megabytes); a collection that would pass the cap
// hands the surplus back to be destroyed.
class ViewPoolBook {
public:
    // `pick(n)` chooses one of n free views, 0 <= result < n.
    using Picker = std::function<std::size_t(std::size_t)>;

    static constexpr std::size_t kDefaultFreeLimit = 8;

    explicit ViewPoolBook(std::size_t freeLimit = kDefaultFreeLimit, Picker pick = {});

    // A free view, now lent out; none when no view is free.
    PooledView* takeFree();
    // A new view, lent out from now on.
    void addInUse(PooledView& view);
    // Views lent out whose holder has gone are reset and become free; the
    // ones past the cap are returned instead, no longer counted, for the
    // caller to destroy.
    [[nodiscard]] std::vector<PooledView*> collectDetached();
    // Free views past `keep` are no longer counted and are returned for the
    // caller to destroy: what the open tabs do not hold need not keep a page
    // loaded once tabs have closed.
    [[nodiscard]] std::vector<PooledView*> releaseFreeBeyond(std::size_t keep);
    // A view destroyed from outside is forgotten.
    void forget(const PooledView* view);

    std::size_t inUseCount() const { return inUse_.size(); }
    std::size_t freeCount() const { return free_.size(); }
    bool isFree(const PooledView& view) const;
    bool isInUse(const PooledView& view) const;

private:
    std::size_t freeLimit_;
    Picker pick_;
    std::vector<PooledView*> inUse_;
    std::vector<PooledView*> free_;
};

}  // namespace morlane
