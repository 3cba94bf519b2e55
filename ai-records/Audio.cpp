#include "ai-records/Audio.h"

#include <vector>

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

}  // namespace

Bytes AudioTranscriptionQuery::multipartEntries(const std::string& boundary) const {
    return buildBody(*this, boundary);
}

Bytes AudioTranslationQuery::multipartEntries(const std::string& boundary) const {
    return buildBody(*this, boundary);
}

}  // namespace morlane
