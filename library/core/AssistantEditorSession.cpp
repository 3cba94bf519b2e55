/*
 * Runs the editor's save and delete flows over library calls that answer through callbacks. save()
 * builds the assistant from the form, then the presence of a selected assistant picks update or
 * create, and both paths end in finish(), which clears the busy flag and reports. The callbacks
 * hold a weak reference to the session's alive token, so a reply that arrives after the session is
 * gone is dropped.
 */
#include "library/core/AssistantEditorSession.h"

#include <utility>

#include "engine/ChatAssistantLibrary.h"
#include "library/core/AssistantForm.h"
#include "platform/Scheduler.h"

namespace morlane {

AssistantEditorSession::AssistantEditorSession(ChatAssistantLibrary& library, Scheduler& scheduler,
                                               Callbacks callbacks)
    : library_(library), scheduler_(scheduler), callbacks_(std::move(callbacks)) {}

AssistantEditorSession::~AssistantEditorSession() {
    *alive_ = false;
}

void AssistantEditorSession::setSelectAssistant(std::optional<ChatAssistant> assistant) {
    // Cleared before the selection changes, so no removal of the previous assistant is still
    // pending once the new one is set.
    removals_.clear();
    selected_.set(std::move(assistant));
}

bool AssistantEditorSession::save(const AssistantFormInput& form) {
    if (saving_.value()) return false;
    saving_.set(true);
    const auto edited = selected_.value();
    ChatAssistant assistant;
    try {
        assistant = makeEditedAssistant(form, edited, ChatAssistant::currentSeconds());
    } catch (...) {
        // A form error ends the flow like any other failure, and the return is still true because
        // the press was accepted and reported.
        finish(std::current_exception());
        return true;
    }
    if (edited)
        update(std::move(assistant));
    else
        create(std::move(assistant));
    return true;
}

void AssistantEditorSession::create(ChatAssistant assistant) {
    library_.createAssistant(std::move(assistant), [this, alive = std::weak_ptr<bool>(alive_)](
                                                       Result<ChatAssistant> made) {
        if (!alive.lock()) return;
        finish(made.isSuccess() ? nullptr : made.error());
    });
}

// The service takes the edit first (a chat assistant has nothing there; one
// that vanished meanwhile is an error either way), then the list and the
// file, then the removed chips' files are detached.
void AssistantEditorSession::update(ChatAssistant assistant) {
    library_.updateAssistant(assistant, [this, alive = std::weak_ptr<bool>(alive_),
                                         assistant](std::exception_ptr error) {
        if (!alive.lock()) return;
        // The store step runs only after the service accepted the edit, and its own error takes
        // the same way out, so the removals stay remembered for a retry.
        if (!error) error = library_.storeEditedAssistant(assistant);
        if (error) return finish(error);
        stored(assistant);
        finish(nullptr);
    });
}

void AssistantEditorSession::stored(const ChatAssistant& assistant) {
    // Taking the list out first leaves it empty, so a later save does not detach the same files
    // again. A failed detach is reported but does not undo the save.
    for (const auto& file : std::exchange(removals_, {})) {
        library_.deleteAssistantFile(file, assistant,
                                     [failed = callbacks_.failed,
                                      alive = std::weak_ptr<bool>(alive_)](std::exception_ptr e) {
                                         if (e && alive.lock() && failed) failed(e);
                                     });
    }
}

// A refusal frees the button at once; a success keeps it pressed until the
// sheet has been told, so no second save slips in before it closes.
void AssistantEditorSession::finish(std::exception_ptr error) {
    if (error) {
        saving_.set(false);
        if (callbacks_.failed) callbacks_.failed(error);
        return;
    }
    scheduler_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock()) return;
        saving_.set(false);
        if (callbacks_.done) callbacks_.done();
    });
}

void AssistantEditorSession::deleteAssistant(const ChatAssistant& assistant) {
    if (selected_.value() && selected_.value()->id == assistant.id)
        setSelectAssistant(std::nullopt);
    library_.deleteAssistant(
        assistant,
        [failed = callbacks_.failed, alive = std::weak_ptr<bool>(alive_)](std::exception_ptr e) {
            if (e && alive.lock() && failed) failed(e);
        });
}

void AssistantEditorSession::chipRemoved(const std::shared_ptr<ChatMessageFile>& chip) {
    // An empty messageId marks a chip whose file no stored assistant owns yet, so there is nothing
    // to detach later.
    if (!chip || !selected_.value() || chip->messageId.empty()) return;
    removals_.push_back(
        std::make_shared<ChatAssistantFile>(ChatAssistantFile::fromMessageFile(*chip)));
}

}  // namespace morlane
