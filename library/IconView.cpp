/*
 * Lets the user choose an assistant's icon from a grid or upload a picture of their own. The
 * chosen icon lives in selectIconItem_: a click in the grid writes it, and a change to it comes
 * back through applySelection, with applying_ keeping the two from feeding each other. The list
 * itself comes from the library once bindViewModel has run. An upload goes from fileAction through
 * validateIconFile and startUpload to showUploadResult, and the upload button stays disabled along
 * the way.
 */
#include "library/IconView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "conversation/FilePicking.h"
#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatError.h"
#include "engine/ChatViewModel.h"
#include "foundation/AppError.h"
#include "foundation/LocalizedText.h"
#include "hosted-backend/BackendService.h"
#include "hosted-backend/IconFile.h"
#include "library/IconGrid.h"
#include "library/IconListModel.h"
#include "library/IconPixmaps.h"
#include "library/LibraryColors.h"
#include "library/LoadingToast.h"
#include "library/MorlaneIconDelegate.h"
#include "library/core/AssistantForm.h"
#include "platform/Console.h"
#include "platform/qt/PublishedBinding.h"
#include "ui-kit/LocalizedQString.h"
#include "ui-kit/NamedColors.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {

namespace {

constexpr double iconToastSeconds = 3;

}  // namespace

IconView::IconView(LibraryServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("iconView"));

    pixmaps_ = new IconPixmaps(services_.images, MorlaneIconDelegate::kImageSide, this);
    icons_ = new IconListModel(this);
    collectionView_ = new QListView;
    setUpIconGrid(*collectionView_, *icons_, *pixmaps_);
    // This has to follow setUpIconGrid, which sets the model and with it the selection model
    // connected here.
    connect(collectionView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] {
                // applySelection is moving the highlight to match the chosen icon, so there is
                // nothing to write back.
                if (applying_) return;
                const auto rows = collectionView_->selectionModel()->selectedIndexes();
                // Losing the highlight does not unset the chosen icon.
                if (rows.isEmpty()) return;
                const auto row = static_cast<std::size_t>(rows.first().row());
                if (row < icons_->icons().size()) setSelectIconItem(icons_->icons()[row]);
            });

    uploadLabel_ = new QLabel(text(LocalizedText::customUpload));
    uploadLabel_->setObjectName(QStringLiteral("uploadLabel"));
    uploadButton_ = new QPushButton(text(LocalizedText::customUpload));
    uploadButton_->setObjectName(QStringLiteral("uploadButton"));
    uploadButton_->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    connect(uploadButton_, &QPushButton::clicked, this, &IconView::fileAction);
    iconTipLabel_ = new QLabel(text(LocalizedText::iconUploadPrompt));
    iconTipLabel_->setObjectName(QStringLiteral("iconTipLabel"));
    iconTipLabel_->setWordWrap(true);
    QFont small = iconTipLabel_->font();
    small.setPixelSize(11);
    iconTipLabel_->setFont(small);
    iconTipLabel_->setForegroundRole(QPalette::PlaceholderText);
    uploadLabel_->hide();  // the button carries the caption

    auto* upload = new QHBoxLayout;
    upload->setSpacing(10);
    upload->addWidget(uploadButton_, 0, Qt::AlignTop);
    upload->addWidget(iconTipLabel_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(6);
    layout->addWidget(collectionView_, 1);
    layout->addLayout(upload);

    // Every change of the chosen icon shows in the grid.
    selectionLink_ = selectIconItem_.subscribe([this](const std::optional<MorlaneIcon>&) {
        // Queued, so applySelection runs after the change has settled and reads the value that
        // stands then; after two quick changes both calls show the last one.
        QMetaObject::invokeMethod(
            this,
            [this, alive = std::weak_ptr<bool>(alive_)] {
                if (alive.lock()) applySelection();
            },
            Qt::QueuedConnection);
    });
    // Subscribed after the widgets and models exist, since bindViewModel fills them.
    services_.store.subscribe(*this);
}

IconView::~IconView() {
    *alive_ = false;
    services_.store.unsubscribe(*this);
}

const std::vector<MorlaneIcon>& IconView::iconItems() const {
    return icons_->icons();
}

QSize IconView::sizeHint() const {
    return {440, 130};
}

// The picker sits on a light wash of the library's gray-brown, so the grid
// and the tip read in both schemes.
void IconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(containerWash());
    painter.drawRoundedRect(rect(), 8, 8);
}

void IconView::bindViewModel() {
    library_ = stateViewModel()->moduleChatState->publisher->library();
    bindPublished(library_->isLoadingChatIcons(), this,
                  [this](const bool& loading) { loadingToast_.set(loading, this); });
    // The reloads_ test lets the first list through even when it is empty and so equal to the
    // empty grid. After that, an equal list is skipped, which spares the grid a reset and keeps
    // its selection.
    bindPublished(library_->chatIcons(), this, [this](const std::vector<MorlaneIcon>& icons) {
        // The same list again (by ids) leaves the grid as it is.
        if (reloads_ > 0 && icons == icons_->icons()) return;
        ++reloads_;
        icons_->setIcons(icons);
        // The reset has cleared the highlight, so it is set again from the chosen icon.
        applySelection();
    });
    // Asked for after both bindings are in place, so they see the loading state and the list it
    // brings.
    library_->loadChatIcons();
}

// Makes the grid's highlight follow selectIconItem_. iconGridSelection gives the row to highlight,
// or nothing, in which case the highlight is cleared. Before bindViewModel there is no library and
// the list passed in is empty.
void IconView::applySelection() {
    const auto listed = library_ ? library_->chatIcons().value() : std::vector<MorlaneIcon>{};
    const auto at = iconGridSelection(listed, icons_->icons().size(), selectIconItem_.value());
    applying_ = true;
    auto* selection = collectionView_->selectionModel();
    if (at)
        selection->select(icons_->index(static_cast<int>(*at)),
                          QItemSelectionModel::ClearAndSelect);
    else
        selection->clearSelection();
    applying_ = false;
}

void IconView::fileAction() {
    if (!services_.openPanel) return;
    // Held from the click until the pick turns out empty or showUploadResult runs, so a second
    // pick cannot start meanwhile.
    uploadButton_->setEnabled(false);
    services_.openPanel->setShowWindowPanel(true);
    // Only the types an icon can be are offered.
    services_.openPanel->show(OpenPanelConfiguation::iconImage(),
                              [this, alive = std::weak_ptr<bool>(alive_)](const QList<QUrl>& urls) {
                                  if (alive.lock()) validateIconFile(urls);
                              });
    services_.openPanel->setShowWindowPanel(false);
}

// The picture is read and checked on a thread of its own (a file on a slow
// disk must not stall the panel); only a picture that passes is sent.
void IconView::validateIconFile(const QList<QUrl>& urls) {
    // No file was picked: the button is given back without a toast.
    if (urls.isEmpty()) {
        uploadButton_->setEnabled(true);
        return;
    }
    // Repeated here for a call that did not come through fileAction.
    uploadButton_->setEnabled(false);
    const QUrl& url = urls.first();
    const std::filesystem::path file =
        (url.isLocalFile() ? url.toLocalFile() : url.toString()).toStdString();
    // The worker gets this relayed answer rather than the view, and the handler checks that the
    // view still exists before using it. A null exception means the picture passed.
    auto answer =
        relay_.relay([this, alive = std::weak_ptr<bool>(alive_), file](std::exception_ptr refused) {
            if (!alive.lock()) return;
            if (refused) return showUploadResult(refused);
            startUpload(file);
        });
    fileChecks_.run([file, answer]() mutable {
        // The check passes by not throwing, and what readIconFile returns is dropped, because the
        // upload is given the path. Whatever is thrown is caught here and handed on as the
        // refusal, so it does not escape the worker.
        try {
            readIconFile(file);
            answer(std::exception_ptr{});
        } catch (...) {
            answer(std::current_exception());
        }
    });
}

void IconView::startUpload(const std::filesystem::path& file) {
    if (!library_ || !services_.backend) return showUploadResult(nullptr);
    library_->setIsUploadLoadingChatIcons(true);
    // The library is held weakly so that a running upload does not keep it alive. The view is
    // guarded separately in finished, so the library still receives the result when the view has
    // gone.
    const std::weak_ptr<ChatAssistantLibrary> weakLibrary = library_;
    const auto finished = [this, alive = std::weak_ptr<bool>(alive_)](std::exception_ptr error) {
        if (alive.lock()) showUploadResult(error);
    };
    // The result goes to the library first, which is given finished to report back to the view.
    const BackendService::IconCompletion completion = [weakLibrary,
                                                       finished](Result<MorlaneIcon> uploaded) {
        if (auto library = weakLibrary.lock())
            library->finishIconUpload(std::move(uploaded), finished);
    };
    runTask(
        services_.scheduler,
        [backend = services_.backend, file, completion](const Task&, TaskCompletion done) {
            backend->uploadIcon(file, completion, done);
        },
        [completion](std::exception_ptr error) {
            // A failed task is turned into a call of the same completion, so success and failure
            // both pass through finishIconUpload.
            BackendService::reportIconUploadFailure(error, completion);
        });
}

// Ends an upload or a refused check: null means success, anything else is the error to show.
void IconView::showUploadResult(std::exception_ptr error) {
    uploadButton_->setEnabled(true);
    if (!error) {
        services_.toast.show(ToastKind::success, this, LocalizedText::uploadSuccess, std::nullopt,
                             iconToastSeconds);
        return;
    }
    std::string message = LocalizedText::uploadFail;
    try {
        // Rethrowing is how the type behind an exception_ptr is found. An AppError supplies its
        // own message; for other types the empty handler keeps the general one set above.
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        message = e.message();
    } catch (...) {
    }
    // The console gets the error's own description even when the toast shows the general message.
    consoleLine("图片上传失败:" + localizedDescription(error));
    services_.toast.show(ToastKind::error, this, message, std::nullopt, iconToastSeconds);
}

}  // namespace morlane
