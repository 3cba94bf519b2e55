#include "engine/AssistantService.h"

#include "ai-client/JSONRequest.h"

namespace morlane {

namespace {

// Until the client offers these operations itself, they are formed here the
// way every operation of the client is: address, JSON request, send.
template <class T>
RequestTask send(OpenAIProtocol& client, const std::string& path,
                 const std::vector<URLQueryItem>& items, const char* method,
                 OpenAIProtocol::Completion<T> completion) {
    std::string url;
    try {
        url = client.buildURL(path, items);
    } catch (...) {
        completion(Result<T>::failure(std::current_exception()));
        return {};
    }
    return client.performRequest<T>(JSONRequest<T>(std::move(url), method), std::move(completion));
}

template <class T, class Body>
RequestTask sendBody(OpenAIProtocol& client, const std::string& path, const Body& body,
                     OpenAIProtocol::Completion<T> completion) {
    std::string url;
    try {
        url = client.buildURL(path);
    } catch (...) {
        completion(Result<T>::failure(std::current_exception()));
        return {};
    }
    return client.performRequest<T>(JSONRequest<T>(body, std::move(url), "POST"),
                                    std::move(completion));
}

}  // namespace

template <class T>
std::shared_ptr<OpenAIProtocol> ClientAssistantService::clientOrFail(
    const Completion<T>& completion) const {
    auto client = client_ ? client_() : nullptr;
    if (!client) completion(Result<T>::failure(NoClientError()));
    return client;
}

RequestTask ClientAssistantService::createThreadMessage(const std::string& threadId,
                                                        const ThreadCreate::Message& create,
                                                        Completion<ThreadMessage> completion) {
    auto client = clientOrFail(completion);
    if (!client) return {};
    return sendBody<ThreadMessage>(*client, "/v1/threads/" + threadId + "/messages", create,
                                   std::move(completion));
}

RequestTask ClientAssistantService::threadMessages(const PageQuery& query,
                                                   const std::string& threadId,
                                                   Completion<ThreadMessageDatas> completion) {
    auto client = clientOrFail(completion);
    if (!client) return {};
    std::vector<URLQueryItem> items;
    for (auto& [name, value] : query.queryItems()) items.push_back({name, value});
    return send<ThreadMessageDatas>(*client, "/v1/threads/" + threadId + "/messages", items, "GET",
                                    std::move(completion));
}

RequestTask ClientAssistantService::createThreadRun(const std::string& threadId,
                                                    const RunCreate& create,
                                                    Completion<RunResult> completion) {
    auto client = clientOrFail(completion);
    if (!client) return {};
    return sendBody<RunResult>(*client, "/v1/threads/" + threadId + "/runs", create,
                               std::move(completion));
}

RequestTask ClientAssistantService::retrieveThreadRun(const std::string& threadId,
                                                      const std::string& runId,
                                                      Completion<RunResult> completion) {
    auto client = clientOrFail(completion);
    if (!client) return {};
    return send<RunResult>(*client, "/v1/threads/" + threadId + "/runs/" + runId, {}, "GET",
                           std::move(completion));
}

RequestTask ClientAssistantService::cancelThreadRun(const std::string& threadId,
                                                    const std::string& runId,
                                                    Completion<RunResult> completion) {
    auto client = clientOrFail(completion);
    if (!client) return {};
    return send<RunResult>(*client, "/v1/threads/" + threadId + "/runs/" + runId + "/cancel", {},
                           "POST", std::move(completion));
}

RequestTask ClientAssistantService::retrieveFile(const std::string& fileId,
                                                 Completion<FileResult> completion) {
    auto client = clientOrFail(completion);
    if (!client) return {};
    return send<FileResult>(*client, "/v1/files/" + fileId, {}, "GET", std::move(completion));
}

}  // namespace morlane
