#pragma once

#include <QWidget>

#include "conversation/ListCell.h"

namespace morlane {

class ChatLeftCell;
class ChatRightCell;

// A row of the message list around one message cell: the list places and
// reuses the row, the cell inside shows the message. A reply's row reports
// a height only once its reply has been measured, so a row is never laid out
// at the spinner's height while its text would need more.
class MessageRowCell final : public ListCell {
public:
    enum Kind { reply = 0, question = 1 };

    // Takes `content`, a ChatLeftCell for replies, a ChatRightCell otherwise.
    MessageRowCell(Kind kind, QWidget* content, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    ChatLeftCell* replyCell() const;
    ChatRightCell* questionCell() const;

    int measuredHeight() const override;
    // The height of everything but the Markdown box (header, files, footer).
    int chromeHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int contentHeight() const;

    Kind kind_;
    QWidget* content_;
};

}  // namespace morlane
