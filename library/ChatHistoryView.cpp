#include "library/ChatHistoryView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "engine/ChatViewModel.h"
#include "foundation/DateFormatter.h"
#include "library/ChatHistoryModel.h"
#include "library/core/HistoryOpening.h"

namespace morlane {

ChatHistoryView::ChatHistoryView(Services services, QWidget* parent)
    : QWidget(parent),
      store_(services.store),
      loader_(std::make_unique<ChatHistoryLoader>(std::move(services.pages),
                                                  std::move(services.runner), services.scheduler)) {
    setObjectName(QStringLiteral("ChatHistoryView"));
    model_ =
        new ChatHistoryModel(*loader_, DateFormatter::dateOnly(), DateFormatter::timeOnly(), this);

    // The list scrolls itself: it is the outline and its scroll view at once.
    outlineView_ = new QTreeView(this);
    outlineView_->setObjectName(QStringLiteral("outlineView"));
    outlineView_->setHeaderHidden(true);
    outlineView_->setRootIsDecorated(false);
    outlineView_->setItemsExpandable(false);
    outlineView_->setExpandsOnDoubleClick(false);
    outlineView_->setIndentation(0);
    outlineView_->setFrameShape(QFrame::NoFrame);
    outlineView_->setMouseTracking(true);
    outlineView_->setSelectionMode(QAbstractItemView::SingleSelection);
    outlineView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    outlineView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outlineView_->setAttribute(Qt::WA_MacShowFocusRect, false);
    outlineView_->setModel(model_);
    outlineView_->setItemDelegate(new ChatHistoryDelegate(*model_, services.fontSize,
                                                          std::move(services.icons), outlineView_));
    outlineView_->verticalScrollBar()->setSingleStep(24);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(outlineView_);

    loader_->onPageApplied = [this](const HistoryMerge& merge) { pageApplied(merge); };
    connect(outlineView_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ChatHistoryView::scrolled);
    // A click or Return chooses; moving through the list with the arrow
    // keys does not open every conversation passed on the way.
    connect(outlineView_, &QAbstractItemView::clicked, this, &ChatHistoryView::chosen);
    outlineView_->installEventFilter(this);
    // Whoever gives the history the keyboard gives it to the list.
    setFocusProxy(outlineView_);

    store_.subscribe(*this);
    loadNextHistoryPage();
}

ChatHistoryView::~ChatHistoryView() {
    store_.unsubscribe(*this);
}

void ChatHistoryView::loadNextHistoryPage() {
    loader_->loadNextHistoryPage();
}

void ChatHistoryView::pageApplied(const HistoryMerge& merge) {
    model_->pageApplied(merge);
    // Every day stays open: there is nothing to fold.
    for (std::size_t day = merge.firstNewDay; day < merge.firstNewDay + merge.newDays; ++day)
        outlineView_->expand(model_->index(static_cast<int>(day), 0));
}

void ChatHistoryView::scrolled() {
    const auto* bar = outlineView_->verticalScrollBar();
    // At the end of the list: the next page.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum()) loadNextHistoryPage();
}

bool ChatHistoryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == outlineView_ && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        const int key = press->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            chosen(outlineView_->currentIndex());
            return true;
        }
        if ((key == Qt::Key_Down || key == Qt::Key_Up) &&
            (press->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            stepToConversation(key == Qt::Key_Down);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatHistoryView::stepToConversation(bool down) {
    // Days are headings that cannot be chosen: the arrows go from one
    // conversation to the next over them, and the first Down from a list
    // with nothing current lands on the newest conversation.
    QModelIndex next = outlineView_->currentIndex();
    do {
        if (!next.isValid())
            next = down ? model_->index(0, 0) : QModelIndex();
        else
            next = down ? outlineView_->indexBelow(next) : outlineView_->indexAbove(next);
    } while (next.isValid() && !(model_->flags(next) & Qt::ItemIsSelectable));
    if (next.isValid()) outlineView_->setCurrentIndex(next);
}

void ChatHistoryView::chosen(const QModelIndex& index) {
    const auto conversation = model_->conversationAt(index);
    if (!conversation) return;
    const auto& state = stateViewModel();
    ChatTabs* tabs = state && state->moduleChatState && state->moduleChatState->publisher
                         ? state->moduleChatState->publisher->tabs().get()
                         : nullptr;
    openHistoryConversation(tabs, conversation);
    if (onSelection) onSelection();
}

}  // namespace morlane
