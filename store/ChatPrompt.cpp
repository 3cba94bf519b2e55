#include "store/ChatPrompt.h"

#include "store/AppDatabase.h"

namespace morlane {

namespace {

// 2023-05-31 16:00:00 UTC: the default prompt is the same instant everywhere.
constexpr std::int64_t defaultPromptCreated = 1685548800;

}  // namespace

std::string bundledAssistantIconUrl(const BundleTexts& bundle) {
    auto url = bundle.resourceUrl("icon-chatgpt", "png");
    if (!url) fatalError("The application bundle has no icon-chatgpt.png");
    return *url;
}

ChatPrompt ChatPrompt::defaultPrompt(const BundleTexts& bundle) {
    return ChatPrompt{
        .id = "1",
        .name = bundle.localizedText("assistant", "Assistant"),
        .prompt = bundle.localizedText("assistant_prompt",
                                       "You are ChatGPT, a large language model trained by "
                                       "OpenAI, based on the GPT-3.5 architecture. "),
        .iconURL = bundledAssistantIconUrl(bundle),
        .isInCloud = false,
        .state = State::private_,
        .created = Date(std::chrono::seconds(defaultPromptCreated)),
        .tabIconId = std::string(defaultTabIconId),
        .tabIcon = std::nullopt,
    };
}

ChatPrompt::State ColumnCodec<ChatPrompt::State>::decode(DatabaseValue* value,
                                                         std::string_view column) {
    const auto raw = ColumnCodec<std::int64_t>::decode(value, column);
    if (raw == 1) return ChatPrompt::State::private_;
    if (raw == 2) return ChatPrompt::State::publish;
    throwColumnError(column, "not a prompt state");
}

}  // namespace morlane

std::size_t std::hash<morlane::ChatPrompt>::operator()(const morlane::ChatPrompt& prompt) const {
    std::size_t seed = std::hash<std::string>{}(prompt.id);
    auto mix = [&](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(std::hash<std::string>{}(prompt.prompt));
    mix(std::hash<std::string>{}(prompt.name));
    return seed;
}
