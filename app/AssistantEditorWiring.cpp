/*
 * Opens the assistant editor over the panel, keeping at most one at a time, and deletes the one
 * still held when the wiring goes.
 */
#include "app/AssistantEditorWiring.h"

#include "library/ChatPromptViewController.h"
#include "library/LibraryServices.h"

namespace morlane {

AssistantEditorWiring::~AssistantEditorWiring() {
    // The editor holds pointers to this object's members, so it must not outlive them; with no
    // editor, deleting null does nothing.
    delete editor_.data();
}

ChatPromptViewController* AssistantEditorWiring::open(QWidget* panel) {
    // A second call while an editor is held only brings it forward; the panel passed then is
    // ignored.
    if (editor_) {
        editor_->raise();
        editor_->activateWindow();
        return editor_;
    }
    // Set again for each new editor, before it receives the pointer to openPanel_.
    openPanel_.setWindow(panel);
    editor_ = new ChatPromptViewController(LibraryServices{.store = parts_.store,
                                                           .scheduler = parts_.scheduler,
                                                           .toast = parts_.toast,
                                                           .bundle = parts_.bundle,
                                                           .images = parts_.images,
                                                           .openPanel = &openPanel_,
                                                           .alerts = &alerts_,
                                                           .backend = parts_.backend,
                                                           .chips = {}},
                                           panel);
    editor_->show();
    return editor_;
}

}  // namespace morlane
