#include "shell/PageBar.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatTabs.h"
#include "engine/ChatViewModel.h"
#include "foundation/StagedDiff.h"
#include "platform/qt/PublishedBinding.h"
#include "shell/AssistantIcons.h"
#include "shell/PageBarCell.h"
#include "shell/core/PageTabActions.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/NamedColors.h"

namespace morlane {

namespace {

constexpr int barHeight = 36;
const char* const widthAnimationName = "widthAnimation";

QEasingCurve easeInEaseOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}  // namespace

PageBar::PageBar(AppStore& store, AssistantIcons* icons, QWidget* parent)
    : SystemContentView(parent), store_(store), icons_(icons) {
    setObjectName(QStringLiteral("titleBarBackView"));
    setBackgroundColor(NamedColors::systemWhite30());

    collectionView_ = new QWidget;
    collectionView_->setObjectName(QStringLiteral("collectionView"));
    strip_ = new QHBoxLayout(collectionView_);
    strip_->setContentsMargins(0, 0, 0, 0);
    strip_->setSpacing(0);
    strip_->addStretch(1);

    // The strip scrolls sideways without a scroll bar in view.
    scrollView_ = new QScrollArea(this);
    scrollView_->setObjectName(QStringLiteral("scrollView"));
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setWidgetResizable(true);
    scrollView_->setWidget(collectionView_);
    // The strip's scroll range follows its width a turn of the event loop
    // after the cells change; centring on the stale range would fall short.
    connect(scrollView_->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { keepCentred(); });
    scrollView_->viewport()->setAutoFillBackground(false);
    collectionView_->setAutoFillBackground(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollView_);
    setFixedHeight(barHeight);
    if (icons_)
        connect(icons_, &AssistantIcons::changed, this,
                [this](const QString& url) { iconArrived(url.toStdString()); });
    store_.subscribe(*this);
}

PageBar::~PageBar() {
    store_.unsubscribe(*this);
}

QSize PageBar::sizeHint() const {
    return {480, barHeight};
}

void PageBar::bindViewModel() {
    const auto& model = *stateViewModel()->moduleChatState->publisher;
    tabs_ = model.tabs();
    library_ = model.library();
    bindPublished(model.tabs()->tabItems(), this,
                  [this](const std::vector<PageBarItem>& list) { applyList(list); });
    bindPublished(model.tabs()->selectTabItem(), this,
                  [this](const std::optional<PageBarItem>& tab) {
                      if (tab) applySelection(*tab);
                  });
    // An edited or deleted assistant: its tabs show what is listed now.
    bindPublished(model.library()->assistants(), this, [this](const std::vector<ChatAssistant>&) {
        for (auto* cell : cells_) refreshCell(*cell);
    });
}

ChatAssistant PageBar::shownAssistant(const PageBarItem& item) const {
    if (auto library = library_.lock())
        return PageTabActions::shownAssistant(item, library->assistants().value());
    return item.prompt;
}

void PageBar::refreshCell(PageBarCell& cell) {
    const ChatAssistant assistant = shownAssistant(cell.item());
    const QString title = QString::fromStdString(assistant.name);
    if (cell.title() != title) {
        cell.setTitle(title);
        keepCentred();
    }
    if (!icons_) return;
    const std::string url = icons_->urlOf(assistant);
    // The load starts here the first time any tab shows this address.
    if (cell.iconUrl() != url) cell.setIcon(icons_->icon(url), url);
}

void PageBar::iconArrived(const std::string& url) {
    for (auto* cell : cells_)
        if (cell->iconUrl() == url) cell->setIcon(icons_->current(url), url);
}

PageBarCell* PageBar::makeCell(const PageBarItem& item) {
    const QIcon placeholder =
        icons_ ? icons_->placeholder() : templateIcon(loadImageAsset("icon_tag_placeholder"));
    auto* cell = new PageBarCell(item, placeholder, collectionView_);
    refreshCell(*cell);
    QPointer<PageBar> bar(this);
    cell->deleteAction = [bar](const PageBarItem& page) {
        if (!bar) return;
        if (auto tabs = bar->tabs_.lock()) tabs->removeTabItem(page);
    };
    cell->selectAction = [bar](const PageBarItem& page) {
        if (!bar) return;
        if (auto tabs = bar->tabs_.lock()) tabs->selectTab(page);
    };
    return cell;
}

void PageBar::applyList(const std::vector<PageBarItem>& list) {
    using Stage = DiffStage<PageBarItem>;
    auto id = [](const PageBarItem& page) { return page.id; };
    auto same = [](const PageBarItem& a, const PageBarItem& b) { return a.id == b.id; };
    for (const auto& stage : stagedDiff(items_, list, id, same)) {
        switch (stage.kind) {
            case Stage::Kind::remove:
                for (auto row = stage.rows.rbegin(); row != stage.rows.rend(); ++row)
                    removeCell(*row);
                break;
            case Stage::Kind::move:
                // Moved cells keep their widgets: nothing is drawn anew.
                for (auto [from, to] : stage.moves) {
                    PageBarCell* cell = cells_[from];
                    cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(from));
                    cells_.insert(cells_.begin() + static_cast<std::ptrdiff_t>(to), cell);
                    placeInStrip(cell, to);
                }
                break;
            case Stage::Kind::insert:
                for (auto row : stage.rows) {
                    PageBarCell* cell = makeCell(stage.data[row]);
                    cells_.insert(cells_.begin() + static_cast<std::ptrdiff_t>(row), cell);
                    placeInStrip(cell, row);
                    if (animates()) animateWidth(cell, true);
                    cell->show();
                }
                break;
            case Stage::Kind::update:
                break;  // a page's content is its id: never updated
        }
        items_ = stage.data;
    }
    // The same tab may come back with another assistant (its own was
    // deleted): the diff cannot tell, the cells take the listed page.
    items_ = list;
    for (std::size_t row = 0; row < cells_.size(); ++row) {
        cells_[row]->setItem(items_[row]);
        refreshCell(*cells_[row]);
    }
    refreshHighlight();
}

// A cell goes from the list at once; on screen it shrinks away first,
// closed to clicks.
void PageBar::removeCell(std::size_t row) {
    PageBarCell* cell = cells_[row];
    cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(row));
    if (!animates()) {
        delete cell;
        return;
    }
    cell->deleteAction = nullptr;
    cell->selectAction = nullptr;
    cell->setEnabled(false);
    animateWidth(cell, false);
}

// Puts the cell, listed at `row`, before the next listed cell in the strip
// (cells still shrinking away stay where they were).
void PageBar::placeInStrip(PageBarCell* cell, std::size_t row) {
    strip_->removeWidget(cell);
    const PageBarCell* next = row + 1 < cells_.size() ? cells_[row + 1] : nullptr;
    const int stretch = strip_->count() - 1;
    strip_->insertWidget(next ? strip_->indexOf(next) : stretch, cell);
}

bool PageBar::isAnimating() const {
    if (scrolling_ && scrolling_->state() == QAbstractAnimation::Running) return true;
    const auto running =
        collectionView_->findChildren<QVariantAnimation*>(QString::fromLatin1(widthAnimationName));
    return std::ranges::any_of(running, [](const QVariantAnimation* animation) {
        return animation->state() == QAbstractAnimation::Running;
    });
}

bool PageBar::animates() const {
    return isVisible();
}

void PageBar::animateWidth(PageBarCell* cell, bool appearing) {
    delete cell->findChild<QVariantAnimation*>(QString::fromLatin1(widthAnimationName),
                                               Qt::FindDirectChildrenOnly);
    auto* animation = new QVariantAnimation(cell);
    animation->setObjectName(QString::fromLatin1(widthAnimationName));
    const int from = appearing ? 0 : cell->width();
    animation->setStartValue(appearing ? 0.0 : 1.0);
    animation->setEndValue(appearing ? 1.0 : 0.0);
    animation->setDuration(animationMilliseconds);
    animation->setEasingCurve(easeInEaseOut());
    QPointer<PageBar> bar(this);
    connect(animation, &QVariantAnimation::valueChanged, cell,
            [bar, cell, appearing, from](const QVariant& value) {
                // An insertion grows towards the width of the title shown now.
                const int full = appearing ? cell->pageWidth() : from;
                cell->setFixedWidth(static_cast<int>(std::lround(value.toDouble() * full)));
                if (bar) bar->keepCentred();
            });
    if (!appearing)
        connect(animation, &QVariantAnimation::finished, cell, [cell] { cell->deleteLater(); });
    else
        connect(animation, &QVariantAnimation::finished, cell, [bar, cell] {
            cell->setFixedWidth(cell->pageWidth());
            if (bar) bar->keepCentred();
        });
    cell->setFixedWidth(from);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PageBar::applySelection(const PageBarItem& selected) {
    auto service = tabs_.lock();
    if (!service) return;
    const auto& tabs = service->tabItems().value();
    const auto found = std::ranges::find(tabs, selected);
    if (found == tabs.end()) return;
    currentIndex_ = static_cast<int>(found - tabs.begin());
    selectedId_ = selected.id;
    refreshHighlight();
    scrollToCentre(shownRow(selectedId_));
}

int PageBar::shownRow(const std::string& id) const {
    const auto found =
        std::ranges::find_if(items_, [&](const PageBarItem& item) { return item.id == id; });
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

// The highlight follows the selected tab's id, not a row: the engine moves
// the selection before it drops a closed tab, so a row found then may
// belong to the cell that is about to go.
void PageBar::refreshHighlight() {
    for (auto* cell : cells_) cell->setSelected(cell->item().id == selectedId_);
}

std::optional<int> PageBar::centredOffset() {
    const auto found = std::ranges::find_if(
        cells_, [&](const PageBarCell* cell) { return cell->item().id == selectedId_; });
    if (selectedId_.empty() || found == cells_.end()) return std::nullopt;
    collectionView_->layout()->activate();
    const QWidget* cell = *found;
    const QScrollBar* bar = scrollView_->horizontalScrollBar();
    const int centre = cell->geometry().center().x() - scrollView_->viewport()->width() / 2;
    return std::clamp(centre, bar->minimum(), bar->maximum());
}

// Cells growing or shrinking move the selected one: the strip follows it
// unless a scroll to it is under way (which aims at where it is each step).
void PageBar::keepCentred() {
    if (scrolling_ && scrolling_->state() == QAbstractAnimation::Running) return;
    if (const auto offset = centredOffset()) scrollView_->horizontalScrollBar()->setValue(*offset);
}

void PageBar::scrollToCentre(int index) {
    if (index < 0 || index >= static_cast<int>(cells_.size())) return;
    QScrollBar* bar = scrollView_->horizontalScrollBar();
    if (scrolling_) scrolling_->stop();
    if (!animates()) return keepCentred();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(animationMilliseconds);
    animation->setEasingCurve(easeInEaseOut());
    const int from = bar->value();
    connect(animation, &QVariantAnimation::valueChanged, bar,
            [this, bar, from](const QVariant& value) {
                const auto target = centredOffset();
                if (!target) return;
                const double progress = value.toDouble();
                bar->setValue(static_cast<int>(std::lround(from + (*target - from) * progress)));
            });
    // Cells that moved meanwhile are followed to the end.
    connect(animation, &QVariantAnimation::finished, this, [this] { keepCentred(); });
    scrolling_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace morlane
