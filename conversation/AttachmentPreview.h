#pragma once

#include <QWidget>
#include <string>

class QLabel;

namespace morlane {

// A window of its own showing one attached picture at most the size of
// the screen it opens on. Opening the picture it already shows closes it.
class AttachmentPreview final : public QWidget {
public:
    explicit AttachmentPreview(QWidget* parent = nullptr);

    // Shows the picture at `path`, or closes the window when it already
    // shows that picture. False when the file is no picture.
    bool toggle(const std::string& path);
    const std::string& shownPath() const { return path_; }

private:
    QLabel* picture_;
    std::string path_;
};

}  // namespace morlane
