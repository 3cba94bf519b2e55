/*
 * Lays out the page bar, its two buttons and the page container, and turns clicks, hot keys and
 * menu choices into calls on `tabs_`. That member starts with empty handles; `bindViewModel`
 * replaces it with one tied to the engine's tabs and library, then opens the first page. The menu
 * of assistants is built anew for each popup from the library as it is then, and its images follow
 * the icon loads while it exists.
 */
#include "shell/ChatPageViewController.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "conversation/MessageCellParts.h"
#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatTabs.h"
#include "engine/ChatViewModel.h"
#include "foundation/LocalizedText.h"
#include "shell/AssistantIcons.h"
#include "ui-kit/FocusMark.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/NamedColors.h"
#include "ui-kit/SystemContentView.h"

namespace morlane {

namespace {

constexpr int menuIconSize = 18;

QToolButton* makeButton(const char* name, const char* symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(desktopSymbol(symbol));
    button->setAutoRaise(true);
    takeFocusByTab(*button);
    button->setIconSize({16, 16});
    button->setFixedSize(30, 30);
    return button;
}

// The menu image of an icon address: the icon redrawn at 18 points, a
// template image like the icon; none when the icon cannot be had.
QIcon menuIcon(const AssistantIcons& icons, const std::string& url) {
    // Only a failed load leaves the item without an image. One that is still loading goes on and
    // draws the placeholder at menu size.
    if (icons.state(url) == AssistantIcons::State::failed) return {};
    const QIcon icon = icons.current(url);
    QIcon sized;
    // One pixmap for each density: 18 x 18 pixels at scale 1 and 36 x 36 at scale 2. The ratio is
    // set before painting, so the same 18-point rectangle fills both.
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap shape(QSize(menuIconSize, menuIconSize) * scale);
        shape.setDevicePixelRatio(scale);
        shape.fill(Qt::transparent);
        QPainter painter(&shape);
        // The shape only: the template draws it in the menu's text colour.
        painter.drawPixmap(QRect(0, 0, menuIconSize, menuIconSize),
                           icon.pixmap(QSize(menuIconSize, menuIconSize), scale));
        // The painter has to let go of the pixmap before it is copied into the icon.
        painter.end();
        sized.addPixmap(shape);
    }
    return templateIcon(sized);
}

// Keeps the menu's images in step with the icons while it is open.
void followIcons(QMenu& menu, AssistantIcons& icons) {
    // The menu is the connection's context, so deleting it ends the connection and the captured
    // reference is not used afterwards. Items are found by the address stored on them, so
    // assistants that share one are all redrawn; the separator and the create item carry none.
    QObject::connect(&icons, &AssistantIcons::changed, &menu, [&menu, &icons](const QString& url) {
        for (QAction* item : menu.actions())
            if (item->property("iconURL").toString() == url)
                item->setIcon(menuIcon(icons, url.toStdString()));
    });
}

}  // namespace

// `tabs_` takes the bundle from `services_`, not from the parameter, which has been moved from by
// then. This relies on `services_` being declared before `tabs_`.
ChatPageViewController::ChatPageViewController(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), tabs_({}, {}, services_.bundle) {
    setObjectName(QStringLiteral("chatPageViewController"));
    pageBar_ = new PageBar(services_.store, services_.icons, this);
    pageBar_->setObjectName(QStringLiteral("pageBar"));
    tabViewController_ = new PageTabContainer(services_.store, services_.makePage, this);

    addContainer_ = new SystemContentView(this);
    addContainer_->setObjectName(QStringLiteral("addContainer"));
    addContainer_->setBackgroundColor(NamedColors::systemWhite30());
    addButton_ = makeButton("addButton", "plus", addContainer_);
    promptButton_ = makeButton("promptButton", "chevron.down", addContainer_);
    auto* addRow = new QHBoxLayout(addContainer_);
    addRow->setContentsMargins(2, 0, 4, 0);
    addRow->setSpacing(0);
    addRow->addWidget(addButton_);
    addRow->addWidget(promptButton_);
    // Takes the bar's height so that both halves of the top row line up; the bar must exist by
    // now.
    addContainer_->setFixedHeight(pageBar_->sizeHint().height());
    connect(addButton_, &QToolButton::clicked, this, [this] { addAction(); });
    connect(promptButton_, &QToolButton::clicked, this, [this] { promptAction(); });

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(pageBar_, 1);
    top->addWidget(addContainer_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(tabViewController_, 1);

    // Stays behind the making of the bar and the container: `bindViewModel` opens a page and
    // counts on both being bound to the store before this object.
    services_.store.subscribe(*this);
    hotKeys_ = std::make_unique<HotKeySubscription>(
        services_.hotKeys, [this](HotKeyAction action) { handleHotKeyAction(action); });
}

ChatPageViewController::~ChatPageViewController() {
    // The subscription's callback captures `this`, so it goes first, before anything it would use
    // is torn down.
    hotKeys_.reset();
    services_.store.unsubscribe(*this);
}

void ChatPageViewController::bindViewModel() {
    const auto& model = *stateViewModel()->moduleChatState->publisher;
    // Must come before `addAction` below, which would otherwise work on the empty handles from the
    // constructor.
    tabs_ = PageTabActions(model.tabs(), model.library(), services_.bundle);
    library_ = model.library();
    // The first page; the bar and the container are bound already and
    // show it once it is listed.
    addAction();
}

void ChatPageViewController::handleHotKeyAction(HotKeyAction action) {
    switch (action) {
        case HotKeyAction::nextPage:
            tabs_.movePage(1);
            break;
        case HotKeyAction::previousPage:
            tabs_.movePage(-1);
            break;
        case HotKeyAction::newPage:
            addAction();
            break;
        default:
            break;  // the panel's own
    }
}

void ChatPageViewController::addAction() {
    tabs_.openPage(tabs_.defaultAssistant());
}

// The menu is a child of this widget, so one the caller never deletes goes with it at the latest.
// When the library is gone, the menu simply lists no assistants.
QMenu* ChatPageViewController::makePromptsMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("openPromptsMenu"));
    auto library = library_.lock();
    if (library) {
        for (const auto& assistant : library->assistants().value()) {
            QAction* item = menu->addAction(QString::fromStdString(assistant.name));
            item->setData(QString::fromStdString(assistant.id));
            if (auto* icons = services_.icons) {
                const std::string url = icons->urlOf(assistant);
                // Asked before the image is drawn: a load that failed earlier is set to loading
                // again here, so `menuIcon` gives the placeholder rather than nothing while the
                // new try runs.
                icons->icon(url);  // starts the load when it is not there yet
                item->setProperty("iconURL", QString::fromStdString(url));
                item->setIcon(menuIcon(*icons, url));
            }
            // Copied, because the item can be chosen long after the loop's reference has ended.
            const std::string id = assistant.id;
            connect(item, &QAction::triggered, this, [this, id] { handleMenuItemSelected(id); });
        }
    }
    if (services_.icons) followIcons(*menu, *services_.icons);
    menu->addSeparator();
    if (services_.createAssistant) {
        QAction* create = menu->addAction(desktopSymbol("plus"),
                                          QString::fromStdString(LocalizedText::createPrompt));
        create->setData(QString::fromStdString(std::string(createPromptId)));
        connect(create, &QAction::triggered, this,
                [this] { handleMenuItemSelected(std::string(createPromptId)); });
    }
    return menu;
}

void ChatPageViewController::promptAction() {
    QMenu* menu = makePromptsMenu();
    // `popup` returns at once while the menu is still open, so it cannot be deleted here and does
    // so itself on closing. Set here rather than in `makePromptsMenu`, whose other callers own
    // what they get.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Right-aligned under the button.
    const QPoint below(promptButton_->width() - menu->sizeHint().width(),
                       promptButton_->height() + 5);
    // With the button 30 by 30 and a menu 200 wide, the offset is (-170, 35): the menu starts 170
    // to the left of the button, so their right edges meet, with a gap of 5 below it.
    menu->popup(promptButton_->mapToGlobal(below));
}

void ChatPageViewController::handleMenuItemSelected(const std::string& identifier) {
    if (identifier.empty()) return;
    // Taken out before the assistants' ids, so the create item's id never reaches `tabs_`, even
    // when no hook is set.
    if (identifier == createPromptId) {
        if (services_.createAssistant) services_.createAssistant();
        return;
    }
    tabs_.openAssistant(identifier);
}

}  // namespace morlane
