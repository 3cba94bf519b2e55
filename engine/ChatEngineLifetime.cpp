#include "engine/ChatEngineLifetime.h"

#include "ai-client/CurlURLSession.h"
#include "engine/ChatViewModel.h"

namespace morlane {

ChatEngineLifetime::ChatEngineLifetime(std::shared_ptr<CurlURLSession> transport,
                                       std::shared_ptr<ChatViewModel> model)
    : transport_(std::move(transport)), model_(std::move(model)) {}

ChatEngineLifetime::~ChatEngineLifetime() {
    shutDown();
}

void ChatEngineLifetime::shutDown() {
    if (model_) model_->shutDown();
    if (transport_) transport_->stop();
    // Whatever the transport still reported went nowhere; the view model's
    // last holder here is the main thread.
    model_.reset();
    transport_.reset();
}

}  // namespace morlane
