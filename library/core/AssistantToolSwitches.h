#pragma once

#include <memory>
#include <vector>

#include "ai-records/AssistantTool.h"
#include "store/ChatAssistantFile.h"
#include "store/ChatMessageFile.h"

namespace morlane {

// The tools panel's two switches. Other tools (functions) have no switch:
// an assistant shown in the panel and saved again loses them.
struct AssistantToolSwitches {
    bool codeInterpreter = false;
    bool retrieval = false;

    static AssistantToolSwitches of(const std::vector<AssistantTool>& tools);
    // The code interpreter first, then retrieval; none when both are off.
    std::vector<AssistantTool> tools() const;

    bool operator==(const AssistantToolSwitches&) const = default;
};

// An assistant's files as the panel's chips: same id, type, URL, name,
// thumbnail and mode, the owning assistant as the chip's message.
std::vector<std::shared_ptr<ChatMessageFile>> assistantFileChips(
    const std::vector<std::shared_ptr<ChatAssistantFile>>& files);

}  // namespace morlane
