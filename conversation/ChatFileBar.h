#pragma once

#include <QMargins>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "conversation/ChatFileBarCell.h"
#include "store/ChatMessageFile.h"

class QHBoxLayout;
class QScrollArea;

namespace morlane {

class ZelActivityIndicatorView;

// A row of file chips that sizes itself to them: the files of a message, of
// the message being written or of an assistant. The owner fills `items`,
// calls `reloadData` and `updateLayoutWidth`, handles downloads and hears of
// removals. Chip widgets are kept and reused across reloads.
class ChatFileBar final : public QWidget {
    Q_OBJECT
public:
    using FileAction = std::function<void(const std::shared_ptr<ChatMessageFile>&)>;
    using Files = std::vector<std::shared_ptr<ChatMessageFile>>;

    static constexpr int kMinimumWidth = 80;
    static constexpr int kDefaultHeight = 40;

    explicit ChatFileBar(FileChipServices services, QWidget* parent = nullptr);

    const Files& items() const { return items_; }
    void setItems(Files items) { items_ = std::move(items); }
    // Shows the chips of `items`, reusing the chip widgets already made.
    void reloadData();
    // The width the chips need, at least 80.
    void updateLayoutWidth();
    int layoutWidth() const { return layoutWidth_; }
    // The chip size rule: the name's width at 12 px plus room for icon and
    // button, at most 240; as high as the row.
    QSize itemWidth(const ChatMessageFile& file) const;
    // Removes the first chip of the file's id and tells the owner, found or not.
    void removeItem(const std::shared_ptr<ChatMessageFile>& file);

    void setOnDownloadItem(FileAction action) { onDownloadItem_ = std::move(action); }
    void setOnDeleteItem(FileAction action) { onDeleteItem_ = std::move(action); }

    // Around the chips, inside the scrolled area; read by the width rule.
    QMargins contentInsets() const { return contentInsets_; }
    void setContentInsets(QMargins insets);
    int minimumInteritemSpacing() const { return 10; }

    QScrollArea* scrollView() const { return scrollView_; }
    QWidget* collectionView() const { return collectionView_; }
    ZelActivityIndicatorView* indicator() const { return indicator_; }
    // The chips shown, in order.
    std::vector<ChatFileBarCell*> visibleCells() const;

    QSize sizeHint() const override;

private:
    ChatFileBarCell* cellAt(std::size_t index);
    void pressed(std::shared_ptr<ChatMessageFile> file);

    FileChipServices services_;
    QScrollArea* scrollView_ = nullptr;
    QWidget* collectionView_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    ZelActivityIndicatorView* indicator_ = nullptr;
    std::vector<ChatFileBarCell*> cells_;
    Files items_;
    FileAction onDownloadItem_;
    FileAction onDeleteItem_;
    QMargins contentInsets_{10, 0, 10, 0};
    int layoutWidth_ = kMinimumWidth;
};

}  // namespace morlane
