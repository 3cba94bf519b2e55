#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morlane {

class DateFormatter;

// What the chat engine knows about a model identifier: the title in menus,
// the size of its context window and the line about its knowledge cutoff
// that opens the system message. Identifiers match by exact text (case
// counts, nothing is trimmed). Pure lookups, safe from any thread.
class ModelCatalogue {
public:
    struct Entry {
        std::string_view model;
        std::string_view displayName;
        // Decimal thousands (4000, not 4096): callers reserve room for the
        // reply by subtracting from it, and the margin is wanted.
        int contextTokenLimit;
        // "2023-04"; empty when the model's cutoff is not stated.
        std::string_view knowledgeCutoff;
    };

    // The window of an identifier the catalogue does not know.
    static constexpr int defaultContextTokenLimit = 4000;

    // The known models, one row each.
    static std::span<const Entry> entries();
    static std::optional<Entry> entry(std::string_view model);

    // The title for menus; empty for an unknown identifier.
    static std::string modelDisplayName(std::string_view model);
    // The context window in tokens; 4000 for an unknown identifier.
    static int contextTokenLimit(std::string_view model);
    // "Knowledge cutoff: 2023-04 \nCurrent date: " and today's date in the
    // shared date-only format; empty when the model has no stated cutoff.
    static std::string systemPrompt(std::string_view model);
    // The same for a given moment and formatter.
    static std::string systemPrompt(std::string_view model,
                                    std::chrono::system_clock::time_point now,
                                    const DateFormatter& dateOnly);
};

}  // namespace morlane
