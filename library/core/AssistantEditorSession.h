#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "library/core/AssistantForm.h"
#include "platform/Published.h"
#include "store/ChatAssistant.h"

namespace morlane {

class ChatAssistantLibrary;
class Scheduler;

// What the assistant editor does beside its widgets: which assistant is
// being edited, the save and delete flows through the chat engine, and the
// file chips removed meanwhile. Main thread.
//
// One save at a time: from the press until the flow has ended the session
// is busy and a second press starts nothing, so a double click makes one
// assistant; the editor keeps the sheet open until then. A chip removed
// while editing is only remembered; its file is
// detached once the update has gone through, and never after Cancel.
class AssistantEditorSession {
public:
    struct Callbacks {
        // A save went through; called one turn after the flow ended.
        std::function<void()> done;
        // A save was refused or failed (the sheet stays open), a delete
        // failed, or a remembered removal could not be carried out.
        std::function<void(std::exception_ptr)> failed;
    };

    AssistantEditorSession(ChatAssistantLibrary& library, Scheduler& scheduler,
                           Callbacks callbacks);
    ~AssistantEditorSession();
    AssistantEditorSession(const AssistantEditorSession&) = delete;
    AssistantEditorSession& operator=(const AssistantEditorSession&) = delete;

    // The assistant being edited; none in create mode. Changing it forgets
    // the removals remembered for the one before.
    const Published<std::optional<ChatAssistant>>& selectAssistant() const { return selected_; }
    void setSelectAssistant(std::optional<ChatAssistant> assistant);

    // True from a save's start until its flow ends.
    const Published<bool>& isSaving() const { return saving_; }

    // Starts the save flow with what the form holds; false (and nothing
    // done) while a save runs.
    bool save(const AssistantFormInput& form);

    // Deletes an assistant (already confirmed). Deleting the one being
    // edited returns the form to create mode first.
    void deleteAssistant(const ChatAssistant& assistant);

    // A chip was taken off the tools panel. In edit mode, a chip of a
    // stored file is remembered for the next successful update.
    void chipRemoved(const std::shared_ptr<ChatMessageFile>& chip);
    const std::vector<std::shared_ptr<ChatAssistantFile>>& pendingRemovals() const {
        return removals_;
    }

private:
    void create(ChatAssistant assistant);
    void update(ChatAssistant assistant);
    void stored(const ChatAssistant& assistant);
    void finish(std::exception_ptr error);

    ChatAssistantLibrary& library_;
    Scheduler& scheduler_;
    Callbacks callbacks_;
    Published<std::optional<ChatAssistant>> selected_;
    Published<bool> saving_{false};
    std::vector<std::shared_ptr<ChatAssistantFile>> removals_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace morlane
