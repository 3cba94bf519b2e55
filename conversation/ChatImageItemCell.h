#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "store/ChatMessageFile.h"
#include "store/ImageTarget.h"

namespace morlane {

class ImageLoader;
class ScaleImageView;

// One square tile of an image strip: the file's picture, aspect-filled,
// read at tile size. A click is handed to the strip.
class ChatImageItemCell final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 200;

    ChatImageItemCell(ImageLoader* images, QWidget* parent = nullptr);
    ~ChatImageItemCell() override;

    const std::shared_ptr<ChatMessageFile>& item() const { return item_; }
    // Shows the placeholder, then the file's picture when it has loaded.
    void setItem(std::shared_ptr<ChatMessageFile> file);
    void setOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }

    ScaleImageView* photoImageView() const { return photoImageView_; }
    // Whether the tile shows the placeholder (nothing loaded, or a file that
    // could not be read).
    bool showsPlaceholder() const { return showsPlaceholder_; }

    // Draws `image` (encoded bytes) at tile size, within the decoder's
    // bounds; a file that cannot be read keeps the placeholder.
    void showEncoded(const Bytes& image, bool isPlaceholder);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Target;

    ImageLoader* images_;
    ScaleImageView* photoImageView_;
    std::shared_ptr<Target> target_;
    std::shared_ptr<ChatMessageFile> item_;
    std::function<void()> onClick_;
    bool showsPlaceholder_ = true;
};

// The placeholder of tiles and avatars ("icon_tag_placeholder") as PNG bytes
// of the given side.
LoadedImage placeholderImage(int side);

}  // namespace morlane
