#pragma once

#include <memory>
#include <string>

#include "ai-client/OpenAIProtocol.h"
#include "ai-client/RequestTask.h"
#include "engine/ReplyChunkJoin.h"
#include "engine/ReplyTokenCount.h"
#include "platform/Cancellable.h"
#include "store/ChatConversation.h"

namespace morlane {

// The reply in flight of one conversation: the request streaming it, and
// what its chunks need to find their message. Lives on the main thread,
// owned by the view model's `chatTasks`; the transport's callbacks hold it
// only weakly and reach it through the main thread.
class ReplyTask {
public:
    ReplyTask(std::shared_ptr<ChatConversation> conversation, const TokenCounter& tokens)
        : conversation(std::move(conversation)), replyTokens(tokens) {}

    // Stops the transfer (the server sees the connection close); nothing the
    // request still reports is applied.
    void cancel() {
        cancelled_ = true;
        nextFrame.cancel();
        request.cancel();
    }
    bool isCancelled() const { return cancelled_; }

    // Ended: by the end of the stream, by a failure, or by a cancel. Once
    // ended the task changes no state.
    bool isEnded() const { return ended_ || cancelled_; }
    void end() {
        ended_ = true;
        nextFrame.cancel();
    }

    std::shared_ptr<ChatConversation> conversation;
    // The client the request went out with: a rebuild of the back end does
    // not affect a reply already under way.
    std::shared_ptr<OpenAIProtocol> client;
    RequestTask request;
    std::string placeholderId;
    // Seconds since 1970 when the request was made.
    double requestStart = 0;
    std::int64_t fontSize = 13;
    ReplyTokenCount replyTokens;
    // The chunks the transport has received and the main thread not yet
    // applied; shared with the transport's callbacks.
    std::shared_ptr<ReplyChunkJoin> chunks = std::make_shared<ReplyChunkJoin>();
    // The next take of the chunks, a frame after the last one that found
    // some.
    Cancellable nextFrame;

private:
    bool cancelled_ = false;
    bool ended_ = false;
};

}  // namespace morlane
