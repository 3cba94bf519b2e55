/*
 * Forwards assistants-API requests to whichever client the client_ function returns at the moment
 * of the call, so a changed client applies from the next request on. The request methods share one
 * path: clientOrFail() fetches the client, and without one the caller gets an empty RequestTask
 * after the completion has received NoClientError.
 */
#include "engine/AssistantService.h"

namespace morlane {

// Without a client the completion runs right here, before the caller has its RequestTask, so
// callers must be ready for an answer during the call. It is taken by reference and not moved
// from, which leaves it whole for the request when there is a client.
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
    // A null client means the completion has already been called, so it must not be called again
    // on that branch.
    return client ? client->createThreadMessage(threadId, create, std::move(completion))
                  : RequestTask();
}

RequestTask ClientAssistantService::threadMessages(const PageQuery& query,
                                                   const std::string& threadId,
                                                   Completion<ThreadMessageDatas> completion) {
    auto client = clientOrFail(completion);
    return client ? client->threadMessages(query, threadId, std::move(completion)) : RequestTask();
}

RequestTask ClientAssistantService::createThreadRun(const std::string& threadId,
                                                    const RunCreate& create,
                                                    Completion<RunResult> completion) {
    auto client = clientOrFail(completion);
    return client ? client->createThreadRun(threadId, create, std::move(completion))
                  : RequestTask();
}

RequestTask ClientAssistantService::retrieveThreadRun(const std::string& threadId,
                                                      const std::string& runId,
                                                      Completion<RunResult> completion) {
    auto client = clientOrFail(completion);
    return client ? client->retrieveThreadRun(threadId, runId, std::move(completion))
                  : RequestTask();
}

RequestTask ClientAssistantService::cancelThreadRun(const std::string& threadId,
                                                    const std::string& runId,
                                                    Completion<RunResult> completion) {
    auto client = clientOrFail(completion);
    return client ? client->cancelThreadRun(threadId, runId, std::move(completion)) : RequestTask();
}

RequestTask ClientAssistantService::retrieveFile(const std::string& fileId,
                                                 Completion<FileResult> completion) {
    auto client = clientOrFail(completion);
    return client ? client->retrieveFile(fileId, std::move(completion)) : RequestTask();
}

// Asks for the client once and returns a service that keeps handing out that same one, so a series
// of requests stays with it even if client_ would later return another. The shared pointer in the
// lambda keeps the client alive. If there is none now, the pinned service fails its requests for
// good, even after a client appears.
std::shared_ptr<AssistantService> ClientAssistantService::pinned() {
    return std::make_shared<ClientAssistantService>(
        [client = client_ ? client_() : nullptr] { return client; });
}

}  // namespace morlane
