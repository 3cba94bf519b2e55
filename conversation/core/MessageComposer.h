#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "store/ChatAPI.h"
#include "store/ChatMessage.h"
#include "store/ChatMessageFile.h"

namespace morlane {

class TokenCounter;

// What the page holds when the reader sends: the typed text, the chips of
// the files to go with it, and what the page talks to.
struct MessageDraft {
    std::string text;
    std::vector<std::shared_ptr<ChatMessageFile>> chips;
    std::string conversationId;
    ChatAPI api = ChatAPI::chat;
    // The model chosen in the tool bar; none before one is chosen.
    std::optional<std::string> model;
    std::int64_t fontSize = 13;
};

// Why a draft is not sent. `message` is what the reader is told; a draft
// with nothing typed is dropped without a word.
struct MessageRefusal {
    enum class Reason { empty, noVision };

    Reason reason = Reason::empty;
    std::string message;
};

// Turns a draft into the user message the engine sends, or refuses it.
// Toolkit-free, so the rules of sending are tested without a display.
class MessageComposer {
public:
    // Tokens a request adds to the typed text, and an image's flat cost.
    static constexpr std::int64_t messageOverhead = 7;
    static constexpr std::int64_t imageTokens = 85;

    using Outcome = std::variant<std::shared_ptr<ChatMessage>, MessageRefusal>;

    // `makeId` names each new message; random UUIDs when not given.
    explicit MessageComposer(const TokenCounter& tokens,
                             std::function<std::string()> makeId = nullptr);

    // The chips are copied, never changed: a refused draft keeps them as
    // they were for another try.
    Outcome compose(const MessageDraft& draft) const;

    // What a page attaches: pictures (from the photo and screenshot
    // buttons) to a chat, which sends them in the request; any file to an
    // assistant's thread, which reads it from the service.
    static ChatFileType attachmentType(ChatAPI api);

    // The chip of a picture chosen from the photo button (a file URL).
    std::shared_ptr<ChatMessageFile> imageChip(const std::string& address) const;

private:
    static bool hasVision(const std::optional<std::string>& model);
    std::int64_t estimateTokens(const std::string& text, const ChatMessage::FileList& files) const;

    const TokenCounter& tokens_;
    std::function<std::string()> makeId_;
};

}  // namespace morlane
