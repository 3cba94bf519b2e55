/*
 * Ties the completion, image, embedding, chat, edit, model, moderation and audio calls to their
 * "/v1/..." paths and to one of the header's send helpers. JSON queries go out as a POST through
 * sendJSON or sendStreaming, model lookups as a GET through sendWithoutBody, audio through
 * sendMultipart. No call names its answer type: T is deduced from the completion or onResult
 * passed on, so that callback's type decides what the answer is decoded into. Each helper asks the
 * virtual buildURL for the address first, and the handle it returns goes straight to the caller.
 */
#include "ai-client/OpenAIProtocol.h"

#include "ai-client/OperationPaths.h"

namespace morlane {

// The session must not be null: performRequest calls it without a check.
OpenAIProtocol::OpenAIProtocol(std::shared_ptr<URLSessionProtocol> session)
    : session_(std::move(session)) {}

RequestTask OpenAIProtocol::completions(const CompletionsQuery& query,
                                        Completion<CompletionsResult> completion) {
    return sendJSON("/v1/completions", {}, query, "POST", std::move(completion));
}

RequestTask OpenAIProtocol::completionsStream(const CompletionsQuery& query,
                                              OnResult<CompletionsResult> onResult,
                                              StreamCompletion completion) {
    // An address that cannot be formed is reported to completion alone; onResult is then never
    // called.
    return sendStreaming("/v1/completions", query, std::move(onResult), std::move(completion));
}

RequestTask OpenAIProtocol::images(const ImagesQuery& query, Completion<ImagesResult> completion) {
    return sendJSON("/v1/images/generations", {}, query, "POST", std::move(completion));
}

RequestTask OpenAIProtocol::embeddings(const EmbeddingsQuery& query,
                                       Completion<EmbeddingsResult> completion) {
    return sendJSON("/v1/embeddings", {}, query, "POST", std::move(completion));
}

RequestTask OpenAIProtocol::chats(const ChatQuery& query, Completion<ChatResult> completion) {
    return sendJSON("/v1/chat/completions", {}, query, "POST", std::move(completion));
}

RequestTask OpenAIProtocol::chatsStream(const ChatQuery& query, OnResult<ChatStreamResult> onResult,
                                        StreamCompletion completion) {
    return sendStreaming("/v1/chat/completions", query, std::move(onResult), std::move(completion));
}

RequestTask OpenAIProtocol::edits(const EditsQuery& query, Completion<EditsResult> completion) {
    return sendJSON("/v1/edits", {}, query, "POST", std::move(completion));
}

RequestTask OpenAIProtocol::model(const ModelQuery& query, Completion<ModelResult> completion) {
    // The id becomes one encoded segment, so "a/b" asks for "/v1/models/a%2Fb". The temporary path
    // lives until the call returns, and by then buildURL has already read it.
    return sendWithoutBody(pathWithId("/v1/models", query.model), {}, "GET", std::move(completion));
}

RequestTask OpenAIProtocol::models(Completion<ModelsResult> completion) {
    return sendWithoutBody("/v1/models", {}, "GET", std::move(completion));
}

RequestTask OpenAIProtocol::moderations(const ModerationsQuery& query,
                                        Completion<ModerationsResult> completion) {
    return sendJSON("/v1/moderations", {}, query, "POST", std::move(completion));
}

RequestTask OpenAIProtocol::audioTranscriptions(const AudioTranscriptionQuery& query,
                                                Completion<AudioTranscriptionResult> completion) {
    return sendMultipart("/v1/audio/transcriptions", query, std::move(completion));
}

RequestTask OpenAIProtocol::audioTranslations(const AudioTranslationQuery& query,
                                              Completion<AudioTranslationResult> completion) {
    return sendMultipart("/v1/audio/translations", query, std::move(completion));
}

}  // namespace morlane
