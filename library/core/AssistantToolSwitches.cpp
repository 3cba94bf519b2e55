/*
 * Converts between an assistant's stored tools and files and what the tools panel edits. of()
 * reduces a tool list to two flags, so duplicates collapse, and tools() rebuilds at most one entry
 * per flag.
 */
#include "library/core/AssistantToolSwitches.h"

#include <algorithm>

namespace morlane {

AssistantToolSwitches AssistantToolSwitches::of(const std::vector<AssistantTool>& tools) {
    return {.codeInterpreter = std::ranges::any_of(tools, &AssistantTool::isCodeInterpreter),
            .retrieval = std::ranges::any_of(tools, &AssistantTool::isRetrieval)};
}

std::vector<AssistantTool> AssistantToolSwitches::tools() const {
    std::vector<AssistantTool> tools;
    if (codeInterpreter) tools.push_back(AssistantTool::codeInterpreter());
    if (retrieval) tools.push_back(AssistantTool::retrieval());
    return tools;
}

std::vector<std::shared_ptr<ChatMessageFile>> assistantFileChips(
    const std::vector<std::shared_ptr<ChatAssistantFile>>& files) {
    std::vector<std::shared_ptr<ChatMessageFile>> chips;
    for (const auto& file : files) {
        // Null entries are dropped, so the result can be shorter than the input and positions need
        // not match.
        if (!file) continue;
        auto chip = std::make_shared<ChatMessageFile>();
        chip->id = file->id;
        chip->type = file->type;
        chip->url = file->url;
        // A non-empty owner here is what lets AssistantEditorSession::chipRemoved remember the
        // chip.
        chip->messageId = file->assistantId;
        chip->name = file->name;
        chip->thumbnailImage = file->thumbnailImage;
        chip->mode = file->mode;
        chips.push_back(std::move(chip));
    }
    return chips;
}

}  // namespace morlane
