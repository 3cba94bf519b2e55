/*
 * Builds the model menu afresh on each call from a fixed list of back ends, asking the engine for
 * their models and display names.
 */
#include "conversation/core/ChatToolBarMenus.h"

#include "engine/BackEndModels.h"
#include "engine/ChatBackEnd.h"

namespace morlane {
namespace {

ModelMenuItem group(std::string id, std::string name) {
    ModelMenuItem item{std::move(id), std::move(name), {}};
    // Uses item.id because id has been moved from by now.
    for (const auto model : backEndModels(item.id)) {
        std::string modelId(model);
        auto title = ChatBackEnd::modelDisplayName(modelId);
        item.subItems.push_back({std::move(modelId), std::move(title)});
    }
    return item;
}

}  // namespace

std::vector<ModelMenuItem> makeModelMenuItems() {
    return {
        group("buildIn", "Build In"),
        group("openai", "OpenAI"),
        group("azure", "Azure"),
    };
}

}  // namespace morlane
