#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EngineFixture.h"
#include "engine/ChatReplies.h"
#include "engine/ChatTabs.h"
#include "engine/ReplyDuties.h"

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

// A tab's message list as far as the engine sees it: the page's duties
// toward its replies, with what they showed and how often they stopped.
class ConversationDriver {
public:
    ConversationDriver(ChatReplies& model, Scheduler& scheduler,
                       std::shared_ptr<ChatConversation> conversation)
        : duties_(model, scheduler, std::move(conversation),
                  {.follow = [this](const auto& reply) { followed.push_back(reply); },
                   .release = [this](const auto& reply) { released.push_back(reply); },
                   .stopped = [this] { ++stops; },
                   .showError = [this](const ChatError& error) { shownErrors.push_back(error); },
                   .pendingSave =
                       [this](std::function<void()> save) {
                           const int id = nextSave_++;
                           waitingSaves.emplace(id, std::move(save));
                           return Cancellable([this, id] { waitingSaves.erase(id); });
                       }}) {}

    // The stop control.
    void stopGenerating() { duties_.stopGenerating(); }
    void saveDue() { duties_.saveDue(); }
    const ReplyDuties& duties() const { return duties_; }

    std::vector<ChatError> shownErrors;
    std::vector<std::shared_ptr<ChatMessage>> followed;
    std::vector<std::shared_ptr<ChatMessage>> released;
    int stops = 0;
    // Saves registered for quitting, by registration.
    std::map<int, std::function<void()>> waitingSaves;

private:
    int nextSave_ = 0;
    ReplyDuties duties_;
};

// The engine fixture with conversations opened and written to as the pages
// do it.
class ConversationFixture : public EngineFixture {
protected:
    // A conversation of the default assistant in a tab of its own, stored,
    // with a driver of its own (the last of `drivers`).
    std::shared_ptr<ChatConversation> openConversation() {
        auto assistant = ChatAssistant::defaultAssistant(bundle);
        auto conversation = std::make_shared<ChatConversation>(assistant);
        model->tabs()->addTabItem({.prompt = assistant, .conversation = conversation});
        model->replies()->upsertConversation(conversation);
        drivers.push_back(
            std::make_unique<ConversationDriver>(*model->replies(), scheduler, conversation));
        return conversation;
    }

    // Sends `text` as the user's message; the message.
    std::shared_ptr<ChatMessage> send(const std::shared_ptr<ChatConversation>& conversation,
                                      const std::string& text) {
        auto message = std::make_shared<ChatMessage>(
            makeUuidString(), std::nullopt, conversation->id, Chat::Role::user, text,
            std::chrono::system_clock::now(), 0, 13, ChatMessage::FileList{}, false);
        model->replies()->sendUserMessage(message, conversation);
        return message;
    }

    // Gone before the view model they watch.
    std::vector<std::unique_ptr<ConversationDriver>> drivers;
};

}  // namespace morlane::test
