#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "conversation/core/ChatToolBarActions.h"
#include "conversation/core/ChatToolBarMenus.h"
#include "platform/Defaults.h"

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace morlane {

// The strip at the top of a conversation page: the model button with its
// two-level menu (back end, then model), the built-in server's route button
// (only while the built-in back end is chosen), the pin and feedback
// buttons, and a tip. Every page's tool bar mirrors the one back end.
class ChatToolBar : public QWidget {
    Q_OBJECT

public:
    // `feedback` opens the feedback mail.
    ChatToolBar(std::shared_ptr<ChatBackEnd> backEnd, ChatToolBarActions::Services services,
                std::function<void()> feedback, QWidget* parent = nullptr);
    ~ChatToolBar() override;

    // The menus as they would pop up now (the caller owns them).
    QMenu* makeModelMenu();
    QMenu* makeServerMenu();

    void showModelMenu();
    void showServerMenu();

    const std::vector<ModelMenuItem>& modelMenuItems() const { return modelMenuItems_; }

private:
    void bind();
    void popUp(QMenu* menu, QWidget* button);

    std::weak_ptr<ChatBackEnd> backEnd_;
    Defaults& defaults_;
    ChatToolBarActions actions_;
    std::function<void()> feedback_;
    std::vector<ModelMenuItem> modelMenuItems_;
    QToolButton* modelButton_;
    QToolButton* serverButton_;
    QToolButton* pinButton_;
    QPushButton* feedbackButton_;
    QLabel* tipsLabel_;
};

}  // namespace morlane
