/*
 * Answers questions about a model from one constant table searched by exact identifier. The title,
 * the token limit and the system prompt all go through the same lookup, and each turns a missing
 * row into its own fallback: an empty string, the default limit or no prompt. The table is never
 * written, so calls need no order and no lock.
 */
#include "engine/ModelCatalogue.h"

#include <array>

#include "ai-records/ModelID.h"
#include "foundation/DateFormatter.h"

namespace morlane {

namespace {

using Entry = ModelCatalogue::Entry;

// Several rows share a title, such as the two "GPT4" rows, so a title cannot serve as a key. An
// empty cutoff is what makes systemPrompt give nothing for that model.
constexpr std::array catalogue = {
    Entry{ModelID::gpt3_5Turbo, "GPT3.5", 4000, "2021-09"},
    Entry{ModelID::openaiGpt3_5Turbo, "GPT3.5", 4000, "2021-09"},
    Entry{ModelID::gpt3_5Turbo0613, "GPT3.5-0613", 4000, ""},
    Entry{ModelID::gpt3_5Turbo1106, "GPT3.5-1106", 16000, "2021-09"},
    Entry{ModelID::openaiGpt3_5Turbo1106, "GPT3.5-1106", 16000, "2021-09"},
    Entry{ModelID::gpt3_5Turbo16k, "GPT3.5-16k", 16000, "2021-09"},
    Entry{ModelID::openaiGpt3_5Turbo16k, "GPT3.5-16k", 16000, "2021-09"},
    Entry{ModelID::gpt3_5Turbo16k0613, "GPT3.5-16k-0613", 16000, ""},
    Entry{ModelID::gpt4, "GPT4", 8000, "2021-09"},
    Entry{ModelID::openaiGpt4, "GPT4", 8000, "2021-09"},
    Entry{ModelID::gpt4_0613, "GPT4-0613", 8000, ""},
    // Deliberately the same window as "gpt-4".
    Entry{ModelID::gpt4o, "GPT-4o", 8000, "2023-10"},
    Entry{ModelID::gpt4_32k, "GPT4-32k", 32000, "2021-09"},
    Entry{ModelID::openaiGpt4_32k, "GPT4-32k", 32000, "2021-09"},
    Entry{ModelID::gpt4_32k0613, "GPT4-32k-0613", 32000, ""},
    Entry{ModelID::gpt4_1106Preview, "GPT4-1106-Preview", 128000, "2023-04"},
    Entry{ModelID::openaiGpt4_1106Preview, "GPT4-1106-Preview", 128000, "2023-04"},
    Entry{ModelID::gpt4VisionPreview, "GPT4-Vision-Preview", 128000, "2023-04"},
    Entry{ModelID::openaiGpt4VisionPreview, "GPT4-Vision-Preview", 128000, "2023-04"},
    Entry{ModelID::anthropicClaude2, "Claude2", 200000, ""},
    Entry{ModelID::anthropicClaudeInstantV1, "Claude instant v1", 100000, ""},
    Entry{ModelID::metaLlamaLlama2_70bChat, "Llama-2-70b", 4000, ""},
};

}  // namespace

std::span<const Entry> ModelCatalogue::entries() {
    // The span views the table itself, which lasts as long as the program, so nothing is copied.
    return catalogue;
}

std::optional<Entry> ModelCatalogue::entry(std::string_view model) {
    // The first matching row wins: a second row with the same identifier would never be found.
    for (const auto& row : catalogue) {
        if (row.model == model) return row;
    }
    return std::nullopt;
}

std::string ModelCatalogue::modelDisplayName(std::string_view model) {
    const auto row = entry(model);
    return row ? std::string(row->displayName) : std::string();
}

int ModelCatalogue::contextTokenLimit(std::string_view model) {
    const auto row = entry(model);
    return row ? row->contextTokenLimit : defaultContextTokenLimit;
}

std::string ModelCatalogue::systemPrompt(std::string_view model) {
    return systemPrompt(model, std::chrono::system_clock::now(), DateFormatter::dateOnly());
}

std::string ModelCatalogue::systemPrompt(std::string_view model,
                                         std::chrono::system_clock::time_point now,
                                         const DateFormatter& dateOnly) {
    const auto row = entry(model);
    // An unknown model and one without a cutoff both end here, so no prompt with a blank cutoff is
    // built. For ModelID::gpt4o the text begins "Knowledge cutoff: 2023-10".
    if (!row || row->knowledgeCutoff.empty()) return {};
    return "Knowledge cutoff: " + std::string(row->knowledgeCutoff) +
           " \nCurrent date: " + dateOnly.string(now);
}

}  // namespace morlane
