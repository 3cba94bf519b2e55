#include "engine/BackEndModels.h"

#include <array>

#include "ai-client/AISource.h"

namespace morlane {

namespace {

constexpr std::array<std::string_view, 9> buildInModels = {
    "openai/gpt-3.5-turbo", "openai/gpt-3.5-turbo-1106",   "openai/gpt-3.5-turbo-16k",
    "openai/gpt-4",         "openai/gpt-4-1106-preview",   "openai/gpt-4-vision-preview",
    "openai/gpt-4-32k",     "anthropic/claude-instant-v1", "anthropic/claude-2"};
constexpr std::array<std::string_view, 8> openAIModels = {
    "gpt-3.5-turbo", "gpt-3.5-turbo-1106", "gpt-3.5-turbo-16k",    "gpt-4o",
    "gpt-4",         "gpt-4-1106-preview", "gpt-4-vision-preview", "gpt-4-32k"};
constexpr std::array<std::string_view, 4> azureModels = {"gpt-3.5-turbo", "gpt-3.5-turbo-16k",
                                                         "gpt-4", "gpt-4-32k"};

}  // namespace

std::span<const std::string_view> backEndModels(std::string_view backEnd) {
    if (backEnd == AISource::buildInIdentifier) return buildInModels;
    if (backEnd == AISource::openaiIdentifier) return openAIModels;
    if (backEnd == AISource::azureIdentifier) return azureModels;
    return {};
}

}  // namespace morlane
