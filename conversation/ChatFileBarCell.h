#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "platform/Cancellable.h"
#include "store/ChatMessageFile.h"

class QLabel;
class QToolButton;

namespace morlane {

class AsyncBlockOperation;
class NotificationCenter;
class SystemContentView;
class ThumbnailGenerator;
class ZelActivityIndicatorView;
struct DownloadingFileStop;

// What file chips use: where thumbnails come from and where the end of a
// download is announced. Either may be absent (no thumbnails, no spinner
// stops).
struct FileChipServices {
    ThumbnailGenerator* thumbnails = nullptr;
    NotificationCenter* notifications = nullptr;
};

// One chip of a file bar: the file's thumbnail or icon, its name and, by
// the file's mode, a download or a remove button. Chips are reused for
// other files; a thumbnail goes into the file it was asked for and shows
// only while the chip still shows that file.
class ChatFileBarCell final : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(const std::shared_ptr<ChatMessageFile>&)>;

    // Width of everything but the name: margins and icon, and the button's room.
    static constexpr int kPlainRoom = 48;
    static constexpr int kButtonRoom = 86;
    static constexpr int kMaxWidth = 240;
    static constexpr int kIconSide = 28;
    static constexpr int kNamePixelSize = 12;

    ChatFileBarCell(FileChipServices services, QWidget* parent = nullptr);
    ~ChatFileBarCell() override;

    // The file's name, else the last path component of its URL, else empty.
    static QString displayName(const ChatMessageFile& file);

    const std::shared_ptr<ChatMessageFile>& item() const { return item_; }
    // Shows `file`; `width` is the chip's width from the bar's size rule.
    void setItem(std::shared_ptr<ChatMessageFile> file, int width);
    void setAction(Action action) { action_ = std::move(action); }
    // Shows the button again, stops the spinner and cancels a thumbnail
    // request that still waits.
    void prepareForReuse();

    QLabel* nameLabel() const { return nameLabel_; }
    QLabel* iconImageView() const { return iconImageView_; }
    QToolButton* actionButton() const { return actionButton_; }
    QWidget* buttonContainerView() const { return buttonContainerView_; }
    ZelActivityIndicatorView* indicator() const { return indicator_; }
    const std::shared_ptr<AsyncBlockOperation>& taskOperation() const { return taskOperation_; }

    void buttonAction();

private:
    void buildViews();
    void showIcon();
    void requestThumbnail();
    void showPicture(const QImage& image);
    void onDownloadStop(const DownloadingFileStop& stop);

    FileChipServices services_;
    SystemContentView* container_ = nullptr;
    QLabel* iconImageView_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QWidget* buttonContainerView_ = nullptr;
    QToolButton* actionButton_ = nullptr;
    ZelActivityIndicatorView* indicator_ = nullptr;
    Action action_;
    std::shared_ptr<AsyncBlockOperation> taskOperation_;
    std::shared_ptr<ChatMessageFile> item_;
    Cancellable downloadObservation_;
    // Lets late thumbnail answers find out that the chip has gone.
    std::shared_ptr<ChatFileBarCell*> self_;
};

}  // namespace morlane
