/*
 * Names model identifiers as compile-time text, groups some of them into arrays, and tests whether
 * a given text is in such an array. The arrays hold views of string literals, which live as long
 * as the program, so entries can be copied and kept freely. A constant belongs to a group only
 * where an array lists it, so adding a constant changes no answer of contains until it is listed
 * as well.
 */
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

// Model identifiers: the text that goes into a request's "model" field. The
// records accept any text; these are the ones the application names.
namespace morlane::ModelID {

// In these names an underscore may stand for a dot or a dash of the text, so the name cannot be
// turned back into the identifier by rule: gpt3_5Turbo is "gpt-3.5-turbo", but gpt4_0314 is
// "gpt-4-0314".
inline constexpr std::string_view gpt4_1106Preview = "gpt-4-1106-preview";
inline constexpr std::string_view gpt3_5Turbo1106 = "gpt-3.5-turbo-1106";
inline constexpr std::string_view gpt4VisionPreview = "gpt-4-vision-preview";
inline constexpr std::string_view gpt4 = "gpt-4";
inline constexpr std::string_view gpt4o = "gpt-4o";
inline constexpr std::string_view gpt4_0314 = "gpt-4-0314";
inline constexpr std::string_view gpt4_0613 = "gpt-4-0613";
inline constexpr std::string_view gpt4_32k = "gpt-4-32k";
inline constexpr std::string_view gpt4_32k0314 = "gpt-4-32k-0314";
inline constexpr std::string_view gpt4_32k0613 = "gpt-4-32k-0613";
inline constexpr std::string_view gpt3_5Turbo = "gpt-3.5-turbo";
inline constexpr std::string_view gpt3_5Turbo0301 = "gpt-3.5-turbo-0301";
inline constexpr std::string_view gpt3_5Turbo0613 = "gpt-3.5-turbo-0613";
inline constexpr std::string_view gpt3_5Turbo16k = "gpt-3.5-turbo-16k";
inline constexpr std::string_view gpt3_5Turbo16k0613 = "gpt-3.5-turbo-16k-0613";
inline constexpr std::string_view textDavinci003 = "text-davinci-003";
inline constexpr std::string_view textDavinci002 = "text-davinci-002";
inline constexpr std::string_view textCurie001 = "text-curie-001";
inline constexpr std::string_view textBabbage001 = "text-babbage-001";
inline constexpr std::string_view textAda001 = "text-ada-001";
inline constexpr std::string_view textDavinci001 = "text-davinci-001";
inline constexpr std::string_view codeDavinciEdit001 = "code-davinci-edit-001";
inline constexpr std::string_view whisper1 = "whisper-1";
inline constexpr std::string_view davinci = "davinci";
inline constexpr std::string_view curie = "curie";
inline constexpr std::string_view babbage = "babbage";
inline constexpr std::string_view ada = "ada";
inline constexpr std::string_view textEmbeddingAda002 = "text-embedding-ada-002";
inline constexpr std::string_view textSearchAdaDoc001 = "text-search-ada-doc-001";
inline constexpr std::string_view textSearchBabbageDoc001 = "text-search-babbage-doc-001";
inline constexpr std::string_view textSearchBabbageQuery001 = "text-search-babbage-query-001";
inline constexpr std::string_view textModerationStable = "text-moderation-stable";
inline constexpr std::string_view textModerationLatest = "text-moderation-latest";
inline constexpr std::string_view textModeration001 = "text-moderation-001";
// From here on the text carries a vendor and a slash. The prefixed and the bare form are different
// identifiers to any comparison: "openai/gpt-4" is found in routedModels, "gpt-4" is not.
inline constexpr std::string_view openaiGpt3_5Turbo = "openai/gpt-3.5-turbo";
inline constexpr std::string_view openaiGpt3_5Turbo16k = "openai/gpt-3.5-turbo-16k";
inline constexpr std::string_view openaiGpt4 = "openai/gpt-4";
inline constexpr std::string_view openaiGpt4_32k = "openai/gpt-4-32k";
inline constexpr std::string_view anthropicClaude2 = "anthropic/claude-2";
inline constexpr std::string_view anthropicClaudeInstantV1 = "anthropic/claude-instant-v1";
// The doubled word in the name comes from the text itself, where the vendor is "meta-llama" and
// the model starts with "llama".
inline constexpr std::string_view metaLlamaLlama2_70bChat = "meta-llama/llama-2-70b-chat";
inline constexpr std::string_view openaiGpt4_1106Preview = "openai/gpt-4-1106-preview";
inline constexpr std::string_view openaiGpt3_5Turbo1106 = "openai/gpt-3.5-turbo-1106";
inline constexpr std::string_view openaiGpt4VisionPreview = "openai/gpt-4-vision-preview";

// Models that accept image parts in a chat message.
inline constexpr std::array visionModels = {openaiGpt4VisionPreview, gpt4VisionPreview};

// Every vendor-prefixed identifier (the built-in server's routes). The menus
// offer their own choice, in their own order (engine/BackEndModels).
inline constexpr std::array routedModels = {
    openaiGpt3_5Turbo,        openaiGpt3_5Turbo1106,   openaiGpt3_5Turbo16k, openaiGpt4,
    openaiGpt4VisionPreview,  openaiGpt4_1106Preview,  openaiGpt4_32k,       anthropicClaude2,
    anthropicClaudeInstantV1, metaLlamaLlama2_70bChat,
};

// Holds bare, undated identifiers only, so neither "gpt-4-0613" nor "openai/gpt-4" counts as a
// member. The array's size is deduced from its entries and is part of its type.
inline constexpr std::array classicChatModels = {gpt3_5Turbo, gpt3_5Turbo16k, gpt4, gpt4_32k};

// Exact text equality: same case, no trimming.
template <class List>
constexpr bool contains(const List& list, std::string_view model) {
    // Scans from the front and compares characters, not pointers, so a model name read at run time
    // matches an equal literal. Whole texts are compared: with classicChatModels, "gpt-4" is found
    // at the third entry, while "gpt-4o" matches none and gives false. Empty text is in none of
    // the arrays above.
    return std::ranges::find(list, model) != list.end();
}

}  // namespace morlane::ModelID
