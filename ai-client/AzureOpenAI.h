#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "ai-client/OpenAIProtocol.h"

namespace morlane {

// The domain under which every Azure OpenAI resource has its host.
inline constexpr std::string_view azureOpenAIServiceDomain = "openai.azure.com";

// Letters, digits and inner hyphens, at most 63: one label of a host name,
// which an Azure resource name must be to stay the first label of its host.
bool isDNSLabel(std::string_view name);

// The client of one Azure OpenAI deployment. Every address lies under the
// deployment and carries the API version as its only query; the key goes in
// an "api-key" header; every answer, text results included, is read as JSON.
//
// The owner may change the settings (the deployment above all, when the user
// picks another model) while requests run on other threads: each address and
// each request is formed from a copy taken under a lock.
class AzureOpenAI final : public OpenAIProtocol {
public:
    using Configuration = AzureOpenAIConfiguration;

    AzureOpenAI(Configuration configuration, std::shared_ptr<URLSessionProtocol> session);

    Configuration configuration() const;
    void setConfiguration(Configuration configuration);
    // Requests formed afterwards go to this deployment; those already sent
    // keep theirs.
    void setDeployName(std::string deployName);

    // The awaitable and sequence forms of the operations overridden here.
    using OpenAIProtocol::audioTranscriptions;
    using OpenAIProtocol::audioTranslations;
    using OpenAIProtocol::chats;
    using OpenAIProtocol::chatsStream;
    using OpenAIProtocol::completions;
    using OpenAIProtocol::completionsStream;
    using OpenAIProtocol::edits;
    using OpenAIProtocol::embeddings;
    using OpenAIProtocol::images;
    using OpenAIProtocol::model;
    using OpenAIProtocol::models;
    using OpenAIProtocol::moderations;

    // The deployment's own paths, without the public API's "/v1" (except the
    // two model operations).
    RequestTask completions(const CompletionsQuery& query,
                            Completion<CompletionsResult> completion) override;
    RequestTask completionsStream(const CompletionsQuery& query,
                                  OnResult<CompletionsResult> onResult,
                                  StreamCompletion completion = {}) override;
    RequestTask images(const ImagesQuery& query, Completion<ImagesResult> completion) override;
    RequestTask embeddings(const EmbeddingsQuery& query,
                           Completion<EmbeddingsResult> completion) override;
    RequestTask chats(const ChatQuery& query, Completion<ChatResult> completion) override;
    RequestTask chatsStream(const ChatQuery& query, OnResult<ChatStreamResult> onResult,
                            StreamCompletion completion = {}) override;
    RequestTask edits(const EditsQuery& query, Completion<EditsResult> completion) override;
    RequestTask model(const ModelQuery& query, Completion<ModelResult> completion) override;
    RequestTask models(Completion<ModelsResult> completion) override;
    RequestTask moderations(const ModerationsQuery& query,
                            Completion<ModerationsResult> completion) override;
    RequestTask audioTranscriptions(const AudioTranscriptionQuery& query,
                                    Completion<AudioTranscriptionResult> completion) override;
    RequestTask audioTranslations(const AudioTranslationQuery& query,
                                  Completion<AudioTranslationResult> completion) override;

    using OpenAIProtocol::buildURL;
    // "https://" + resource + "." + service domain + "/openai/deployments/" +
    // deployment + path + "?api-version=" + version. The query items are
    // dropped. The resource name must be one DNS label and the deployment is
    // one encoded path segment, so neither can move the "api-key" header to
    // another host or path; a resource name that is no label fails with the
    // "Bad URL" APIError.
    std::string buildURL(std::string_view path,
                         const std::vector<URLQueryItem>& queryItems) const override;

protected:
    AISource requestSource() const override { return AISource::azure(configuration()); }
    ResponseReader responseReader() const override { return ResponseReader::azure; }

private:
    mutable std::mutex mutex_;
    Configuration configuration_;
};

}  // namespace morlane
