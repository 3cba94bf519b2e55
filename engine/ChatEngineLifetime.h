#pragma once

#include <memory>

namespace morlane {

class ChatViewModel;
class CurlURLSession;

// Ends the chat engine when the program quits. Replies stream in on the
// transport's thread and hop to the main thread through the scheduler, so
// the two must be ended in this order, and only then may the scheduler go:
//
//   1. the view model stops every reply and assistant run, which cancels
//      their transfers, and closes its way back to the main thread;
//   2. the transport ends whatever still runs and its thread is joined, so
//      none of its callbacks runs any more;
//   3. the view model is let go of, on the main thread.
//
// The composition root builds the transport itself (not the process-wide
// shared one, whose thread is never joined), hands it to the client factory,
// and keeps this object after the scheduler, the store and the other
// services the view model uses, so it goes before them. It calls shutDown()
// on the main thread once the event loop has returned and the windows are
// gone; the destructor does it otherwise.
class ChatEngineLifetime {
public:
    ChatEngineLifetime(std::shared_ptr<CurlURLSession> transport,
                       std::shared_ptr<ChatViewModel> model);
    ~ChatEngineLifetime();
    ChatEngineLifetime(const ChatEngineLifetime&) = delete;
    ChatEngineLifetime& operator=(const ChatEngineLifetime&) = delete;

    // The view model, until shutDown().
    const std::shared_ptr<ChatViewModel>& model() const { return model_; }

    // The three steps above; later calls do nothing.
    void shutDown();

private:
    std::shared_ptr<CurlURLSession> transport_;
    std::shared_ptr<ChatViewModel> model_;
};

}  // namespace morlane
