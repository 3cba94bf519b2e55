#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/PageBarItem.h"
#include "shell/core/AppStore.h"
#include "ui-kit/SystemContentView.h"

class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;

namespace morlane {

class AssistantIcons;
class ChatAssistantLibrary;
class ChatTabs;
class PageBarCell;

// The strip of tabs at the top of the panel. It mirrors the engine's tab
// list and selection and owns neither: a click selects the tab in the
// engine, the close button asks the engine to close it, and every change
// the engine publishes comes back here, so a click and a hot-key switch
// look the same. The selected tab is scrolled to the middle. While the bar
// is on screen a new tab grows in and a closed one shrinks away.
//
// A tab shows its assistant as the engine lists it now (an edited icon or
// name shows at once), else as the tab was opened with it.
class PageBar final : public SystemContentView, public ViewModelable {
public:
    // How long a tab takes to grow in, shrink away or be scrolled to.
    static constexpr int animationMilliseconds = 200;

    // Subscribes to the store at once and binds to the engine on its first
    // state. Without `icons` every tab shows the placeholder.
    explicit PageBar(AppStore& store, AssistantIcons* icons = nullptr, QWidget* parent = nullptr);
    ~PageBar() override;

    // The tabs as shown, and the cell of each.
    const std::vector<PageBarItem>& items() const { return items_; }
    const std::vector<PageBarCell*>& cells() const { return cells_; }
    // The engine's selection index as last seen; -1 before any.
    int currentIndex() const { return currentIndex_; }

    QSize sizeHint() const override;
    // Whether a tab is growing in or shrinking away, or the strip scrolling.
    bool isAnimating() const;

private:
    void bindViewModel() override;
    void applyList(const std::vector<PageBarItem>& list);
    void applySelection(const PageBarItem& selected);
    void scrollToCentre(int index);
    // Where the strip is scrolled to put the selected tab in the middle, as
    // the cells stand now; none without a selected cell.
    std::optional<int> centredOffset();
    void keepCentred();
    bool animates() const;
    void placeInStrip(PageBarCell* cell, std::size_t row);
    void removeCell(std::size_t row);
    void animateWidth(PageBarCell* cell, bool appearing);
    // Shows the tab's assistant as the engine lists it now.
    void refreshCell(PageBarCell& cell);
    void iconArrived(const std::string& url);
    ChatAssistant shownAssistant(const PageBarItem& item) const;
    void refreshHighlight();
    int shownRow(const std::string& id) const;
    PageBarCell* makeCell(const PageBarItem& item);

    AppStore& store_;
    QPointer<AssistantIcons> icons_;
    std::weak_ptr<ChatTabs> tabs_;
    std::weak_ptr<ChatAssistantLibrary> library_;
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
