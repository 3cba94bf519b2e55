#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/ChatAssistant.h"

class QListView;

namespace morlane {

class AlertPresenter;
class BundleTexts;
class ChatPromptItemDelegate;
class IconPixmaps;
class ImageLoader;
class PromptItemsModel;

// The editor's row of existing assistants. A click hands the assistant to
// `onTapItem`; its close button asks for confirmation and then hands it to
// `onDeleteItem`. Holds nothing but the list it was last given.
class ChatPromptItemsView final : public QWidget {
    Q_OBJECT
public:
    using ItemAction = std::function<void(const ChatAssistant&)>;

    static constexpr int kHeight = 40;

    ChatPromptItemsView(const BundleTexts& bundle, ImageLoader* images, AlertPresenter* alerts,
                        QWidget* parent = nullptr);

    const std::vector<ChatAssistant>& items() const;
    // Replaces the list and shows it.
    void setItems(std::vector<ChatAssistant> items);
    // Shows which assistant the form edits (none: nothing selected), without
    // reporting it as a tap; kept across reloads.
    void setSelectedId(std::optional<std::string> id);

    ItemAction onTapItem;
    ItemAction onDeleteItem;

    QListView* collectionView() const { return collectionView_; }
    // Where an item sits in the view, and its close button (tests press it).
    QRect itemRect(int row) const;
    QRect closeButtonRect(int row) const;

private:
    void confirmDelete(const ChatAssistant& assistant);
    void showSelection();

    AlertPresenter* alerts_;
    IconPixmaps* pixmaps_ = nullptr;
    PromptItemsModel* model_ = nullptr;
    ChatPromptItemDelegate* delegate_ = nullptr;
    QListView* collectionView_ = nullptr;
    std::optional<std::string> selectedId_;
};

}  // namespace morlane
