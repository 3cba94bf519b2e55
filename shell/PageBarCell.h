#pragma once

#include <QIcon>
#include <functional>
#include <string>

#include "engine/PageBarItem.h"
#include "ui-kit/SystemContentView.h"

class QLabel;
class QToolButton;

namespace morlane {

// One tab of the page bar: the assistant's icon and name and a close
// button, on a background that shows the selection. A click selects the
// page through the bar; the close button asks the bar to close it.
class PageBarCell final : public SystemContentView {
public:
    using PageAction = std::function<void(const PageBarItem&)>;

    PageBarCell(PageBarItem item, const QIcon& icon, QWidget* parent = nullptr);

    const PageBarItem& item() const { return item_; }
    // The same page as the engine lists it now (its assistant may have been
    // replaced); what is shown changes through setTitle and setIcon.
    void setItem(PageBarItem item) { item_ = std::move(item); }
    bool isSelected() const { return selected_; }

    // The title and the width that goes with it.
    void setTitle(const QString& title);
    QString title() const;
    // The width the cell has when it is not being inserted or removed.
    int pageWidth() const { return pageWidth(title()); }
    // The icon and the address it shows (empty for the placeholder).
    void setIcon(const QIcon& icon, const std::string& url);
    const std::string& iconUrl() const { return iconUrl_; }
    void setSelected(bool selected);

    // Called with the page when the close button is pressed; none: nothing.
    PageAction deleteAction;
    // Called with the page when the cell is clicked.
    PageAction selectAction;

    // The width of a page titled `title`: the title in the 12-point system
    // font, padded by 73 points, at most 240.
    static int pageWidth(const QString& title);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A template icon is drawn in the text colour: drawn again when the
    // desktop switches between light and dark.
    void changeEvent(QEvent* event) override;

private:
    void closeAction();
    void drawIcon();

    PageBarItem item_;
    QIcon icon_;
    std::string iconUrl_;
    bool selected_ = false;
    QLabel* iconImageView_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QToolButton* closeButton_ = nullptr;
};

}  // namespace morlane
