/*
 * Turns what the reader typed and attached into a user message, or into a refusal carrying its
 * reason. Composing checks the draft first, then takes one id, stamps it on copies of the chips
 * and estimates the token cost before building the message. The attachment type follows from the
 * API the page talks to, and it decides both whether the model must have vision and what each
 * attachment adds to the estimate.
 */
#include "conversation/core/MessageComposer.h"

#include <algorithm>
#include <chrono>

#include "ai-records/ModelID.h"
#include "engine/TokenCounter.h"
#include "foundation/LocalizedText.h"
#include "platform/FileUrl.h"
#include "platform/Uuid.h"

namespace morlane {

MessageComposer::MessageComposer(const TokenCounter& tokens, std::function<std::string()> makeId)
    : tokens_(tokens), makeId_(makeId ? std::move(makeId) : [] { return makeUuidString(); }) {}

MessageComposer::Outcome MessageComposer::compose(const MessageDraft& draft) const {
    if (draft.text.empty()) return MessageRefusal{MessageRefusal::Reason::empty, {}};
    // Pictures go in the request, so only a model that sees can take them.
    const ChatFileType type = attachmentType(draft.api);
    // An empty chip list passes with any model, and chips sent to an assistant count as files, so
    // neither case needs vision.
    if (type == ChatFileType::image && !draft.chips.empty() && !hasVision(draft.model))
        return MessageRefusal{MessageRefusal::Reason::noVision,
                              LocalizedText::gptvisionModelDesc.value()};

    // Taken after the refusals, so a refused draft uses up no id.
    const std::string id = makeId_();
    ChatMessage::FileList files;
    files.reserve(draft.chips.size());
    for (const auto& chip : draft.chips) {
        auto copy = std::make_shared<ChatMessageFile>(*chip);
        copy->messageId = id;
        copy->mode = ChatFileMode::none;
        copy->type = type;
        files.push_back(std::move(copy));
    }
    // Must come before the files are moved into the message, since the estimate counts them.
    const std::int64_t token = estimateTokens(draft.text, files);
    return std::make_shared<ChatMessage>(id, id, draft.conversationId, Chat::Role::user, draft.text,
                                         std::chrono::system_clock::now(), token, draft.fontSize,
                                         std::move(files), false);
}

ChatFileType MessageComposer::attachmentType(ChatAPI api) {
    return api == ChatAPI::assistant ? ChatFileType::file : ChatFileType::image;
}

std::shared_ptr<ChatMessageFile> MessageComposer::imageChip(const std::string& address) const {
    return std::make_shared<ChatMessageFile>(
        ChatMessageFile::make(makeId_(), "", ChatFileType::image, address,
                              lastPathComponent(address), ChatFileMode::remove));
}

// With no model chosen this is false, so a chat draft with pictures is refused.
bool MessageComposer::hasVision(const std::optional<std::string>& model) {
    return model &&
           std::ranges::any_of(ModelID::visionModels, [&](auto name) { return *model == name; });
}

std::int64_t MessageComposer::estimateTokens(const std::string& text,
                                             const ChatMessage::FileList& files) const {
    // Without an encoding there is no estimate at all, not a partial one.
    if (!tokens_.isReady()) return 0;
    const auto images = std::ranges::count_if(
        files, [](const auto& file) { return file->type == ChatFileType::image; });
    // A text of 10 tokens with two images gives 10 + 7 + 170 = 187; attachments of other types add
    // nothing.
    return tokens_.count(text) + messageOverhead + imageTokens * images;
}

}  // namespace morlane
