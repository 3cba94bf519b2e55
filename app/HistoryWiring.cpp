/*
 * Puts together what a history pop-up needs and opens it at the pressed button. The pop-up's view
 * fetches pages through a callback and runs its jobs on this object's single-threaded queue, so
 * reads don't overlap.
 */
#include "app/HistoryWiring.h"

#include <QTreeView>

#include "engine/ChatDefaultsKeys.h"
#include "library/HistoryIcons.h"
#include "library/HistoryPopup.h"
#include "platform/Defaults.h"
#include "store/ChatConversation.h"

namespace morlane {

HistoryWiring::HistoryWiring(Services services) : services_(std::move(services)) {}

HistoryWiring::~HistoryWiring() = default;

// The result is a QPointer because the pop-up may be deleted while the caller still holds it. The
// font size is read afresh at each press.
QPointer<HistoryPopup> HistoryWiring::showHistory(QWidget& button) {
    // The icons live as long as the pop-up's list (made first, parented to
    // the pop-up below).
    auto* icons = new HistoryIcons(services_.images, services_.bundle);
    // Held weakly so an open pop-up doesn't keep the database alive; once it is gone, a fetch
    // yields an empty page.
    std::weak_ptr<AppDatabase> database = services_.database;
    // The runner captures `this`, so this object must outlive the view's last request.
    ChatHistoryView::Services view{
        .store = services_.store,
        .pages = [database](const std::optional<HistoryCursor>& after,
                            std::int64_t limit) -> HistoryPage {
            const auto db = database.lock();
            return db ? ChatConversation::fetchHistoryPage(*db, after, limit) : HistoryPage{};
        },
        .runner = [this](std::function<void()> job) { reads_.run(std::move(job)); },
        .scheduler = services_.scheduler,
        .icons = [icons](const ChatAssistant& assistant) { return icons->icon(assistant); },
        .fontSize = static_cast<int>(services_.defaults.get(ChatDefaultsKeys::fontSize())),
    };
    auto popup = HistoryPopup::showFor(button, std::move(view));
    icons->setParent(popup);
    // Icons can change after rows are drawn, so the list is repainted then.
    QObject::connect(icons, &HistoryIcons::changed, popup->historyView(), [popup] {
        if (popup) popup->historyView()->outlineView()->viewport()->update();
    });
    return popup;
}

}  // namespace morlane
