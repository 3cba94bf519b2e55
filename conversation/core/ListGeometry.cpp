/*
 * Keeps row offsets in step with row heights and answers scrolling questions from them. Every
 * change edits the heights and recomputes the tops from the first row affected; lookups then
 * search the tops, which must ascend, so heights must not be negative.
 */
#include "conversation/core/ListGeometry.h"

#include <algorithm>
#include <iterator>

namespace morlane {

void ListGeometry::reset(std::vector<double> heights) {
    heights_ = std::move(heights);
    recompute(0);
}

// `row` may equal the row count, which appends.
void ListGeometry::insert(std::size_t row, double height) {
    heights_.insert(heights_.begin() + static_cast<std::ptrdiff_t>(row), height);
    recompute(row);
}

void ListGeometry::remove(std::size_t row) {
    heights_.erase(heights_.begin() + static_cast<std::ptrdiff_t>(row));
    recompute(row);
}

// `to` counts after the removal: moving 0 to 2 in A, B, C gives B, C, A.
void ListGeometry::move(std::size_t from, std::size_t to) {
    const double height = heights_[from];
    heights_.erase(heights_.begin() + static_cast<std::ptrdiff_t>(from));
    heights_.insert(heights_.begin() + static_cast<std::ptrdiff_t>(to), height);
    recompute(std::min(from, to));
}

void ListGeometry::setHeight(std::size_t row, double height) {
    if (heights_[row] == height) return;
    heights_[row] = height;
    // A row's own top does not depend on its height.
    recompute(row + 1);
}

// Tops before `from` must already be right. Heights 10, 20, 30 with spacing 5 give tops 0, 15, 40
// and a total of 70.
void ListGeometry::recompute(std::size_t from) {
    tops_.resize(heights_.size());
    for (std::size_t i = from; i < heights_.size(); ++i)
        tops_[i] = i == 0 ? 0 : tops_[i - 1] + heights_[i - 1] + spacing_;
}

double ListGeometry::top(std::size_t row) const {
    return row < tops_.size() ? tops_[row] : total();
}

double ListGeometry::total() const {
    if (heights_.empty()) return 0;
    return tops_.back() + heights_.back();
}

std::size_t ListGeometry::rowAt(double y) const {
    // The last row whose top is at or above y.
    const auto after = std::upper_bound(tops_.begin(), tops_.end(), y);
    // Positions above the first row count as row 0.
    if (after == tops_.begin()) return 0;
    return static_cast<std::size_t>(std::distance(tops_.begin(), after)) - 1;
}

ListGeometry::Range ListGeometry::visibleRows(double offset, double viewport, double margin) const {
    if (heights_.empty() || viewport <= 0) return {};
    const std::size_t first = rowAt(offset - margin);
    // One past the last row, as the range is half open.
    const std::size_t last = rowAt(offset + viewport + margin) + 1;
    return {first, std::min(last, heights_.size())};
}

double ListGeometry::maxOffset(double viewport) const {
    return std::max(0.0, total() - viewport);
}

ScrollAnchor ScrollAnchor::at(const ListGeometry& geometry, double offset) {
    if (geometry.rowCount() == 0) return {};
    const std::size_t row = geometry.rowAt(offset);
    return {row, offset - geometry.top(row)};
}

// If rows 10, 20, 30 with spacing 5 are anchored at 20, that is row 1 plus 5. When row 0 grows to
// 30, row 1 starts at 35 and the offset becomes 40, if the viewport allows it.
double ScrollAnchor::offset(const ListGeometry& geometry, double viewport) const {
    if (geometry.rowCount() == 0) return 0;
    const std::size_t kept = std::min(row, geometry.rowCount() - 1);
    return std::clamp(geometry.top(kept) + intoRow, 0.0, geometry.maxOffset(viewport));
}

}  // namespace morlane
