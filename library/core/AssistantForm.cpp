/*
 * Turns the editor's form into a ChatAssistant to save, and works out which icon the form and the
 * grid show for one. makeEditedAssistant throws on the first failed check, before the assistant is
 * built, so a refused form leaves no partial result. The functions keep no state and leave their
 * arguments unchanged.
 */
#include "library/core/AssistantForm.h"

#include <algorithm>

#include "library/core/ChatPromoptError.h"

namespace morlane {

namespace {

using Kind = ChatPromoptError::Kind;

ChatAssistant::FileList filesFromChips(const std::vector<std::shared_ptr<ChatMessageFile>>& chips,
                                       const std::optional<std::string>& owner) {
    ChatAssistant::FileList files;
    for (const auto& chip : chips) {
        if (!chip) continue;
        // The chips stay as the panel shows them: a failed save must not
        // make a chip of this sheet look stored.
        ChatMessageFile file = *chip;
        // Set on the copy before it is converted. For a new assistant there is no owner to give,
        // and the copy keeps the chip's own messageId.
        if (owner) file.messageId = *owner;
        files.push_back(
            std::make_shared<ChatAssistantFile>(ChatAssistantFile::fromMessageFile(file)));
    }
    return files;
}

bool wantsAssistantApi(const std::optional<AssistantSegment>& segment) {
    // An unset segment compares unequal to a set value, so no selection counts as chat.
    return segment == AssistantSegment::assistantApi;
}

}  // namespace

ChatAssistant makeEditedAssistant(const AssistantFormInput& form,
                                  const std::optional<ChatAssistant>& edited, std::int64_t now) {
    if (!form.icon) throw ChatPromoptError(Kind::chooseIcon);
    if (form.name.empty()) throw ChatPromoptError(Kind::nameEmpty);
    if (form.instructions.empty()) throw ChatPromoptError(Kind::promptEmpty);
    const bool api = wantsAssistantApi(form.segment);
    // The API kind is fixed once an assistant exists: an API assistant saved with the chat
    // segment, or with none, is refused, and so is a chat assistant saved with the API segment.
    if (edited && api != (edited->api == ChatAPI::assistant)) throw ChatPromoptError(Kind::apiDiff);

    ChatAssistant assistant;
    if (edited) {
        assistant.id = edited->id;
        assistant.createdAt = edited->createdAt;
        assistant.model = edited->model;
        assistant.description = edited->description;
    } else {
        assistant.id = api ? std::string() : makeUuidString();
        assistant.createdAt = now;
        assistant.model = std::string(editorAssistantModel);
    }
    assistant.name = form.name;
    assistant.instructions = form.instructions;
    assistant.api = api ? ChatAPI::assistant : ChatAPI::chat;
    assistant.tabIconId = form.icon->id;
    assistant.tabIcon = form.icon;
    assistant.isInCloud = false;
    if (api) {
        assistant.tools = form.tools;
        assistant.files =
            filesFromChips(form.chips, edited ? std::optional(edited->id) : std::nullopt);
    }
    return assistant;
}

MorlaneIcon iconForEditing(const ChatAssistant& assistant, const std::vector<MorlaneIcon>& listed) {
    const auto found = std::ranges::find_if(
        listed, [&](const MorlaneIcon& icon) { return icon.id == assistant.tabIconId; });
    if (found != listed.end()) return *found;
    // The icon carried by the assistant counts only when its id agrees with tabIconId, which is
    // the id that decides.
    if (assistant.tabIcon && assistant.tabIcon->id == assistant.tabIconId)
        return *assistant.tabIcon;
    MorlaneIcon own;
    own.id = assistant.tabIconId;
    return own;
}

std::optional<std::size_t> iconGridSelection(const std::vector<MorlaneIcon>& listed,
                                             std::size_t shown,
                                             const std::optional<MorlaneIcon>& selected) {
    if (!selected) return std::nullopt;
    const auto found = std::ranges::find_if(
        listed, [&](const MorlaneIcon& icon) { return icon.id == selected->id; });
    if (found == listed.end()) return std::nullopt;
    const auto index = static_cast<std::size_t>(found - listed.begin());
    // With 40 icons listed and 20 shown, index 19 is returned, while index 20 gives none until
    // more are shown.
    if (index >= shown) return std::nullopt;
    return index;
}

}  // namespace morlane
