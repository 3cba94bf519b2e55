#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "engine/PageBarItem.h"
#include "shell/core/AppStore.h"
#include "ui-kit/SystemContentView.h"

class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;

namespace morlane {

class ChatViewModel;
class PageBarCell;

// The strip of tabs at the top of the panel. It mirrors the engine's tab
// list and selection and owns neither: a click selects the tab in the
// engine, the close button asks the engine to close it, and every change
// the engine publishes comes back here, so a click and a hot-key switch
// look the same. The selected tab is scrolled to the middle.
class PageBar final : public SystemContentView, public ViewModelable {
public:
    // The icon of a tab's assistant; app/ gives the tab-icon loader.
    using IconProvider = std::function<QIcon(const ChatAssistant&)>;

    // Subscribes to the store at once and binds to the engine on its first
    // state.
    explicit PageBar(AppStore& store, IconProvider icons = {}, QWidget* parent = nullptr);
    ~PageBar() override;

    // The tabs as shown, and the cell of each.
    const std::vector<PageBarItem>& items() const { return items_; }
    const std::vector<PageBarCell*>& cells() const { return cells_; }
    // The engine's selection index as last seen; -1 before any.
    int currentIndex() const { return currentIndex_; }

    QSize sizeHint() const override;

private:
    void bindViewModel() override;
    void applyList(const std::vector<PageBarItem>& list);
    void applySelection(const PageBarItem& selected);
    void scrollToCentre(int index);
    void refreshHighlight();
    int shownRow(const std::string& id) const;
    PageBarCell* makeCell(const PageBarItem& item);

    AppStore& store_;
    IconProvider icons_;
    std::weak_ptr<ChatViewModel> model_;
    QScrollArea* scrollView_ = nullptr;
    QWidget* collectionView_ = nullptr;
    QHBoxLayout* strip_ = nullptr;
    QPointer<QVariantAnimation> scrolling_;
    std::vector<PageBarItem> items_;
    std::vector<PageBarCell*> cells_;
    int currentIndex_ = -1;
    std::string selectedId_;
};

}  // namespace morlane
