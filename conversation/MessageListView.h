#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <map>
#include <optional>
#include <vector>

#include "conversation/ListCell.h"
#include "conversation/core/ListGeometry.h"

class QVariantAnimation;

namespace morlane {

// A vertical list whose rows may be very many and of any height. Cells exist
// only for the rows in view and a margin around them, and are reused among
// rows of the same kind; every other row is just a height. When a row above
// the view changes height the first row in view keeps its place, and while
// the list follows its end (a reply streaming) the end stays in view.
class MessageListView final : public QAbstractScrollArea {
public:
    // Gap between rows, in pixels.
    static constexpr double rowSpacing = 5;

    explicit MessageListView(QWidget* parent = nullptr);
    ~MessageListView() override;

    // The rows to show; the list never owns them. Reloads.
    void setRows(ListRows* rows);
    // Lays every row out again from its estimate (a new font size).
    void reload();

    // Structural changes, told after the rows have changed. A row keeps
    // its cell when it moves to a new index: the cell is not configured
    // again, so a row's content must move with it.
    void rowInserted(std::size_t row);
    void rowRemoved(std::size_t row);
    void rowMoved(std::size_t from, std::size_t to);
    // The row's content changed: its cell (if any) is configured again.
    void rowChanged(std::size_t row);

    // Keeps the end of the list in view as rows grow or are added.
    void setFollowing(bool following);
    bool isFollowing() const { return following_; }
    // Scrolls so the end of the row is in view (0.25 s when animated).
    void scrollToRow(std::size_t row, bool animated);
    // Shows no cells (a tab not shown): they are let go of, with whatever
    // they hold from pools; the scroll position stays. `unpark` makes the
    // cells of the rows in view again.
    void park();
    void unpark();

    // True while the list moves its own offset (rows measured above the
    // view, the range shrinking, an animated scroll), as opposed to the
    // reader scrolling.
    bool isAdjusting() const;

    const ListGeometry& geometry() const { return geometry_; }
    // The cells showing rows, by row.
    const std::map<std::size_t, ListCell*>& liveCells() const { return live_; }
    // Every cell made so far, shown or waiting for reuse.
    std::size_t cellCount() const;
    int offset() const;

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCells();
    // Lays out the rows in view; true when a cell's measurement changed the
    // heights and the pass must run again.
    bool layoutPass();
    void recycleAll();
    void dropCells();
    void recycle(std::size_t row);
    ListCell* takeCell(int kind);
    void placeCell(ListCell* cell, std::size_t row);
    void cellHeightChanged(ListCell* cell);
    // Runs a change of the geometry, then restores the reader's place;
    // `where` gives a row's index after the change (nothing: removed).
    template <typename Change, typename Where = std::optional<std::size_t> (*)(std::size_t)>
    void keepingPlace(Change change, Where where = &sameRow);
    static std::optional<std::size_t> sameRow(std::size_t row) { return row; }
    // A structural change: the live cells take their rows' new indexes,
    // then the geometry changes keeping the reader's place.
    template <typename Change, typename Where>
    void restructure(Change change, Where where);
    void updateScrollRange();

    ListRows* rows_ = nullptr;
    ListGeometry geometry_{rowSpacing};
    std::map<std::size_t, ListCell*> live_;
    std::map<int, std::vector<ListCell*>> free_;
    std::map<const ListCell*, int> kinds_;
    bool following_ = false;
    bool parked_ = false;
    bool adjusting_ = false;
    bool layingOut_ = false;
    bool layOutAgain_ = false;
    bool configuring_ = false;
    // The list's own width (scroll bar included) when its rows were last
    // laid out; 0 before the first layout.
    int laidOutWidth_ = 0;
    QPointer<QVariantAnimation> scrolling_;
};

}  // namespace morlane
