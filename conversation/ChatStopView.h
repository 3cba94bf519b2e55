#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

class QPushButton;

namespace morlane {

// What the stop control offers: stop the reply being written, or ask for a
// new reply to the last message.
enum class ChatState : std::uint8_t { stop = 0, regenerate = 1 };

// The one button under the messages. The page decides the state, sets it
// and then calls `updateAppearance`; the control only reports presses.
// Hidden until the page shows it (while its conversation has messages).
class ChatStopView : public QWidget {
    Q_OBJECT

public:
    explicit ChatStopView(QWidget* parent = nullptr);

    std::function<void(ChatState)> action;
    ChatState state = ChatState::regenerate;

    void updateAppearance();
    QPushButton* stateButton() const { return stateButton_; }

private:
    QPushButton* stateButton_;
};

}  // namespace morlane
