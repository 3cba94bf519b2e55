// The files, assistants, threads and runs operations of OpenAIProtocol: the
// same for every client, which differ only in address, headers and reading.
#include "ai-client/OpenAIProtocol.h"
#include "ai-client/OperationPaths.h"

namespace morlane {

namespace {

// Repacks the pairs of a page query as URL query items, in the order queryItems() gives them. A
// query without pairs gives an empty list.
std::vector<URLQueryItem> pagingItems(const PageQuery& query) {
    std::vector<URLQueryItem> items;
    for (auto& [name, value] : query.queryItems())
        items.push_back({std::move(name), std::move(value)});
    return items;
}

}  // namespace

RequestTask OpenAIProtocol::files(Completion<std::vector<FileResult>> completion) {
    return sendWithoutBody("/v1/files", {}, "GET", std::move(completion));
}

RequestTask OpenAIProtocol::createFile(const FileCreate& create,
                                       Completion<FileResult> completion) {
    // Reads the caller's record through a const reference, so the caller can use it again, for
    // example to repeat the upload.
    return sendMultipart("/v1/files", create, std::move(completion));
}

RequestTask OpenAIProtocol::createFile(FileCreate&& create, Completion<FileResult> completion) {
    // Chosen for a temporary or a moved record. The record itself is handed on, so the caller must
    // not rely on its contents afterwards.
    return sendMultipartTaking("/v1/files", std::move(create), std::move(completion));
}

RequestTask OpenAIProtocol::retrieveFile(const std::string& fileId,
                                         Completion<FileResult> completion) {
    return sendWithoutBody(pathWithId("/v1/files", fileId), {}, "GET", std::move(completion));
}

RequestTask OpenAIProtocol::retrieveFileContent(const std::string& fileId,
                                                Completion<std::string> completion) {
    // Sends the same request as retrieveFileContentData. Only the result type of the completion
    // differs, text here and Bytes there.
    return sendWithoutBody(pathWithId("/v1/files", fileId, "/content"), {}, "GET",
                           std::move(completion));
}

RequestTask OpenAIProtocol::retrieveFileContentData(const std::string& fileId,
                                                    Completion<Bytes> completion) {
    return sendWithoutBody(pathWithId("/v1/files", fileId, "/content"), {}, "GET",
                           std::move(completion));
}

// Hands the content to onData instead of returning it as one value through a Completion. It
// therefore builds its request and task here and does not go through sendWithoutBody.
RequestTask OpenAIProtocol::receiveFileContentData(const std::string& fileId, DataReceiver onData,
                                                   ReceiveCompletion completion) {
    URLRequest request;
    try {
        // Forming the address can throw, as the Azure and built-in clients do with badURLError for
        // a host they cannot use. It must stay inside the try so that the error reaches the
        // completion and not the caller.
        const JSONRequest<Bytes> content(buildURL(pathWithId("/v1/files", fileId, "/content")),
                                         "GET");
        request = content.build(requestSource());
    } catch (...) {
        // Runs on the calling thread before this method returns, so the caller must not hold a
        // lock that its completion also takes. An empty completion is skipped, and the error is
        // then dropped.
        if (completion) completion(std::current_exception());
        return {};
    }
    // The limit belongs to this request alone and has to be set before the request is moved into
    // the task.
    request.maxResponseBytes = maxFileContentBytes;
    // The delegate gets this client's own responseReader(), and it is attached when the task is
    // created, before resume() lets data arrive.
    auto task = session_->dataTask(
        std::move(request),
        receivingDelegate(responseReader(), std::move(onData), std::move(completion)));
    task->resume();
    return RequestTask::of(task);
}

RequestTask OpenAIProtocol::assistants(const PageQuery& query,
                                       Completion<std::vector<AssistantResult>> completion) {
    // The page query is passed twice, as URL items and as the record given to sendJSON, whereas
    // threadMessages passes only the items.
    return sendJSON("/v1/assistants", pagingItems(query), query, "GET", std::move(completion));
}

RequestTask OpenAIProtocol::retrieveAssistant(const std::string& id,
                                              Completion<AssistantResult> completion) {
    return sendWithoutBody(pathWithId("/v1/assistants", id), {}, "GET", std::move(completion));
}

RequestTask OpenAIProtocol::createAssistant(const AssistantCreate& create,
                                            Completion<AssistantResult> completion) {
    // Creating and updating an assistant are both POST. The id in the path is what makes the
    // request an update.
    return sendJSON("/v1/assistants", {}, create, "POST", std::move(completion));
}

RequestTask OpenAIProtocol::updateAssistant(const std::string& id, const AssistantUpdate& create,
                                            Completion<AssistantResult> completion) {
    return sendJSON(pathWithId("/v1/assistants", id), {}, create, "POST", std::move(completion));
}

RequestTask OpenAIProtocol::deleteAssistant(const std::string& id,
                                            Completion<AssistantResultDelete> completion) {
    // Has the same path as retrieveAssistant, so the HTTP method alone decides between reading and
    // deleting.
    return sendWithoutBody(pathWithId("/v1/assistants", id), {}, "DELETE", std::move(completion));
}

RequestTask OpenAIProtocol::assistantFiles(
    const std::string& assistantId, const PageQuery& query,
    Completion<std::vector<AssistantFileResult>> completion) {
    return sendJSON(pathWithId("/v1/assistants", assistantId, "/files"), pagingItems(query), query,
                    "GET", std::move(completion));
}

RequestTask OpenAIProtocol::createAssistantFile(const std::string& assistantId,
                                                const AssistantFileCreate& assistantFileId,
                                                Completion<AssistantFileResult> completion) {
    // Despite its name, assistantFileId is the record sent as the body. The only id in this path
    // is the assistant's.
    return sendJSON(pathWithId("/v1/assistants", assistantId, "/files"), {}, assistantFileId,
                    "POST", std::move(completion));
}

RequestTask OpenAIProtocol::retrieveAssistantFile(const std::string& assistantId,
                                                  const std::string& assistantFileId,
                                                  Completion<AssistantFileResult> completion) {
    // The owning assistant comes first, then the file. Both ids are plain strings, so swapping
    // them compiles and asks for the wrong address. The middle piece brings its own slashes on
    // both sides.
    return sendWithoutBody(pathWithIds("/v1/assistants", assistantId, "/files/", assistantFileId),
                           {}, "GET", std::move(completion));
}

RequestTask OpenAIProtocol::deleteAssistantFile(const std::string& assistantId,
                                                const std::string& fileId,
                                                Completion<AssistantFileResultDelete> completion) {
    // The path lies under the assistant and not under "/v1/files", so the request addresses the
    // assistant's file entry and not the uploaded file.
    return sendWithoutBody(pathWithIds("/v1/assistants", assistantId, "/files/", fileId), {},
                           "DELETE", std::move(completion));
}

RequestTask OpenAIProtocol::createThread(const ThreadCreate& create,
                                         Completion<ThreadResult> completion) {
    return sendJSON("/v1/threads", {}, create, "POST", std::move(completion));
}

RequestTask OpenAIProtocol::createThreadMessage(const std::string& threadId,
                                                const ThreadCreate::Message& create,
                                                Completion<ThreadMessage> completion) {
    // Uses the message record nested in ThreadCreate, so a message added later has the same type
    // as one given when the thread is created.
    return sendJSON(pathWithId("/v1/threads", threadId, "/messages"), {}, create, "POST",
                    std::move(completion));
}

RequestTask OpenAIProtocol::threadMessages(const PageQuery& query, const std::string& threadId,
                                           Completion<ThreadMessageDatas> completion) {
    // The query comes before the thread id in the parameters, the reverse of assistantFiles. The
    // answer is one ThreadMessageDatas record, not a vector of messages.
    return sendWithoutBody(pathWithId("/v1/threads", threadId, "/messages"), pagingItems(query),
                           "GET", std::move(completion));
}

RequestTask OpenAIProtocol::createThreadRun(const std::string& threadId, const RunCreate& create,
                                            Completion<RunResult> completion) {
    return sendJSON(pathWithId("/v1/threads", threadId, "/runs"), {}, create, "POST",
                    std::move(completion));
}

RequestTask OpenAIProtocol::cancelThreadRun(const std::string& threadId, const std::string& runId,
                                            Completion<RunResult> completion) {
    // A POST without a body, since the path built from the two ids says everything the request
    // needs.
    return sendWithoutBody(runCancelPath(threadId, runId), {}, "POST", std::move(completion));
}

RequestTask OpenAIProtocol::retrieveThreadRun(const std::string& threadId, const std::string& runId,
                                              Completion<RunResult> completion) {
    // One call gives one reading of the run. A caller that wants to follow a run until it ends has
    // to ask again.
    return sendWithoutBody(pathWithIds("/v1/threads", threadId, "/runs/", runId), {}, "GET",
                           std::move(completion));
}

}  // namespace morlane
