/*
 * Turns row heights into a scroll offset and a small set of placed cells. Apart from reload,
 * height and structure changes run through keepingPlace, which notes the reader's place, changes
 * geometry_, resets the scroll bar and calls layoutCells; scrolling reaches layoutCells through
 * scrollContentsBy. There layoutPass recycles cells outside the range, takes others from free_ or
 * makes them, and feeds measured heights back into keepingPlace. A cell sits in either live_ or
 * free_, and kinds_ remembers which pool it returns to. The flags adjusting_, layingOut_ and
 * configuring_ keep signals raised by these steps from nesting layouts.
 */
#include "conversation/MessageListView.h"

#include <QEasingCurve>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace morlane {

namespace {

constexpr int scrollMilliseconds = 250;
constexpr int lineStep = 20;

QEasingCurve easeInEaseOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}  // namespace

MessageListView::MessageListView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("tableView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(lineStep);
    viewport()->setAutoFillBackground(false);
}

// rows_ must still be alive here, or have been cleared with setRows(nullptr), because recycling
// calls into it.
MessageListView::~MessageListView() {
    // Cells give back what they hold for their rows before they go.
    recycleAll();
}

int MessageListView::offset() const {
    return verticalScrollBar()->value();
}

// The state is checked as well as the pointer: a stopped animation is deleted later, so scrolling_
// can briefly outlive its run.
bool MessageListView::isAdjusting() const {
    return adjusting_ || (scrolling_ && scrolling_->state() == QAbstractAnimation::Running);
}

std::size_t MessageListView::cellCount() const {
    std::size_t waiting = 0;
    for (const auto& [kind, cells] : free_) waiting += cells.size();
    return live_.size() + waiting;
}

// The old rows get their cells back before rows_ changes. Cells in free_ survive the switch, so a
// kind number must mean the same cell to both.
void MessageListView::setRows(ListRows* rows) {
    recycleAll();
    rows_ = rows;
    reload();
}

void MessageListView::reload() {
    recycleAll();
    std::vector<double> heights;
    const std::size_t count = rows_ ? rows_->rowCount() : 0;
    heights.reserve(count);
    const int width = viewport()->width();
    for (std::size_t row = 0; row < count; ++row)
        heights.push_back(rows_->estimatedHeight(row, width));
    geometry_.reset(std::move(heights));
    updateScrollRange();
    layoutCells();
}

template <typename Change, typename Where>
void MessageListView::keepingPlace(Change change, Where where) {
    const double viewportHeight = viewport()->height();
    // Whether the list stood at its end is read before the change, since growth moves the end
    // away. The half pixel allows for the bar's whole numbers: a largest offset of 100.4 is set as
    // 100, which still counts as the end.
    const bool atEnd = offset() >= geometry_.maxOffset(viewportHeight) - 0.5;
    auto anchor = ScrollAnchor::at(geometry_, offset());
    change();
    // The anchor row moves with the rows; a removed one gives its place to
    // the row that comes after it.
    if (const std::optional<std::size_t> moved = where(anchor.row)) {
        anchor.row = *moved;
    } else {
        anchor.intoRow = 0;
    }
    // Setting the range or value can call scrollContentsBy; adjusting_ mutes it, so cells are laid
    // out once, below, when range and offset agree.
    adjusting_ = true;
    updateScrollRange();
    const double target = following_ && atEnd ? geometry_.maxOffset(viewportHeight)
                                              : anchor.offset(geometry_, viewportHeight);
    // A running animation keeps control of the offset; a correction made here would be overwritten
    // at its next step.
    if (!scrolling_) verticalScrollBar()->setValue(static_cast<int>(std::lround(target)));
    adjusting_ = false;
    layoutCells();
}

void MessageListView::rowInserted(std::size_t row) {
    const auto where = [row](std::size_t r) -> std::optional<std::size_t> {
        return r >= row ? r + 1 : r;
    };
    restructure([&] { geometry_.insert(row, rows_->estimatedHeight(row, viewport()->width())); },
                where);
}

void MessageListView::rowRemoved(std::size_t row) {
    const auto where = [row](std::size_t r) -> std::optional<std::size_t> {
        if (r == row) return std::nullopt;
        return r > row ? r - 1 : r;
    };
    restructure([&] { geometry_.remove(row); }, where);
}

// `to` is the row's index after the move. From 1 to 3, row 1 becomes 3, row 2 becomes 1 and row 3
// becomes 2; rows outside that span keep their index.
void MessageListView::rowMoved(std::size_t from, std::size_t to) {
    const auto where = [from, to](std::size_t r) -> std::optional<std::size_t> {
        if (r == from) return to;
        if (from < to && r > from && r <= to) return r - 1;
        if (to < from && r >= to && r < from) return r + 1;
        return r;
    };
    restructure([&] { geometry_.move(from, to); }, where);
}

template <typename Change, typename Where>
void MessageListView::restructure(Change change, Where where) {
    // A cell stays with the row it shows, so a message added below keeps the
    // cells (and the rendered pages) of the rows in view.
    std::map<std::size_t, ListCell*> moved;
    // Kinds are asked for by the new index, as rows_ has already changed. A cell whose row is gone
    // or has another kind is recycled; the iterator steps on first because recycle erases the
    // entry.
    for (auto it = live_.begin(); it != live_.end();) {
        const auto [row, cell] = *it;
        const std::optional<std::size_t> to = where(row);
        if (to && rows_->kind(*to) == kinds_[cell]) {
            moved[*to] = cell;
            it = live_.erase(it);
        } else {
            ++it;
            recycle(row);
        }
    }
    // live_ takes the new indexes before keepingPlace runs a layout that looks cells up by them.
    live_ = std::move(moved);
    keepingPlace(change, where);
}

void MessageListView::rowChanged(std::size_t row) {
    const auto live = live_.find(row);
    if (live == live_.end()) {
        keepingPlace(
            [&] { geometry_.setHeight(row, rows_->estimatedHeight(row, viewport()->width())); });
        return;
    }
    rows_->configure(*live->second, row);
    cellHeightChanged(live->second);
}

// Takes effect at the next height or row change, and only if the list is at its end then; it does
// not scroll by itself.
void MessageListView::setFollowing(bool following) {
    following_ = following;
}

void MessageListView::scrollToRow(std::size_t row, bool animated) {
    if (row >= geometry_.rowCount()) return;
    const double viewportHeight = viewport()->height();
    // A row ending at 1000 in a 400 pixel viewport gives 600; a row near the top would give a
    // negative offset and is clamped to 0.
    const double bottom = geometry_.top(row) + geometry_.height(row);
    const double target =
        std::clamp(bottom - viewportHeight, 0.0, geometry_.maxOffset(viewportHeight));
    const int end = static_cast<int>(std::lround(target));
    if (scrolling_) scrolling_->stop();
    if (!animated) {
        verticalScrollBar()->setValue(end);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(offset());
    animation->setEndValue(end);
    animation->setDuration(scrollMilliseconds);
    animation->setEasingCurve(easeInEaseOut());
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    scrolling_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// recycleAll fills free_, so dropCells must come second to delete those cells too. geometry_ and
// the scroll bar are left alone, and row changes while parked still update them.
void MessageListView::park() {
    parked_ = true;
    recycleAll();
    dropCells();
}

void MessageListView::dropCells() {
    for (auto& [kind, cells] : free_)
        for (ListCell* cell : cells) {
            kinds_.erase(cell);
            delete cell;
        }
    free_.clear();
}

void MessageListView::unpark() {
    parked_ = false;
    layoutCells();
}

void MessageListView::scrollContentsBy(int, int) {
    if (!adjusting_) layoutCells();
}

// The width check comes before keepingPlace, whose layout overwrites laidOutWidth_.
void MessageListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A scroll bar coming or going is not counted: stored heights were
    // measured beside one as often as not.
    if (rows_ && laidOutWidth_ > 0 && width() != laidOutWidth_) rows_->widthChanged();
    // Cells measure again at the new width and report their heights.
    keepingPlace([] {});
    for (auto& [row, cell] : live_) cell->resize(viewport()->width(), cell->height());
}

void MessageListView::updateScrollRange() {
    const int viewportHeight = viewport()->height();
    auto* bar = verticalScrollBar();
    bar->setPageStep(viewportHeight);
    bar->setRange(0, static_cast<int>(std::ceil(geometry_.maxOffset(viewportHeight))));
}

void MessageListView::layoutCells() {
    if (!rows_ || parked_) return;
    if (layingOut_) {
        // A cell placed by the pass under way measured itself anew (its text
        // wraps again at its new width): it has been placed at its old
        // height, so the pass runs again once this one is done.
        layOutAgain_ = true;
        return;
    }
    layingOut_ = true;
    // A cell that measures its row on arrival changes the rows below it:
    // the pass starts again from the new heights until none changes.
    while (layoutPass() || std::exchange(layOutAgain_, false)) {
    }
    layingOut_ = false;
}

// Returns at the first changed height because the range and the tops of later rows are then out of
// date. A measurement of 0 keeps the estimate.
bool MessageListView::layoutPass() {
    laidOutWidth_ = width();
    const double viewportHeight = viewport()->height();
    // A screenful above and below, so a flick finds its cells ready.
    const auto range = geometry_.visibleRows(offset(), viewportHeight, viewportHeight);
    for (auto it = live_.begin(); it != live_.end();) {
        const std::size_t row = it->first;
        ++it;
        if (row < range.first || row >= range.last) recycle(row);
    }
    for (std::size_t row = range.first; row < range.last; ++row) {
        if (!live_.contains(row)) {
            ListCell* cell = takeCell(rows_->kind(row));
            live_[row] = cell;
            configuring_ = true;
            rows_->configure(*cell, row);
            configuring_ = false;
            const int measured = cell->measuredHeight();
            if (measured > 0 && measured != geometry_.height(row)) {
                keepingPlace([&] { geometry_.setHeight(row, measured); });
                return true;
            }
        }
        placeCell(live_[row], row);
    }
    return false;
}

// Cells are children of the viewport, so the offset is subtracted: a row at 1000.4 with offset 900
// sits at 100.
void MessageListView::placeCell(ListCell* cell, std::size_t row) {
    const int top = static_cast<int>(std::lround(geometry_.top(row))) - offset();
    cell->setGeometry(0, top, viewport()->width(),
                      static_cast<int>(std::lround(geometry_.height(row))));
    cell->show();
}

ListCell* MessageListView::takeCell(int kind) {
    auto& waiting = free_[kind];
    if (!waiting.empty()) {
        ListCell* cell = waiting.back();
        waiting.pop_back();
        return cell;
    }
    // heightChanged is connected once per cell, since a reused cell keeps its connection.
    ListCell* cell = rows_->makeCell(kind, viewport());
    kinds_[cell] = kind;
    connect(cell, &ListCell::heightChanged, this, [this, cell] { cellHeightChanged(cell); });
    return cell;
}

void MessageListView::recycle(std::size_t row) {
    const auto live = live_.find(row);
    if (live == live_.end()) return;
    ListCell* cell = live->second;
    // Out of live_ first: a heightChanged raised while hiding or recycling finds no row and is
    // ignored.
    live_.erase(live);
    // Hidden first: what the cell lets go of needs no drawing.
    cell->hide();
    if (rows_) rows_->recycle(*cell, row);
    free_[kinds_[cell]].push_back(cell);
}

void MessageListView::recycleAll() {
    while (!live_.empty()) recycle(live_.begin()->first);
}

void MessageListView::cellHeightChanged(ListCell* cell) {
    if (configuring_) return;  // the layout pass reads the height itself
    const auto live =
        std::ranges::find_if(live_, [&](const auto& entry) { return entry.second == cell; });
    if (live == live_.end()) return;
    const int measured = cell->measuredHeight();
    // Equal heights stop here, which ends the round of layout, resize and measuring again.
    if (measured <= 0 || measured == geometry_.height(live->first)) return;
    const std::size_t row = live->first;
    keepingPlace([&] { geometry_.setHeight(row, measured); });
}

}  // namespace morlane
