#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EngineFixture.h"

namespace morlane::test {

// One server-sent event of a streamed chat reply.
inline std::string chunkEvent(const std::optional<std::string>& content,
                              const std::optional<std::string>& finishReason = std::nullopt,
                              const std::string& id = "chatcmpl-1") {
    nlohmann::json delta = nlohmann::json::object();
    if (content) delta["content"] = *content;
    nlohmann::json choice = {{"index", 0}, {"delta", delta}};
    choice["finish_reason"] = finishReason ? nlohmann::json(*finishReason) : nlohmann::json();
    nlohmann::json chunk = {{"id", id},
                            {"object", "chat.completion.chunk"},
                            {"created", 1700000000},
                            {"model", "gpt-4"},
                            {"choices", nlohmann::json::array({choice})}};
    return "data: " + chunk.dump() + "\n\n";
}

inline std::string doneEvent() {
    return "data: [DONE]\n\n";
}

// A reply streamed as these texts, then a finishing chunk and the end marker.
inline std::vector<std::string> replyEvents(const std::vector<std::string>& texts) {
    std::vector<std::string> events;
    for (const auto& text : texts) events.push_back(chunkEvent(text));
    events.push_back(chunkEvent(std::nullopt, "stop"));
    events.push_back(doneEvent());
    return events;
}

// What the message list of a tab does around the engine: it stops the
// conversation when its reply leaves the loading messages or when an error
// arrives for it, and half a second later stores the last message when that
// one is loaded.
class ConversationDriver {
public:
    ConversationDriver(ChatViewModel& model, Scheduler& scheduler,
                       std::shared_ptr<ChatConversation> conversation)
        : model_(model), scheduler_(scheduler), conversation_(std::move(conversation)) {
        loading_ = model_.loadingMessages().subscribe([this](const auto& loading) {
            // Subscribers hear of a change before it is stored; the list
            // reacts once it has been.
            const bool listed = loading.contains(conversation_->id);
            if (wasListed_ && !listed) scheduler_.post([this] { stopGenerating(); });
            wasListed_ = listed;
        });
        errors_ = model_.conversationErrors().subscribe([this](const auto& errors) {
            auto found = errors.find(conversation_->id);
            const bool hasError = found != errors.end();
            if (!hasError || hadError_) {
                hadError_ = hasError;
                return;
            }
            hadError_ = true;
            shownErrors.push_back(found->second);
            // The list shows the error first and stops afterwards.
            scheduler_.post([this] { stopGenerating(); });
        });
    }

    void stopGenerating() {
        ++stops;
        model_.stopConversation(conversation_->id);
        saves_.push_back(scheduler_.after(0.5, [this] {
            if (conversation_->messages.empty()) return;
            auto last = conversation_->messages.back();
            if (last->isLoaded) model_.saveMessage(last);
        }));
    }

    std::vector<ChatError> shownErrors;
    int stops = 0;

private:
    ChatViewModel& model_;
    Scheduler& scheduler_;
    std::shared_ptr<ChatConversation> conversation_;
    bool wasListed_ = false;
    bool hadError_ = false;
    Cancellable loading_;
    Cancellable errors_;
    std::vector<Cancellable> saves_;
};

}  // namespace morlane::test
