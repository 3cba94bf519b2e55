#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ChatError.h"
#include "platform/Cancellable.h"
#include "store/ChatConversation.h"
#include "store/ChatMessage.h"

namespace morlane {

class ChatReplies;
class Scheduler;

// What a conversation page owes the replies of its conversation, apart from
// drawing them: when a reply leaves the engine's loading messages the page
// stops the conversation (which marks the reply loaded and drops the
// placeholder), and half a second later stores that reply; an error of this
// conversation is shown and stops it too.
//
// Each reply is followed and stored on its own: a reply that starts while
// the last one's save is still due takes over the following, and the save
// that falls due stores the reply that ended, once, whatever came after it.
// Errors of other conversations are none of this page's business.
//
// The engine's published state is read one turn of the main loop after it
// changes (as the views see it), so the engine's own step has returned.
// Main thread only.
class ReplyDuties {
public:
    using MessagePtr = std::shared_ptr<ChatMessage>;

    struct Hooks {
        // A reply of the conversation started streaming: keep it in view.
        std::function<void(const MessagePtr&)> follow;
        // The reply followed so far ended half a second ago: let it go.
        std::function<void(const MessagePtr&)> release;
        // Generation stopped (stop pressed, reply ended, error shown): the
        // page offers Regenerate and takes input again.
        std::function<void()> stopped;
        // An error of this conversation, shown before the stop.
        std::function<void(const ChatError&)> showError;
        // Registers a save that waits on its timer, so that quitting runs it
        // at once; the handle is dropped when the save has run.
        std::function<Cancellable(std::function<void()>)> pendingSave;
    };

    // Seconds between a reply's end and its save, so its last height is in.
    static constexpr double saveDelay = 0.5;

    ReplyDuties(ChatReplies& model, Scheduler& scheduler,
                std::shared_ptr<ChatConversation> conversation, Hooks hooks = {});
    ~ReplyDuties();
    ReplyDuties(const ReplyDuties&) = delete;
    ReplyDuties& operator=(const ReplyDuties&) = delete;

    // Stops the conversation's reply (the stop control, the end of a reply,
    // an error) and stores, half a second later, the reply that ended.
    void stopGenerating();
    // Runs the saves still waiting for their half second now (the page is
    // going away, the program is quitting).
    void saveDue();

    // The reply being followed, if any.
    const MessagePtr& followedReply() const { return followed_; }

private:
    void loadingChanged(const std::map<std::string, MessagePtr>& loading);
    void errorsChanged(const std::map<std::string, ChatError>& errors);
    void follow(const MessagePtr& reply);
    void scheduleSave(const MessagePtr& reply);
    void saveEnded(const MessagePtr& reply);
    // Runs `work` on the next turn of the main loop, unless this is gone.
    void later(std::function<void(ReplyDuties&)> work);

    ChatReplies& model_;
    Scheduler& scheduler_;
    std::shared_ptr<ChatConversation> conversation_;
    Hooks hooks_;
    // The reply the last delivered loading map held for the conversation.
    MessagePtr listed_;
    MessagePtr followed_;
    // The error last delivered for the conversation.
    std::optional<ChatError> lastError_;
    struct PendingSave {
        MessagePtr reply;
        Cancellable timer;
        Cancellable registration;
    };
    std::vector<PendingSave> pendingSaves_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Cancellable loading_;
    Cancellable errors_;
};

}  // namespace morlane
