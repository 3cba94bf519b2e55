#include "ai-client/OpenAIProtocol.h"

#include "ai-client/JSONRequest.h"
#include "ai-client/MultipartFormDataRequest.h"

namespace morlane {

namespace {

// Operations that need an address first: one that cannot be formed ends the
// operation before anything is sent.
template <class T, class Operation>
RequestTask withAddress(const OpenAIProtocol& client, std::string_view path,
                        const std::function<void(std::exception_ptr)>& fail, Operation operation) {
    std::string url;
    try {
        url = client.buildURL(path);
    } catch (...) {
        if (fail) fail(std::current_exception());
        return {};
    }
    return operation(std::move(url));
}

template <class T>
std::function<void(std::exception_ptr)> failureOf(const OpenAIProtocol::Completion<T>& completion) {
    return [completion](std::exception_ptr error) {
        if (completion) completion(Result<T>::failure(std::move(error)));
    };
}

}  // namespace

OpenAIProtocol::OpenAIProtocol(std::shared_ptr<URLSessionProtocol> session)
    : session_(std::move(session)) {}

template <class T, class Request>
RequestTask OpenAIProtocol::send(std::string_view path, Request makeRequest,
                                 Completion<T> completion) {
    return withAddress<T>(*this, path, failureOf(completion), [&](std::string url) {
        return performRequest<T>(makeRequest(std::move(url)), std::move(completion));
    });
}

RequestTask OpenAIProtocol::completions(const CompletionsQuery& query,
                                        Completion<CompletionsResult> completion) {
    return send<CompletionsResult>(
        "/v1/completions",
        [&](std::string url) {
            return JSONRequest<CompletionsResult>(query, std::move(url), "POST");
        },
        std::move(completion));
}

RequestTask OpenAIProtocol::completionsStream(const CompletionsQuery& query,
                                              OnResult<CompletionsResult> onResult,
                                              StreamCompletion completion) {
    return withAddress<CompletionsResult>(
        *this, "/v1/completions", completion, [&](std::string url) {
            return performStreamingRequest<CompletionsResult>(
                JSONRequest<CompletionsResult>(streamingCopy(query), std::move(url), "POST"),
                std::move(onResult), std::move(completion));
        });
}

RequestTask OpenAIProtocol::images(const ImagesQuery& query, Completion<ImagesResult> completion) {
    return send<ImagesResult>(
        "/v1/images/generations",
        [&](std::string url) { return JSONRequest<ImagesResult>(query, std::move(url), "POST"); },
        std::move(completion));
}

RequestTask OpenAIProtocol::embeddings(const EmbeddingsQuery& query,
                                       Completion<EmbeddingsResult> completion) {
    return send<EmbeddingsResult>(
        "/v1/embeddings",
        [&](std::string url) {
            return JSONRequest<EmbeddingsResult>(query, std::move(url), "POST");
        },
        std::move(completion));
}

RequestTask OpenAIProtocol::chats(const ChatQuery& query, Completion<ChatResult> completion) {
    return send<ChatResult>(
        "/v1/chat/completions",
        [&](std::string url) { return JSONRequest<ChatResult>(query, std::move(url), "POST"); },
        std::move(completion));
}

RequestTask OpenAIProtocol::chatsStream(const ChatQuery& query, OnResult<ChatStreamResult> onResult,
                                        StreamCompletion completion) {
    return withAddress<ChatStreamResult>(
        *this, "/v1/chat/completions", completion, [&](std::string url) {
            return performStreamingRequest<ChatStreamResult>(
                JSONRequest<ChatStreamResult>(streamingCopy(query), std::move(url), "POST"),
                std::move(onResult), std::move(completion));
        });
}

RequestTask OpenAIProtocol::edits(const EditsQuery& query, Completion<EditsResult> completion) {
    return send<EditsResult>(
        "/v1/edits",
        [&](std::string url) { return JSONRequest<EditsResult>(query, std::move(url), "POST"); },
        std::move(completion));
}

RequestTask OpenAIProtocol::model(const ModelQuery& query, Completion<ModelResult> completion) {
    return send<ModelResult>(
        "/v1/models/" + query.model,
        [](std::string url) { return JSONRequest<ModelResult>(std::move(url), "GET"); },
        std::move(completion));
}

RequestTask OpenAIProtocol::models(Completion<ModelsResult> completion) {
    return send<ModelsResult>(
        "/v1/models",
        [](std::string url) { return JSONRequest<ModelsResult>(std::move(url), "GET"); },
        std::move(completion));
}

RequestTask OpenAIProtocol::moderations(const ModerationsQuery& query,
                                        Completion<ModerationsResult> completion) {
    return send<ModerationsResult>(
        "/v1/moderations",
        [&](std::string url) {
            return JSONRequest<ModerationsResult>(query, std::move(url), "POST");
        },
        std::move(completion));
}

RequestTask OpenAIProtocol::audioTranscriptions(const AudioTranscriptionQuery& query,
                                                Completion<AudioTranscriptionResult> completion) {
    return send<AudioTranscriptionResult>(
        "/v1/audio/transcriptions",
        [&](std::string url) {
            return MultipartFormDataRequest<AudioTranscriptionResult>(query, std::move(url),
                                                                      "POST");
        },
        std::move(completion));
}

RequestTask OpenAIProtocol::audioTranslations(const AudioTranslationQuery& query,
                                              Completion<AudioTranslationResult> completion) {
    return send<AudioTranslationResult>(
        "/v1/audio/translations",
        [&](std::string url) {
            return MultipartFormDataRequest<AudioTranslationResult>(query, std::move(url), "POST");
        },
        std::move(completion));
}

}  // namespace morlane
