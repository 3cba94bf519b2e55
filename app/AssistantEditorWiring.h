#pragma once

#include <QFileDialog>
#include <QPointer>
#include <memory>

#include "shell/OpenPanel.h"
#include "ui-kit/AlertDialog.h"

class QWidget;

namespace morlane {

class AppStore;
class BackendService;
class BundleTexts;
class ChatPromptViewController;
class ImageLoader;
class Scheduler;
class Toast;

// Opens the assistant editor over the panel with what the application
// made: the state store, toasts, images, the hosted backend for icon
// uploads, an open panel kept above the panel, and modal alerts. One editor
// at a time: asking again brings the open one forward.
class AssistantEditorWiring {
public:
    struct Parts {
        AppStore& store;
        Scheduler& scheduler;
        Toast& toast;
        const BundleTexts& bundle;
        ImageLoader* images = nullptr;
        std::shared_ptr<BackendService> backend;
    };

    explicit AssistantEditorWiring(Parts parts) : parts_(std::move(parts)) {}
    ~AssistantEditorWiring();

    ChatPromptViewController* open(QWidget* panel);

private:
    Parts parts_;
    OpenPanel openPanel_;
    DialogAlertPresenter alerts_;
    QPointer<ChatPromptViewController> editor_;
};

}  // namespace morlane
