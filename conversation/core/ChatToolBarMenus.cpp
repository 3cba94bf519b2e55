#include "conversation/core/ChatToolBarMenus.h"

#include "engine/ChatViewModel.h"

namespace morlane {
namespace {

ModelMenuItem group(std::string id, std::string name, std::vector<std::string> models) {
    ModelMenuItem item{std::move(id), std::move(name), {}};
    for (auto& model : models) {
        auto title = ChatViewModel::modelDisplayName(model);
        item.subItems.push_back({std::move(model), std::move(title)});
    }
    return item;
}

}  // namespace

std::vector<ModelMenuItem> makeModelMenuItems() {
    return {
        group("buildIn", "Build In",
              {"openai/gpt-3.5-turbo", "openai/gpt-3.5-turbo-1106", "openai/gpt-3.5-turbo-16k",
               "openai/gpt-4", "openai/gpt-4-1106-preview", "openai/gpt-4-vision-preview",
               "openai/gpt-4-32k", "anthropic/claude-instant-v1", "anthropic/claude-2"}),
        group("openai", "OpenAI",
              {"gpt-3.5-turbo", "gpt-3.5-turbo-1106", "gpt-3.5-turbo-16k", "gpt-4o", "gpt-4",
               "gpt-4-1106-preview", "gpt-4-vision-preview", "gpt-4-32k"}),
        group("azure", "Azure", {"gpt-3.5-turbo", "gpt-3.5-turbo-16k", "gpt-4", "gpt-4-32k"}),
    };
}

}  // namespace morlane
