/*
 * Finds the models of a back end by comparing its identifier with three known ones, each tied to a
 * fixed list.
 */
#include "engine/BackEndModels.h"

#include <array>

#include "ai-client/AISource.h"
#include "ai-records/ModelID.h"

namespace morlane {

namespace {

using namespace ModelID;

constexpr std::array buildInModels = {
    openaiGpt3_5Turbo, openaiGpt3_5Turbo1106,    openaiGpt3_5Turbo16k,
    openaiGpt4,        openaiGpt4_1106Preview,   openaiGpt4VisionPreview,
    openaiGpt4_32k,    anthropicClaudeInstantV1, anthropicClaude2};
constexpr std::array openAIModels = {gpt3_5Turbo, gpt3_5Turbo1106,  gpt3_5Turbo16k,    gpt4o,
                                     gpt4,        gpt4_1106Preview, gpt4VisionPreview, gpt4_32k};
constexpr std::array azureModels = {gpt3_5Turbo, gpt3_5Turbo16k, gpt4, gpt4_32k};

}  // namespace

// The spans view arrays of static storage, so a caller may keep one. The comparison is exact, and
// the result may be empty, so check before taking its first model.
std::span<const std::string_view> backEndModels(std::string_view backEnd) {
    if (backEnd == AISource::buildInIdentifier) return buildInModels;
    if (backEnd == AISource::openaiIdentifier) return openAIModels;
    if (backEnd == AISource::azureIdentifier) return azureModels;
    return {};
}

}  // namespace morlane
