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

template <>
struct Coding<AudioTranscriptionQuery> {
    using Q = AudioTranscriptionQuery;
    static constexpr auto fields =
        std::make_tuple(field("file", &Q::file), field("fileName", &Q::fileName),
                        field("model", &Q::model), field("prompt", &Q::prompt),
                        field("temperature", &Q::temperature), field("language", &Q::language));
};

template <>
struct Coding<AudioTranslationQuery> {
    using Q = AudioTranslationQuery;
    static constexpr auto fields = std::make_tuple(
        field("file", &Q::file), field("fileName", &Q::fileName), field("model", &Q::model),
        field("prompt", &Q::prompt), field("temperature", &Q::temperature));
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
