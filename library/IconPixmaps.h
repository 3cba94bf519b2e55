#pragma once

#include <QObject>
#include <QPixmap>
#include <map>
#include <set>
#include <string>

namespace morlane {

class ImageLoader;

// The pictures of a list's icons, by address, loaded (read or downloaded,
// and decoded) off the main thread by the image loader the first time a row
// asks, and kept for the list's life. Until one
// arrives the placeholder stands in; `changed` tells the list to repaint.
class IconPixmaps final : public QObject {
    Q_OBJECT
public:
    IconPixmaps(ImageLoader* loader, int side, QObject* parent = nullptr);
    ~IconPixmaps() override;

    // The picture of `url` as it can be drawn now.
    QPixmap pixmap(const std::string& url);
    const QPixmap& placeholder() const { return placeholder_; }
    // Whether the picture of `url` has arrived.
    bool isLoaded(const std::string& url) const { return loaded_.contains(url); }

signals:
    void changed();

private:
    ImageLoader* loader_;
    int side_;
    QPixmap placeholder_;
    std::map<std::string, QPixmap> loaded_;
    // Addresses asked for, loaded or not: each is loaded once.
    std::set<std::string> asked_;
};

}  // namespace morlane
