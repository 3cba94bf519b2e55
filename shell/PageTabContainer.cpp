#include "shell/PageTabContainer.h"

#include "engine/ChatTabs.h"
#include "engine/ChatViewModel.h"
#include "platform/qt/PublishedBinding.h"

namespace morlane {

namespace {

// A page goes on the next turn of the event loop: the list change that
// drops it may come from inside one of its own handlers.
void releasePage(QWidget* page) {
    if (page) page->deleteLater();
}

}  // namespace

PageTabContainer::PageTabContainer(AppStore& store, MakePage makePage, QWidget* parent)
    : QStackedWidget(parent),
      store_(store),
      book_([this, makePage = std::move(makePage)](const PageBarItem& item) {
          QWidget* page = makePage(item);
          addWidget(page);
          return PageHandle(page, &releasePage);
      }) {
    setObjectName(QStringLiteral("tabContainer"));
    store_.subscribe(*this);
}

PageTabContainer::~PageTabContainer() {
    store_.unsubscribe(*this);
}

QWidget* PageTabContainer::page(const std::string& id) {
    auto* handle = book_.page(id);
    return handle ? handle->get() : nullptr;
}

void PageTabContainer::bindViewModel() {
    const auto& tabs = stateViewModel()->moduleChatState->publisher->tabs();
    tabs_ = tabs;
    bindPublished(tabs->tabItems(), this,
                  [this](const std::vector<PageBarItem>& list) { listChanged(list); });
    bindPublished(tabs->selectTabItem(), this, [this](const std::optional<PageBarItem>& tab) {
        if (tab) selectionChanged(*tab);
    });
}

void PageTabContainer::listChanged(const std::vector<PageBarItem>& list) {
    // Pages that leave the book are taken out of the stack before they go,
    // hidden first: taking out the page on show would show the next one
    // while it still shows, and a hidden page puts its reply views back
    // for the next page to take instead of loading new ones.
    for (const auto& item : book_.items()) {
        const bool stays = std::ranges::find(list, item) != list.end();
        if (QWidget* gone = page(item.id); gone && !stays) {
            gone->hide();
            removeWidget(gone);
        }
    }
    book_.setItems(list);
    showBooked();
}

void PageTabContainer::selectionChanged(const PageBarItem& selected) {
    auto tabs = tabs_.lock();
    if (!tabs) return;
    book_.select(selected, tabs->tabItems().value());
    showBooked();
}

void PageTabContainer::showBooked() {
    const auto shown = book_.shown();
    if (!shown) return;
    if (QWidget* current = page(book_.items()[*shown].id)) setCurrentWidget(current);
}

}  // namespace morlane
