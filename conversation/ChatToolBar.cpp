#include "conversation/ChatToolBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "ai-client/BuildInServer.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatDefaultsKeys.h"
#include "foundation/LocalizedText.h"
#include "platform/qt/PublishedBinding.h"
#include "ui-kit/FocusMark.h"
#include "ui-kit/ImageAsset.h"

namespace morlane {
namespace {

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}
QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QToolButton* toolButton(QWidget* parent, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    takeFocusByTab(*button);
    return button;
}

}  // namespace

ChatToolBar::ChatToolBar(std::shared_ptr<ChatBackEnd> backEnd,
                         ChatToolBarActions::Services services, std::function<void()> feedback,
                         QWidget* parent)
    : QWidget(parent),
      backEnd_(backEnd),
      defaults_(services.defaults),
      actions_(services),
      feedback_(std::move(feedback)),
      modelMenuItems_(makeModelMenuItems()) {
    setObjectName(QStringLiteral("ChatToolBar"));
    modelButton_ = toolButton(this, "modelButton");
    modelButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    modelButton_->setLayoutDirection(Qt::RightToLeft);  // the chevron after the title
    modelButton_->setIcon(templateIcon(systemSymbol("chevron.down")));
    modelButton_->setIconSize(QSize(10, 10));
    QFont bold = modelButton_->font();
    bold.setWeight(QFont::DemiBold);
    modelButton_->setFont(bold);
    modelButton_->setText(
        qtext(ChatBackEnd::modelDisplayName(defaults_.get(ChatDefaultsKeys::selectedModel()))));

    serverButton_ = toolButton(this, "serverButton");
    serverButton_->setToolTip(qtext(LocalizedText::server.value()));
    pinButton_ = toolButton(this, "pinButton");
    pinButton_->setCheckable(true);
    pinButton_->setToolTip(QStringLiteral("Pin"));
    pinButton_->setIcon(templateIcon(systemSymbol("pin")));
    // The filled pin while pinned.
    connect(pinButton_, &QToolButton::toggled, this, [this](bool on) {
        pinButton_->setIcon(templateIcon(systemSymbol(on ? "pin.fill" : "pin")));
    });
    feedbackButton_ = new QPushButton(qtext(LocalizedText::feedback.value()), this);
    feedbackButton_->setObjectName(QStringLiteral("feedbackButton"));
    feedbackButton_->setFlat(true);
    takeFocusByTab(*feedbackButton_);
    feedbackButton_->setToolTip(qtext(LocalizedText::feedbackTooltip.value()));
    tipsLabel_ = new QLabel(qtext(LocalizedText::messagePlaceholder.value()), this);
    tipsLabel_->setObjectName(QStringLiteral("tipsLabel"));
    tipsLabel_->setForegroundRole(QPalette::PlaceholderText);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(4);
    layout->addWidget(modelButton_);
    layout->addWidget(serverButton_);
    layout->addStretch(1);
    layout->addWidget(tipsLabel_);
    layout->addWidget(feedbackButton_);
    layout->addWidget(pinButton_);

    connect(modelButton_, &QToolButton::clicked, this, [this] { showModelMenu(); });
    connect(serverButton_, &QToolButton::clicked, this, [this] { showServerMenu(); });
    connect(pinButton_, &QToolButton::clicked, this,
            [this] { actions_.togglePin(pinButton_->isChecked()); });
    connect(feedbackButton_, &QPushButton::clicked, this, [this] {
        if (feedback_) feedback_();
    });
    bind();
}

ChatToolBar::~ChatToolBar() = default;

void ChatToolBar::bind() {
    auto backEnd = backEnd_.lock();
    if (!backEnd) return;
    bindPublished(backEnd->selectModel(), this, [this](const std::optional<std::string>& id) {
        if (id) modelButton_->setText(qtext(ChatBackEnd::modelDisplayName(*id)));
    });
    bindPublished(backEnd->isPin(), this, [this](bool pinned) { pinButton_->setChecked(pinned); });
    bindPublished(backEnd->selectServer(), this, [this](BuildInServer server) {
        serverButton_->setText(qtext(displayName(server)));
    });
    bindPublished(backEnd->aiSource(), this, [this](const std::string& source) {
        serverButton_->setVisible(source == "buildIn");
    });
}

QMenu* ChatToolBar::makeModelMenu() {
    auto* menu = new QMenu(this);
    auto backEnd = backEnd_.lock();
    const std::string source = backEnd ? backEnd->aiSource().value() : std::string();
    const auto selected = backEnd ? backEnd->selectModel().value() : std::nullopt;
    for (const auto& group : modelMenuItems_) {
        QMenu* sub = menu->addMenu(qtext(group.name));
        sub->menuAction()->setObjectName(qtext(group.id));
        sub->menuAction()->setCheckable(true);
        sub->menuAction()->setChecked(source == group.id);
        for (const auto& item : group.subItems) {
            QAction* action = sub->addAction(qtext(item.name));
            action->setObjectName(qtext(item.id));
            action->setCheckable(true);
            action->setChecked(source == group.id && selected == item.id);
            connect(action, &QAction::triggered, this, [this, backEnd = group.id, id = item.id] {
                actions_.selectModel(backEnd, id);
            });
        }
    }
    return menu;
}

QMenu* ChatToolBar::makeServerMenu() {
    auto* menu = new QMenu(this);
    const std::string stored = defaults_.get(ChatDefaultsKeys::server());
    for (auto server : allBuildInServers) {
        const std::string id(rawValue(server));
        QAction* action = menu->addAction(qtext(displayName(server)));
        action->setObjectName(qtext(id));
        action->setCheckable(true);
        action->setChecked(stored == id);
        connect(action, &QAction::triggered, this, [this, id] { actions_.selectServer(id); });
    }
    return menu;
}

void ChatToolBar::showModelMenu() {
    popUp(makeModelMenu(), modelButton_);
}

void ChatToolBar::showServerMenu() {
    popUp(makeServerMenu(), serverButton_);
}

void ChatToolBar::popUp(QMenu* menu, QWidget* button) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QSize size = menu->sizeHint();
    // Right-aligned with the button, opening upwards over it.
    menu->popup(button->mapToGlobal(QPoint(button->width() - size.width(), 6 - size.height())));
}

}  // namespace morlane
