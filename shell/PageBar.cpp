#include "shell/PageBar.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <algorithm>

#include "engine/ChatViewModel.h"
#include "platform/qt/PublishedBinding.h"
#include "shell/PageBarCell.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/NamedColors.h"
#include "ui-kit/core/StagedDiff.h"

namespace morlane {

namespace {

constexpr int barHeight = 36;
constexpr int scrollMilliseconds = 200;

QEasingCurve easeInEaseOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}  // namespace

PageBar::PageBar(AppStore& store, IconProvider icons, QWidget* parent)
    : SystemContentView(parent), store_(store), icons_(std::move(icons)) {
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
    scrollView_->viewport()->setAutoFillBackground(false);
    collectionView_->setAutoFillBackground(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollView_);
    setFixedHeight(barHeight);
    store_.subscribe(*this);
}

PageBar::~PageBar() {
    store_.unsubscribe(*this);
}

QSize PageBar::sizeHint() const {
    return {480, barHeight};
}

void PageBar::bindViewModel() {
    auto model = stateViewModel()->moduleChatState->publisher;
    model_ = model;
    bindPublished(model->tabItems(), this,
                  [this](const std::vector<PageBarItem>& list) { applyList(list); });
    bindPublished(model->selectTabItem(), this, [this](const std::optional<PageBarItem>& tab) {
        if (tab) applySelection(*tab);
    });
}

PageBarCell* PageBar::makeCell(const PageBarItem& item) {
    const QIcon icon =
        icons_ ? icons_(item.prompt) : templateIcon(loadImageAsset("icon_tag_placeholder"));
    auto* cell = new PageBarCell(item, icon, collectionView_);
    QPointer<PageBar> bar(this);
    cell->deleteAction = [bar](const PageBarItem& page) {
        if (!bar) return;
        if (auto model = bar->model_.lock()) model->removeTabItem(page);
    };
    cell->selectAction = [bar](const PageBarItem& page) {
        if (!bar) return;
        if (auto model = bar->model_.lock()) model->selectTab(page);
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
                for (auto row = stage.rows.rbegin(); row != stage.rows.rend(); ++row) {
                    delete cells_[*row];
                    cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(*row));
                }
                break;
            case Stage::Kind::move:
                // Moved cells keep their widgets: nothing is drawn anew.
                for (auto [from, to] : stage.moves) {
                    PageBarCell* cell = cells_[from];
                    cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(from));
                    cells_.insert(cells_.begin() + static_cast<std::ptrdiff_t>(to), cell);
                    strip_->removeWidget(cell);
                    strip_->insertWidget(static_cast<int>(to), cell);
                }
                break;
            case Stage::Kind::insert:
                for (auto row : stage.rows) {
                    PageBarCell* cell = makeCell(stage.data[row]);
                    cells_.insert(cells_.begin() + static_cast<std::ptrdiff_t>(row), cell);
                    strip_->insertWidget(static_cast<int>(row), cell);
                    cell->show();
                }
                break;
            case Stage::Kind::update:
                break;  // a page's content is its id: never updated
        }
        items_ = stage.data;
    }
    refreshHighlight();
}

void PageBar::applySelection(const PageBarItem& selected) {
    auto model = model_.lock();
    if (!model) return;
    const auto& tabs = model->tabItems().value();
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

void PageBar::scrollToCentre(int index) {
    if (index < 0 || index >= static_cast<int>(cells_.size())) return;
    collectionView_->layout()->activate();
    const QWidget* cell = cells_[static_cast<std::size_t>(index)];
    QScrollBar* bar = scrollView_->horizontalScrollBar();
    const int centre = cell->geometry().center().x() - scrollView_->viewport()->width() / 2;
    const int target = std::clamp(centre, bar->minimum(), bar->maximum());
    if (scrolling_) scrolling_->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->setDuration(scrollMilliseconds);
    animation->setEasingCurve(easeInEaseOut());
    connect(animation, &QVariantAnimation::valueChanged, bar,
            [bar](const QVariant& value) { bar->setValue(value.toInt()); });
    scrolling_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace morlane
