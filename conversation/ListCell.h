#pragma once

#include <QWidget>
#include <cstddef>

namespace morlane {

// A cell of the virtualised message list: shows one row at a time and is
// handed from row to row as the list scrolls.
class ListCell : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The height the cell needs at its current width; 0 while it has not
    // measured its content yet (a reply still rendering).
    virtual int measuredHeight() const = 0;

signals:
    // The measured height changed (a reply rendered or grew).
    void heightChanged();
};

// What the list shows, supplied by its owner.
class ListRows {
public:
    virtual ~ListRows() = default;
    virtual std::size_t rowCount() const = 0;
    // Cells are reused among rows of the same kind.
    virtual int kind(std::size_t row) const = 0;
    // The height to lay a row out with until a cell has measured it (a
    // stored height, or a guess from its text).
    virtual double estimatedHeight(std::size_t row, int width) const = 0;
    virtual ListCell* makeCell(int kind, QWidget* parent) = 0;
    // Gives a cell its row; the cell may measure itself at once.
    virtual void configure(ListCell& cell, std::size_t row) = 0;
    // The cell leaves the row (scrolled out, the row removed, the list
    // parked): what it holds for the row may go back to its pool.
    virtual void recycle(ListCell& cell, std::size_t row) = 0;
    // The list was laid out at another width: heights measured at the old
    // one no longer hold for rows without a cell (those with one are
    // resized and measure again).
    virtual void widthChanged() {}
};

}  // namespace morlane
