#pragma once

#include <QStackedWidget>
#include <functional>
#include <memory>

#include "shell/core/AppStore.h"
#include "shell/core/PageTabBook.h"

namespace morlane {

class ChatTabs;

// Shows the conversation page of the selected tab below the page bar. Each
// tab has one page, made the first time the engine lists the tab and kept,
// with its scroll position, typed text and attachments, while the tab is
// listed; a page not shown is only hidden. Follows the engine's tab list
// and selection, never changes them.
class PageTabContainer final : public QStackedWidget, public ViewModelable {
public:
    // Makes the page of a tab; the container owns what it returns.
    using MakePage = std::function<QWidget*(const PageBarItem&)>;

    // Subscribes to the store at once and binds on its first state.
    PageTabContainer(AppStore& store, MakePage makePage, QWidget* parent = nullptr);
    ~PageTabContainer() override;

    // The page of a tab id, null when there is none.
    QWidget* page(const std::string& id);
    const PageTabBook<std::unique_ptr<QWidget, void (*)(QWidget*)>>& book() const { return book_; }

private:
    using PageHandle = std::unique_ptr<QWidget, void (*)(QWidget*)>;

    void bindViewModel() override;
    void listChanged(const std::vector<PageBarItem>& list);
    void selectionChanged(const PageBarItem& selected);
    void showBooked();

    AppStore& store_;
    std::weak_ptr<ChatTabs> tabs_;
    PageTabBook<PageHandle> book_;
};

}  // namespace morlane
