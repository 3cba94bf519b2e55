/*
 * Sends the client operations to one Azure OpenAI deployment. Each operation passes a short path
 * to an inherited send method, and buildURL sets that path under the deployment's address and adds
 * the API version. The settings are shared between threads and are read and replaced under one
 * mutex, so an address is formed from a single consistent copy.
 */
#include "ai-client/AzureOpenAI.h"

#include <algorithm>
#include <cctype>

#include "ai-client/HTTPSAddress.h"
#include "ai-client/OperationPaths.h"

namespace morlane {

bool isDNSLabel(std::string_view name) {
    // A label has 1 to 63 characters and no hyphen at either end: "my-res" passes, while "", "-a"
    // and a text of 64 letters fail.
    if (name.empty() || name.size() > 63 || name.front() == '-' || name.back() == '-') return false;
    // A dot or slash is refused here, so "a.b" cannot add a label to the host. The parameter is
    // unsigned char because isalnum is undefined for negative values, which bytes above 127 may
    // have as plain char.
    return std::ranges::all_of(name, [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

AzureOpenAI::AzureOpenAI(Configuration configuration, std::shared_ptr<URLSessionProtocol> session)
    : OpenAIProtocol(std::move(session)), configuration_(std::move(configuration)) {}

// Returns a copy, since a reference would be read after the lock is released.
AzureOpenAI::Configuration AzureOpenAI::configuration() const {
    std::lock_guard lock(mutex_);
    return configuration_;
}

void AzureOpenAI::setConfiguration(Configuration configuration) {
    std::lock_guard lock(mutex_);
    configuration_ = std::move(configuration);
}

// Changes the one field under the lock. Doing it with configuration() and setConfiguration() could
// overwrite a change made by another thread in between.
void AzureOpenAI::setDeployName(std::string deployName) {
    std::lock_guard lock(mutex_);
    configuration_.deployName = std::move(deployName);
}

std::string AzureOpenAI::buildURL(std::string_view path, const std::vector<URLQueryItem>&) const {
    const Configuration settings = configuration();
    // Built before the name is checked because the error thrown at the end reports this host as
    // well.
    const std::string host = settings.resourceName + "." + std::string(azureOpenAIServiceDomain);
    if (isDNSLabel(settings.resourceName)) {
        const std::string fullPath = "/openai/deployments/" +
                                     percentEncodedPathSegment(settings.deployName) +
                                     std::string(path);
        if (auto address = httpsAddress(host, fullPath, {{"api-version", settings.apiVersion}}))
            return *std::move(address);
    }
    // Reached both when the resource name is no label and when httpsAddress gives no address.
    throw badURLError(host, path);
}

RequestTask AzureOpenAI::completions(const CompletionsQuery& query,
                                     Completion<CompletionsResult> completion) {
    return sendJSON("/completions", {}, query, "POST", std::move(completion));
}

RequestTask AzureOpenAI::completionsStream(const CompletionsQuery& query,
                                           OnResult<CompletionsResult> onResult,
                                           StreamCompletion completion) {
    return sendStreaming("/completions", query, std::move(onResult), std::move(completion));
}

RequestTask AzureOpenAI::images(const ImagesQuery& query, Completion<ImagesResult> completion) {
    return sendJSON("/images/generations", {}, query, "POST", std::move(completion));
}

RequestTask AzureOpenAI::embeddings(const EmbeddingsQuery& query,
                                    Completion<EmbeddingsResult> completion) {
    return sendJSON("/embeddings", {}, query, "POST", std::move(completion));
}

RequestTask AzureOpenAI::chats(const ChatQuery& query, Completion<ChatResult> completion) {
    return sendJSON("/chat/completions", {}, query, "POST", std::move(completion));
}

RequestTask AzureOpenAI::chatsStream(const ChatQuery& query, OnResult<ChatStreamResult> onResult,
                                     StreamCompletion completion) {
    return sendStreaming("/chat/completions", query, std::move(onResult), std::move(completion));
}

RequestTask AzureOpenAI::edits(const EditsQuery& query, Completion<EditsResult> completion) {
    return sendJSON("/edits", {}, query, "POST", std::move(completion));
}

RequestTask AzureOpenAI::model(const ModelQuery& query, Completion<ModelResult> completion) {
    // The model is named in the path here, below the deployment's own segment, and changes nothing
    // in the stored deployment.
    return sendWithoutBody(pathWithId("/v1/models", query.model), {}, "GET", std::move(completion));
}

RequestTask AzureOpenAI::models(Completion<ModelsResult> completion) {
    return sendWithoutBody("/v1/models", {}, "GET", std::move(completion));
}

RequestTask AzureOpenAI::moderations(const ModerationsQuery& query,
                                     Completion<ModerationsResult> completion) {
    return sendJSON("/moderations", {}, query, "POST", std::move(completion));
}

RequestTask AzureOpenAI::audioTranscriptions(const AudioTranscriptionQuery& query,
                                             Completion<AudioTranscriptionResult> completion) {
    // The query is sent as a multipart form, not as JSON like the chat or edit queries.
    return sendMultipart("/audio/transcriptions", query, std::move(completion));
}

RequestTask AzureOpenAI::audioTranslations(const AudioTranslationQuery& query,
                                           Completion<AudioTranslationResult> completion) {
    return sendMultipart("/audio/translations", query, std::move(completion));
}

}  // namespace morlane
