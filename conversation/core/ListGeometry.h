#pragma once

#include <cstddef>
#include <vector>

namespace morlane {

// Where the rows of a virtualised list lie: a height per row, a fixed gap
// between rows, and the offsets that follow from them. Only the rows in
// view (plus a margin) get cells, so a list of any length costs as much as
// a screenful; heights are estimates until a cell has measured its row.
class ListGeometry {
public:
    explicit ListGeometry(double spacing = 0) : spacing_(spacing) {}

    void reset(std::vector<double> heights);
    void insert(std::size_t row, double height);
    void remove(std::size_t row);
    void move(std::size_t from, std::size_t to);
    void setHeight(std::size_t row, double height);

    std::size_t rowCount() const { return heights_.size(); }
    double height(std::size_t row) const { return heights_[row]; }
    // The top of a row; the top of the row past the last is the total.
    double top(std::size_t row) const;
    double total() const;
    // The row under a vertical position (clamped to the rows there are);
    // the gap after a row belongs to it. Needs at least one row.
    std::size_t rowAt(double y) const;

    // The rows a viewport at `offset` of height `viewport` shows, widened by
    // `margin` above and below: [first, last).
    struct Range {
        std::size_t first = 0;
        std::size_t last = 0;
        bool operator==(const Range&) const = default;
    };
    Range visibleRows(double offset, double viewport, double margin) const;

    // The largest offset there is for a viewport of this height.
    double maxOffset(double viewport) const;

private:
    void recompute(std::size_t from);

    double spacing_;
    std::vector<double> heights_;
    std::vector<double> tops_;  // tops_[i] = top of row i
};

// Keeps the place a reader is looking at while rows above change: the first
// row in view and how far into it the viewport starts. A list following
// its end keeps the end in view instead.
struct ScrollAnchor {
    std::size_t row = 0;
    double intoRow = 0;

    static ScrollAnchor at(const ListGeometry& geometry, double offset);
    // The offset that shows the anchor row as before, clamped to the list.
    double offset(const ListGeometry& geometry, double viewport) const;
};

}  // namespace morlane
