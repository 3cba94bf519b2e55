#include "ai-records/Audio.h"

#include <vector>

#include "platform/Base64.h"

namespace morlane {

namespace {

// The service reads every upload as MP3 whatever the file is, so the type is
// fixed rather than guessed from the file name.
constexpr std::string_view audioContentType = "audio/mpeg";

template <class Query>
constexpr bool hasLanguage = requires(const Query& query) {
    query.language;
};

template <class Query>
Bytes buildBody(const Query& query, const std::string& boundary) {
    std::vector<MultipartFormDataEntry> entries = {
        MultipartFormDataEntry::file("file", query.fileName, query.file,
                                     std::string(audioContentType)),
        MultipartFormDataEntry::string("model", query.model),
        MultipartFormDataEntry::string("prompt", query.prompt),
        MultipartFormDataEntry::string("temperature", query.temperature),
    };
    if constexpr (hasLanguage<Query>) {
        entries.push_back(MultipartFormDataEntry::string("language", query.language));
    }
    return MultipartFormDataBodyBuilder(boundary, std::move(entries)).build();
}

template <class Query>
Json encodeQuery(const Query& query, CodingPath& path) {
    ObjectWriter out(path);
    out.write("file", base64Encode(query.file));
    out.write("fileName", query.fileName);
    out.write("model", query.model);
    out.writeIfPresent("prompt", query.prompt);
    out.writeIfPresent("temperature", query.temperature);
    if constexpr (hasLanguage<Query>) out.writeIfPresent("language", query.language);
    return out.finish();
}

Bytes decodeBase64Member(const ObjectReader& in, std::string_view key) {
    const std::string text = in.required<std::string>(key);
    std::optional<Bytes> bytes = base64Decode(text);
    if (!bytes) {
        PathScope scope(in.path(), key);
        throwDataCorrupted(in.path(), "Encountered Data is not valid Base64.");
    }
    return std::move(*bytes);
}

template <class Query>
Query decodeQuery(const Json& json, CodingPath& path) {
    ObjectReader in(json, path);
    Query query;
    query.file = decodeBase64Member(in, "file");
    query.fileName = in.required<std::string>("fileName");
    query.model = in.required<std::string>("model");
    query.prompt = in.optional<std::string>("prompt");
    query.temperature = in.optional<double>("temperature");
    if constexpr (hasLanguage<Query>) query.language = in.optional<std::string>("language");
    return query;
}

}  // namespace

Bytes AudioTranscriptionQuery::multipartEntries(const std::string& boundary) const {
    return buildBody(*this, boundary);
}

Bytes AudioTranslationQuery::multipartEntries(const std::string& boundary) const {
    return buildBody(*this, boundary);
}

Json Coding<AudioTranscriptionQuery>::encode(const AudioTranscriptionQuery& query,
                                             CodingPath& path) {
    return encodeQuery(query, path);
}

AudioTranscriptionQuery Coding<AudioTranscriptionQuery>::decode(const Json& json,
                                                                CodingPath& path) {
    return decodeQuery<AudioTranscriptionQuery>(json, path);
}

Json Coding<AudioTranslationQuery>::encode(const AudioTranslationQuery& query, CodingPath& path) {
    return encodeQuery(query, path);
}

AudioTranslationQuery Coding<AudioTranslationQuery>::decode(const Json& json, CodingPath& path) {
    return decodeQuery<AudioTranslationQuery>(json, path);
}

}  // namespace morlane
