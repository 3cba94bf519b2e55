#pragma once

#include <QPointer>
#include <QWidget>

#include "library/ChatHistoryView.h"

namespace morlane {

// The history in a pop-up of 400 × 600 above its button, kept on the
// button's screen, with the keyboard in its list. It closes on a choice, on
// Escape or on a click outside, and is deleted when it closes, its history
// view with it.
class HistoryPopup final : public QWidget {
    Q_OBJECT
public:
    static constexpr int popupWidth = 400;
    static constexpr int popupHeight = 600;

    explicit HistoryPopup(ChatHistoryView::Services services, QWidget* parent = nullptr);

    // Makes a pop-up for the button and shows it.
    static QPointer<HistoryPopup> showFor(QWidget& button, ChatHistoryView::Services services);

    // Moves the pop-up to its place for the button.
    void placeFor(const QWidget& button);

    ChatHistoryView* historyView() const { return view_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChatHistoryView* view_ = nullptr;
};

}  // namespace morlane
