/*
 * Checks the model name lists of ModelID: which names count as vision models, which are routed,
 * and which are classic chat models. Names are compared as exact text, and a slash marks a name
 * with a vendor prefix.
 */
#include <gtest/gtest.h>

#include <set>

#include "ai-records/ModelID.h"

namespace morlane {
namespace {

TEST(ModelID, VisionMembershipIsExactText) {
    for (const char* model : {"gpt-4-vision-preview", "openai/gpt-4-vision-preview"}) {
        EXPECT_TRUE(ModelID::contains(ModelID::visionModels, model)) << model;
    }
    // None of these may match by resemblance: the list has names without the vision part, one in
    // another case, one with a leading space, and the empty string.
    for (const char* model : {"gpt-4-1106-preview", "gpt-4o", "openai/gpt-4",
                              "GPT-4-vision-preview", " gpt-4-vision-preview", ""}) {
        EXPECT_FALSE(ModelID::contains(ModelID::visionModels, model)) << model;
    }
}

TEST(ModelID, RoutedModelsAreTheVendorPrefixedConstants) {
    // Comparing as sets ignores order and repeats, so a failure here means a constant was added or
    // dropped. The order is pinned only at its two ends, by the front and back checks below.
    const std::set<std::string_view> prefixed = {ModelID::openaiGpt3_5Turbo,
                                                 ModelID::openaiGpt3_5Turbo16k,
                                                 ModelID::openaiGpt4,
                                                 ModelID::openaiGpt4_32k,
                                                 ModelID::anthropicClaude2,
                                                 ModelID::anthropicClaudeInstantV1,
                                                 ModelID::metaLlamaLlama2_70bChat,
                                                 ModelID::openaiGpt4_1106Preview,
                                                 ModelID::openaiGpt3_5Turbo1106,
                                                 ModelID::openaiGpt4VisionPreview};
    EXPECT_EQ(
        std::set<std::string_view>(ModelID::routedModels.begin(), ModelID::routedModels.end()),
        prefixed);
    EXPECT_EQ(ModelID::routedModels.front(), "openai/gpt-3.5-turbo");
    EXPECT_EQ(ModelID::routedModels.back(), "meta-llama/llama-2-70b-chat");
    for (auto model : ModelID::classicChatModels)
        EXPECT_EQ(model.find('/'), std::string_view::npos);
}

}  // namespace
}  // namespace morlane
