#pragma once

#include <optional>
#include <string>

#include "ai-records/JsonCodec.h"
#include "ai-records/MultipartFormData.h"
#include "platform/Bytes.h"

namespace morlane {

// Turns an audio file into text in its own language. Sent only as a
// multipart upload; the JSON form exists for symmetry with the other records.
struct AudioTranscriptionQuery {
    Bytes file;
    std::string fileName;
    std::string model;
    std::optional<std::string> prompt;
    std::optional<double> temperature;
    std::optional<std::string> language;

    // The whole multipart body for this boundary.
    Bytes multipartEntries(const std::string& boundary) const;

    bool operator==(const AudioTranscriptionQuery&) const = default;
};

// Translates an audio file into text: a transcription without a language.
struct AudioTranslationQuery {
    Bytes file;
    std::string fileName;
    std::string model;
    std::optional<std::string> prompt;
    std::optional<double> temperature;

    Bytes multipartEntries(const std::string& boundary) const;

    bool operator==(const AudioTranslationQuery&) const = default;
};

struct AudioTranscriptionResult {
    std::string text;
    bool operator==(const AudioTranscriptionResult&) const = default;
};

struct AudioTranslationResult {
    std::string text;
    bool operator==(const AudioTranslationResult&) const = default;
};

static_assert(MultipartFormDataBodyEncodable<AudioTranscriptionQuery>);
static_assert(MultipartFormDataBodyEncodable<AudioTranslationQuery>);

// The queries' "file" is bytes, which JSON carries as base64 text; a key
// table would write it as an array of numbers, so these two code by hand.
template <>
struct Coding<AudioTranscriptionQuery> {
    static Json encode(const AudioTranscriptionQuery& query, CodingPath& path);
    static AudioTranscriptionQuery decode(const Json& json, CodingPath& path);
};

template <>
struct Coding<AudioTranslationQuery> {
    static Json encode(const AudioTranslationQuery& query, CodingPath& path);
    static AudioTranslationQuery decode(const Json& json, CodingPath& path);
};

template <>
struct Coding<AudioTranscriptionResult> {
    static constexpr auto fields = std::make_tuple(field("text", &AudioTranscriptionResult::text));
};

template <>
struct Coding<AudioTranslationResult> {
    static constexpr auto fields = std::make_tuple(field("text", &AudioTranslationResult::text));
};

}  // namespace morlane
