#pragma once

#include <QMargins>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "store/ChatMessageFile.h"

class QHBoxLayout;
class QScrollArea;

namespace morlane {

class ChatImageItemCell;
class ImageLoader;

// A row of square image tiles: the images of a user message. A click on a
// tile hands its file to the owner (which opens a preview). Tile widgets are
// kept and reused across reloads.
class ChatImageView final : public QWidget {
    Q_OBJECT
public:
    using SelectAction = std::function<void(const std::shared_ptr<ChatMessageFile>&)>;
    using Files = std::vector<std::shared_ptr<ChatMessageFile>>;

    // `images` may be absent: the tiles then show the placeholder.
    explicit ChatImageView(ImageLoader* images, QWidget* parent = nullptr);

    const Files& items() const { return items_; }
    void setItems(Files items) { items_ = std::move(items); }
    // Shows the tiles of `items` and sets the width: n tiles of 200 with 10
    // between them; no tiles, no width.
    void reloadImages();
    int layoutWidth() const { return layoutWidth_; }

    void setOnSelectItemAction(SelectAction action) { onSelectItemAction_ = std::move(action); }
    // Kept for the owner; the strip does not read it.
    QMargins contentInsets() const { return contentInsets_; }
    void setContentInsets(QMargins insets) { contentInsets_ = insets; }
    int minimumInteritemSpacing() const { return 10; }

    QScrollArea* scrollView() const { return scrollView_; }
    QWidget* collectionView() const { return collectionView_; }
    std::vector<ChatImageItemCell*> visibleCells() const;

    // A click on the tile at `index`; outside the items it does nothing.
    void selectItem(std::size_t index);

    QSize sizeHint() const override;

private:
    ChatImageItemCell* cellAt(std::size_t index);

    ImageLoader* images_;
    QScrollArea* scrollView_ = nullptr;
    QWidget* collectionView_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    std::vector<ChatImageItemCell*> cells_;
    Files items_;
    SelectAction onSelectItemAction_;
    QMargins contentInsets_{10, 0, 10, 0};
    int layoutWidth_ = 0;
};

}  // namespace morlane
