/*
 * Shows a small window with the program's name and icon above two read-only values, the current
 * back end and model. The constructor lays out empty labels; text arrives once `subscribe` has led
 * to `bindViewModel`, whose bindings rewrite a label when its published value changes. The two
 * static functions turn stored identifiers into what the labels show.
 */
#include "app/EngineStatusView.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "engine/ChatBackEnd.h"
#include "engine/ChatViewModel.h"
#include "foundation/LocalizedText.h"
#include "platform/qt/PublishedBinding.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/NamedColors.h"

namespace morlane {

namespace {

QString qtText(const std::string& text) {
    return QString::fromStdString(text);
}

// The placeholder role takes its colour from the palette, so captions look fainter than the values
// and still follow the desktop's theme.
QLabel* secondaryLabel(const LocalizedText& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(qtText(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}  // namespace

EngineStatusView::EngineStatusView(AppStore& store, QWidget* parent)
    : SystemContentView(parent), store_(store) {
    setObjectName(QStringLiteral("systemContentView"));
    setWindowTitle(QStringLiteral("Morlane"));
    setWindowIcon(loadImageAsset("app-icon"));

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    // The size is in logical pixels; passing the device pixel ratio keeps the logo sharp. At a
    // ratio of 2 it asks for 96 by 96 real pixels.
    logo->setPixmap(loadImageAsset("app-icon").pixmap(QSize(48, 48), devicePixelRatioF()));
    auto* title = new QLabel(QStringLiteral("Morlane"), this);
    title->setObjectName(QStringLiteral("title"));
    QFont big = title->font();
    // Scales the default font instead of fixing a size, so 10 points become 15 and the user's font
    // setting still counts.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    title->setFont(big);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(logo);
    // The stretch of 1 gives the title the spare width, which keeps the logo at the left edge.
    header->addWidget(title, 1);

    backEnd_ = new QLabel(this);
    backEnd_->setObjectName(QStringLiteral("backEnd"));
    backEnd_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    model_ = new QLabel(this);
    model_->setObjectName(QStringLiteral("model"));
    model_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->setHorizontalSpacing(18);
    form->setVerticalSpacing(8);
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(secondaryLabel(LocalizedText::backEnd, "backEndTitle", this), backEnd_);
    form->addRow(secondaryLabel(LocalizedText::model, "modelTitle", this), model_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 28);
    layout->setSpacing(20);
    layout->addLayout(header);
    layout->addLayout(form);
    setMinimumWidth(420);
    // Comes last, so the size takes in the finished layout and the minimum width.
    adjustSize();
}

void EngineStatusView::subscribe() {
    store_.subscribe(*this);
}

// The store is used here, so it must outlive this window.
EngineStatusView::~EngineStatusView() {
    store_.unsubscribe(*this);
}

void EngineStatusView::bindViewModel() {
    // Dereferences the whole chain unchecked: the view model, its chat state and the back end must
    // all exist when this runs.
    const ChatBackEnd& engine = *stateViewModel()->moduleChatState->publisher->backEnd();
    bindPublished(engine.aiSource(), this,
                  [this](const std::string& source) { backEnd_->setText(backEndName(source)); });
    bindPublished(engine.selectModel(), this, [this](const std::optional<std::string>& selected) {
        model_->setText(modelName(selected));
    });
}

// An identifier not listed here is shown as it stands, so a new back end appears under its raw
// name until it gets a line of its own.
QString EngineStatusView::backEndName(const std::string& aiSource) {
    if (aiSource == "openai") return QStringLiteral("OpenAI");
    if (aiSource == "azure") return QStringLiteral("Azure OpenAI");
    if (aiSource == "buildIn") return qtText(LocalizedText::buildInServer);
    return qtText(aiSource);
}

// No model and an empty string are treated alike. For an id "my-model" with an empty display name,
// the id itself is shown.
QString EngineStatusView::modelName(const std::optional<std::string>& model) {
    if (!model || model->empty()) return QStringLiteral("—");
    const std::string name = ChatBackEnd::modelDisplayName(*model);
    return qtText(name.empty() ? *model : name);
}

}  // namespace morlane
