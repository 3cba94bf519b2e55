#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai-records/AssistantTool.h"
#include "store/ChatAssistant.h"
#include "store/ChatMessageFile.h"
#include "store/MorlaneIcon.h"

namespace morlane {

// The model every assistant made in the editor gets.
inline constexpr std::string_view editorAssistantModel = "gpt-3.5-turbo-1106";

// The segment of the editor's API switch.
enum class AssistantSegment { chat = 0, assistantApi = 1 };

// What the assistant editor's form holds when the user saves.
struct AssistantFormInput {
    std::optional<MorlaneIcon> icon;
    // Both exactly as typed: nothing is trimmed.
    std::string name;
    std::string instructions;
    // None when neither segment is selected.
    std::optional<AssistantSegment> segment;
    // The tools panel's switches and its file chips.
    std::vector<AssistantTool> tools;
    std::vector<std::shared_ptr<ChatMessageFile>> chips;
};

// Checks the form and builds the assistant to save, or throws
// ChatPromoptError (icon, then name, then instructions, then, when editing,
// the API kind). A new assistant gets a new id (none for an API assistant:
// the service gives it), `now` as its creation time and the editor's model;
// an edited one keeps its id, creation time, model and description. Only an
// API assistant has tools and files; a file made from a chip of an edited
// assistant belongs to that assistant.
ChatAssistant makeEditedAssistant(const AssistantFormInput& form,
                                  const std::optional<ChatAssistant>& edited, std::int64_t now);

// The icon the form shows for an assistant being edited: the listed icon
// of its id, else the icon it was read with, else a bare icon of its id, so
// saving keeps the assistant's own icon and never one chosen before.
MorlaneIcon iconForEditing(const ChatAssistant& assistant, const std::vector<MorlaneIcon>& listed);

// Where the icon grid shows `selected`: its place in `listed` when that is
// among the first `shown` items; none when it is not listed, not shown yet
// or nothing is selected.
std::optional<std::size_t> iconGridSelection(const std::vector<MorlaneIcon>& listed,
                                             std::size_t shown,
                                             const std::optional<MorlaneIcon>& selected);

}  // namespace morlane
