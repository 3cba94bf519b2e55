/*
 * Moves pointers between a list of lent views and a list of free ones, without owning the views. A
 * view enters as lent, becomes free once a collection finds its holder gone, and is lent again by
 * takeFree. Surplus views handed back are in neither list, so the caller is then the one to
 * destroy them.
 */
#include "conversation/core/ViewPoolBook.h"

#include <algorithm>
#include <memory>
#include <random>

namespace morlane {

namespace {

ViewPoolBook::Picker systemPicker() {
    // Copies of the std::function share one engine through the pointer. n must be at least 1, or n
    // - 1 would wrap around.
    return [engine = std::make_shared<std::mt19937>(std::random_device{}())](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(*engine);
    };
}

bool contains(const std::vector<PooledView*>& views, const PooledView& view) {
    return std::find(views.begin(), views.end(), &view) != views.end();
}

void erase(std::vector<PooledView*>& views, const PooledView& view) {
    views.erase(std::remove(views.begin(), views.end(), &view), views.end());
}

}  // namespace

ViewPoolBook::ViewPoolBook(std::size_t freeLimit, Picker pick)
    : freeLimit_(freeLimit), pick_(pick ? std::move(pick) : systemPicker()) {}

PooledView* ViewPoolBook::takeFree() {
    if (free_.empty()) return nullptr;
    const std::size_t index = std::min(pick_(free_.size()), free_.size() - 1);
    PooledView* view = free_[index];
    free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(index));
    // No holder is set here: a view still without one at the next collectDetached goes back.
    inUse_.push_back(view);
    return view;
}

void ViewPoolBook::addInUse(PooledView& view) {
    if (!contains(inUse_, view)) inUse_.push_back(&view);
    erase(free_, view);
}

std::vector<PooledView*> ViewPoolBook::collectDetached() {
    std::vector<PooledView*> surplus;
    std::vector<PooledView*> stillHeld;
    for (PooledView* view : inUse_) {
        if (view->hasHolder()) {
            stillHeld.push_back(view);
        } else if (free_.size() < freeLimit_) {
            // With a limit of 8 and 7 views free, the first of two detached views is reset and
            // kept; the second is returned without a reset.
            view->resetForReuse();
            free_.push_back(view);
        } else {
            surplus.push_back(view);
        }
    }
    inUse_ = std::move(stillHeld);
    return surplus;
}

std::vector<PooledView*> ViewPoolBook::releaseFreeBeyond(std::size_t keep) {
    if (free_.size() <= keep) return {};
    std::vector<PooledView*> surplus(free_.begin() + static_cast<std::ptrdiff_t>(keep),
                                     free_.end());
    free_.resize(keep);
    return surplus;
}

void ViewPoolBook::forget(const PooledView* view) {
    // Only the pointer's value is compared, so the view may already be partly destroyed.
    inUse_.erase(std::remove(inUse_.begin(), inUse_.end(), view), inUse_.end());
    free_.erase(std::remove(free_.begin(), free_.end(), view), free_.end());
}

bool ViewPoolBook::isFree(const PooledView& view) const {
    return contains(free_, view);
}
bool ViewPoolBook::isInUse(const PooledView& view) const {
    return contains(inUse_, view);
}

}  // namespace morlane
