#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "ai-records/AssistantTool.h"
#include "library/LibraryServices.h"
#include "shell/core/AppStore.h"
#include "store/ChatAssistantFile.h"
#include "store/ChatMessageFile.h"

class QPushButton;
class QUrl;
template <typename T>
class QList;

namespace morlane {

class ChatFileBar;
class ChatAssistantLibrary;
class ChatFileTransfers;

// The editor's part for assistants-API assistants: switches for the code
// interpreter and retrieval, and the assistant's files as chips. Files
// added here are uploaded to the AI service at once; a removed chip is
// reported through `onDeleteItem`.
class ChatPromptToolsView final : public QWidget, public ViewModelable {
    Q_OBJECT
public:
    using FileAction = std::function<void(const std::shared_ptr<ChatMessageFile>&)>;

    explicit ChatPromptToolsView(LibraryServices services, QWidget* parent = nullptr);
    ~ChatPromptToolsView() override;

    // The switched-on tools: the code interpreter, then retrieval.
    std::vector<AssistantTool> tools() const;
    // Shows an assistant's tools and files (none: a cleared form).
    void reload(const std::vector<AssistantTool>& tools,
                const std::vector<std::shared_ptr<ChatAssistantFile>>& files);
    // The chips shown, in order.
    const std::vector<std::shared_ptr<ChatMessageFile>>& chips() const;

    FileAction onDeleteItem;

    // Uploads the chosen files (the open panel's answer).
    void uploadChosen(const QList<QUrl>& urls);

    QPushButton* codeInter() const { return codeInter_; }
    QPushButton* retrieval() const { return retrieval_; }
    QPushButton* addButton() const { return addButton_; }
    ChatFileBar* fileBar() const { return fileBar_; }

protected:
    void bindViewModel() override;

private:
    void addAction();
    void showChips();

    LibraryServices services_;
    std::shared_ptr<ChatAssistantLibrary> library_;
    std::shared_ptr<ChatFileTransfers> files_;
    QPushButton* codeInter_ = nullptr;
    QPushButton* retrieval_ = nullptr;
    QPushButton* addButton_ = nullptr;
    ChatFileBar* fileBar_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace morlane
