#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/PageBar.h"
#include "shell/PageTabContainer.h"
#include "shell/core/AppStore.h"
#include "shell/core/HotKeyBus.h"
#include "shell/core/PageTabActions.h"

class QMenu;
class QToolButton;

namespace morlane {

class ChatAssistantLibrary;
class ChatTabs;
class AssistantIcons;
class BundleTexts;
class SystemContentView;

// The panel's content: the page bar on top, the page of the selected tab
// below it, and beside the bar a button for a new page with the default
// assistant and one for the menu of assistants. It opens the first page
// when the engine's state first arrives and answers the hot keys for the
// next, previous and new page. The tabs themselves live in the engine: this
// only makes new ones and hands them over. Main thread.
class ChatPageViewController final : public QWidget, public ViewModelable {
public:
    struct Services {
        AppStore& store;
        HotKeyBus& hotKeys;
        const BundleTexts& bundle;
        // Makes the conversation page of a tab; the container owns it.
        PageTabContainer::MakePage makePage;
        // The assistants' icons of the bar and the menu; none: placeholders
        // in the bar and no images in the menu.
        AssistantIcons* icons = nullptr;
        // Opens the assistant editor for a new assistant; none: the menu
        // has no "New" item.
        std::function<void()> createAssistant;
    };

    explicit ChatPageViewController(Services services, QWidget* parent = nullptr);
    ~ChatPageViewController() override;

    PageBar* pageBar() const { return pageBar_; }
    PageTabContainer* tabViewController() const { return tabViewController_; }
    QToolButton* addButton() const { return addButton_; }
    QToolButton* promptButton() const { return promptButton_; }

    void handleHotKeyAction(HotKeyAction action);
    // A new page with the default assistant.
    void addAction();
    // The menu of assistants as it would pop up now (the caller owns it).
    QMenu* makePromptsMenu();
    void promptAction();
    // A menu item's choice: an assistant's id or the create item's.
    void handleMenuItemSelected(const std::string& identifier);

    static constexpr std::string_view createPromptId = "1001";

private:
    void bindViewModel() override;

    Services services_;
    PageTabActions tabs_;
    std::weak_ptr<ChatAssistantLibrary> library_;
    PageBar* pageBar_ = nullptr;
    PageTabContainer* tabViewController_ = nullptr;
    SystemContentView* addContainer_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QToolButton* promptButton_ = nullptr;
    std::unique_ptr<HotKeySubscription> hotKeys_;
};

}  // namespace morlane
