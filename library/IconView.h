#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>
#include "library/LibraryServices.h"
#include "library/LoadingToast.h"
#include "platform/BackgroundQueue.h"
#include "platform/MainThreadRelay.h"
#include "platform/Published.h"
#include "shell/core/AppStore.h"
#include "store/MorlaneIcon.h"

class QLabel;
class QListView;
class QPushButton;
class QUrl;
template <typename T>
class QList;

namespace morlane {

class ChatAssistantLibrary;
class IconListModel;
class IconPixmaps;

// The icon picker of the assistant editor: the shared tab icons as a grid,
// the chosen one as `selectIconItem`, and an upload button that checks a
// picture, sends it to the hosted backend and lets the engine list it.
class IconView final : public QWidget, public ViewModelable {
    Q_OBJECT
public:
    explicit IconView(LibraryServices services, QWidget* parent = nullptr);
    ~IconView() override;

    const Published<std::optional<MorlaneIcon>>& selectIconItem() const { return selectIconItem_; }
    void setSelectIconItem(std::optional<MorlaneIcon> icon) {
        selectIconItem_.set(std::move(icon));
    }
    const std::vector<MorlaneIcon>& iconItems() const;

    QListView* collectionView() const { return collectionView_; }
    QPushButton* uploadButton() const { return uploadButton_; }
    // How often the grid was filled from the engine's list.
    int reloadCount() const { return reloads_; }

    // The upload's steps, callable by tests with a chosen file.
    void validateIconFile(const QList<QUrl>& urls);
    void showUploadResult(std::exception_ptr error);

    QSize sizeHint() const override;

protected:
    void bindViewModel() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fileAction();
    void applySelection();
    void startUpload(const std::filesystem::path& file);

    LibraryServices services_;
    LoadingToast loadingToast_{services_.toast};
    std::shared_ptr<ChatAssistantLibrary> library_;
    Published<std::optional<MorlaneIcon>> selectIconItem_;
    Cancellable selectionLink_;
    IconPixmaps* pixmaps_ = nullptr;
    IconListModel* icons_ = nullptr;
    QListView* collectionView_ = nullptr;
    QLabel* uploadLabel_ = nullptr;
    QPushButton* uploadButton_ = nullptr;
    QLabel* iconTipLabel_ = nullptr;
    int reloads_ = 0;
    bool applying_ = false;
    MainThreadRelay relay_{services_.scheduler};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last: a check still running is waited for before the rest goes.
    BackgroundQueue fileChecks_{1};
};

}  // namespace morlane
