// The awaitable and sequence forms of OpenAIProtocol: written once over the
// callback forms, so every client has them and they add nothing on the wire.
#include "ai-client/OpenAIProtocol.h"

namespace morlane {

namespace {

// Calls a callback form with the completion of a new Pending.
template <class T, class Call>
Pending<T> awaiting(std::string label, Call call) {
    // The Pending and its completion are made together before the call, so a callback form that
    // completes at once, before it returns, still has a Pending to complete.
    auto [pending, completion] = Pending<T>::make(std::move(label));
    // The call runs here, before awaiting returns. That is why the lambdas below may capture the
    // caller's arguments by reference: they are used only while the caller's own call is still
    // active. Storing the lambda for later would leave those references dangling.
    call(std::move(completion));
    return pending;
}

}  // namespace

Pending<CompletionsResult> OpenAIProtocol::completions(const CompletionsQuery& query) {
    // The extra argument selects the callback overload, so this does not call itself. That
    // overload is virtual, and the client's own override does the sending. The lambda drops the
    // returned RequestTask, so the caller holds only the Pending.
    return awaiting<CompletionsResult>("completions(query:)",
                                       [&](auto done) { completions(query, std::move(done)); });
}

Pending<ImagesResult> OpenAIProtocol::images(const ImagesQuery& query) {
    // The result type must be written out, because the lambda's auto parameter gives the compiler
    // nothing to deduce it from. It has to match the Completion type of the callback form.
    return awaiting<ImagesResult>("images(query:)",
                                  [&](auto done) { images(query, std::move(done)); });
}

Pending<EmbeddingsResult> OpenAIProtocol::embeddings(const EmbeddingsQuery& query) {
    return awaiting<EmbeddingsResult>("embeddings(query:)",
                                      [&](auto done) { embeddings(query, std::move(done)); });
}

Pending<ChatResult> OpenAIProtocol::chats(const ChatQuery& query) {
    // The label spells the operation's name and its parameter names, each followed by a colon. A
    // renamed or added parameter should be changed in the label too.
    return awaiting<ChatResult>("chats(query:)", [&](auto done) { chats(query, std::move(done)); });
}

Pending<EditsResult> OpenAIProtocol::edits(const EditsQuery& query) {
    return awaiting<EditsResult>("edits(query:)",
                                 [&](auto done) { edits(query, std::move(done)); });
}

Pending<ModelResult> OpenAIProtocol::model(const ModelQuery& query) {
    return awaiting<ModelResult>("model(query:)",
                                 [&](auto done) { model(query, std::move(done)); });
}

Pending<ModelsResult> OpenAIProtocol::models() {
    // With no query to pass, the overloads differ only in the completion: no argument means this
    // form, one argument the callback form.
    return awaiting<ModelsResult>("models()", [&](auto done) { models(std::move(done)); });
}

Pending<ModerationsResult> OpenAIProtocol::moderations(const ModerationsQuery& query) {
    return awaiting<ModerationsResult>("moderations(query:)",
                                       [&](auto done) { moderations(query, std::move(done)); });
}

Pending<AudioTranscriptionResult> OpenAIProtocol::audioTranscriptions(
    const AudioTranscriptionQuery& query) {
    // The query is captured by reference, so this layer makes no copy of the audio record. What
    // the callback form needs after it returns, it must keep itself.
    return awaiting<AudioTranscriptionResult>("audioTranscriptions(query:)", [&](auto done) {
        audioTranscriptions(query, std::move(done));
    });
}

Pending<AudioTranslationResult> OpenAIProtocol::audioTranslations(
    const AudioTranslationQuery& query) {
    return awaiting<AudioTranslationResult>(
        "audioTranslations(query:)", [&](auto done) { audioTranslations(query, std::move(done)); });
}

Pending<std::vector<FileResult>> OpenAIProtocol::files() {
    return awaiting<std::vector<FileResult>>("files()", [&](auto done) { files(std::move(done)); });
}

Pending<FileResult> OpenAIProtocol::createFile(const FileCreate& create) {
    // Here create is a const lvalue, so the overload that copies is selected and never the one
    // that takes the record over. The caller's record stays as it was.
    return awaiting<FileResult>("createFile(create:)",
                                [&](auto done) { createFile(create, std::move(done)); });
}

Pending<FileResult> OpenAIProtocol::retrieveFile(const std::string& fileId) {
    return awaiting<FileResult>("retrieveFile(fileId:)",
                                [&](auto done) { retrieveFile(fileId, std::move(done)); });
}

Pending<std::string> OpenAIProtocol::retrieveFileContent(const std::string& fileId) {
    // Completes with the whole content as one text. A caller that wants the data handed to a
    // receiver uses receiveFileContentData, which takes callbacks.
    return awaiting<std::string>("retrieveFileContent(fileId:)",
                                 [&](auto done) { retrieveFileContent(fileId, std::move(done)); });
}

Pending<Bytes> OpenAIProtocol::retrieveFileContentData(const std::string& fileId) {
    // Differs from retrieveFileContent only in the type argument: Bytes makes the completion one
    // for raw data.
    return awaiting<Bytes>("retrieveFileContentData(fileId:)",
                           [&](auto done) { retrieveFileContentData(fileId, std::move(done)); });
}

Pending<std::vector<AssistantResult>> OpenAIProtocol::assistants(const PageQuery& query) {
    // One Pending stands for one request, so it brings the page that the query describes and does
    // not go on to the next one.
    return awaiting<std::vector<AssistantResult>>(
        "assistants(query:)", [&](auto done) { assistants(query, std::move(done)); });
}

Pending<AssistantResult> OpenAIProtocol::retrieveAssistant(const std::string& id) {
    return awaiting<AssistantResult>("retrieveAssistant(id:)",
                                     [&](auto done) { retrieveAssistant(id, std::move(done)); });
}

Pending<AssistantResult> OpenAIProtocol::createAssistant(const AssistantCreate& create) {
    return awaiting<AssistantResult>("createAssistant(create:)",
                                     [&](auto done) { createAssistant(create, std::move(done)); });
}

Pending<AssistantResult> OpenAIProtocol::updateAssistant(const std::string& id,
                                                         const AssistantUpdate& create) {
    // Both arguments are captured by reference, which holds for the same reason as with one: the
    // lambda has finished when awaiting returns.
    return awaiting<AssistantResult>("updateAssistant(id:create:)", [&](auto done) {
        updateAssistant(id, create, std::move(done));
    });
}

Pending<AssistantResultDelete> OpenAIProtocol::deleteAssistant(const std::string& id) {
    // The result is the record of the deletion, not the deleted assistant.
    return awaiting<AssistantResultDelete>(
        "deleteAssistant(id:)", [&](auto done) { deleteAssistant(id, std::move(done)); });
}

Pending<std::vector<AssistantFileResult>> OpenAIProtocol::assistantFiles(
    const std::string& assistantId, const PageQuery& query) {
    // The id comes first and the query second, and the label keeps that order. threadMessages has
    // them the other way round.
    return awaiting<std::vector<AssistantFileResult>>(
        "assistantFiles(assistantId:query:)",
        [&](auto done) { assistantFiles(assistantId, query, std::move(done)); });
}

Pending<AssistantFileResult> OpenAIProtocol::createAssistantFile(
    const std::string& assistantId, const AssistantFileCreate& assistantFileId) {
    // Passes an id and a record, in contrast to retrieveAssistantFile, where assistantFileId is an
    // id in plain text.
    return awaiting<AssistantFileResult>(
        "createAssistantFile(assistantId:assistantFileId:)",
        [&](auto done) { createAssistantFile(assistantId, assistantFileId, std::move(done)); });
}

Pending<AssistantFileResultDelete> OpenAIProtocol::deleteAssistantFile(
    const std::string& assistantId, const std::string& fileId) {
    // The two ids have the same type, so only their order tells them apart: the assistant first,
    // then its file.
    return awaiting<AssistantFileResultDelete>(
        "deleteAssistantFile(assistantId:fileId:)",
        [&](auto done) { deleteAssistantFile(assistantId, fileId, std::move(done)); });
}

Pending<AssistantFileResult> OpenAIProtocol::retrieveAssistantFile(
    const std::string& assistantId, const std::string& assistantFileId) {
    return awaiting<AssistantFileResult>(
        "retrieveAssistantFile(assistantId:assistantFileId:)",
        [&](auto done) { retrieveAssistantFile(assistantId, assistantFileId, std::move(done)); });
}

Pending<ThreadResult> OpenAIProtocol::createThread(const ThreadCreate& create) {
    return awaiting<ThreadResult>("createThread(create:)",
                                  [&](auto done) { createThread(create, std::move(done)); });
}

Pending<ThreadMessage> OpenAIProtocol::createThreadMessage(const std::string& threadId,
                                                           const ThreadCreate::Message& create) {
    // The thread must already exist, as its id is part of the address. createThread supplies that
    // id for a new one.
    return awaiting<ThreadMessage>("createThreadMessage(threadId:create:)", [&](auto done) {
        createThreadMessage(threadId, create, std::move(done));
    });
}

Pending<ThreadMessageDatas> OpenAIProtocol::threadMessages(const PageQuery& query,
                                                           const std::string& threadId) {
    // Keeps the callback form's order, query before thread id, so both forms read alike at the
    // call site.
    return awaiting<ThreadMessageDatas>("threadMessages(query:threadId:)", [&](auto done) {
        threadMessages(query, threadId, std::move(done));
    });
}

Pending<RunResult> OpenAIProtocol::createThreadRun(const std::string& threadId,
                                                   const RunCreate& create) {
    // Completes when the server answers the request to start the run, not when the run has
    // finished. Use retrieveThreadRun for later readings.
    return awaiting<RunResult>("createThreadRun(threadId:create:)", [&](auto done) {
        createThreadRun(threadId, create, std::move(done));
    });
}

Pending<RunResult> OpenAIProtocol::cancelThreadRun(const std::string& threadId,
                                                   const std::string& runId) {
    // Cancels the run on the server, not a pending request of this client. It completes when the
    // cancel request is answered and does not wait for the run to stop.
    return awaiting<RunResult>("cancelThreadRun(threadId:runId:)", [&](auto done) {
        cancelThreadRun(threadId, runId, std::move(done));
    });
}

Pending<RunResult> OpenAIProtocol::retrieveThreadRun(const std::string& threadId,
                                                     const std::string& runId) {
    // Each call makes a new Pending for one new request, so polling a run means calling this again
    // and not reusing an old Pending.
    return awaiting<RunResult>("retrieveThreadRun(threadId:runId:)", [&](auto done) {
        retrieveThreadRun(threadId, runId, std::move(done));
    });
}

Stream<CompletionsResult> OpenAIProtocol::completionsStream(const CompletionsQuery& query) {
    // Unlike the lambdas given to awaiting, this one returns the RequestTask, so the Stream
    // receives the handle of the request that feeds it. The query is captured by reference, so
    // start has to call the lambda before it returns.
    return Stream<CompletionsResult>::start([&](auto onResult, auto onComplete) {
        return completionsStream(query, std::move(onResult), std::move(onComplete));
    });
}

Stream<ChatStreamResult> OpenAIProtocol::chatsStream(const ChatQuery& query) {
    // The elements are ChatStreamResult, not the ChatResult of chats(), so code that reads whole
    // answers cannot be used on them unchanged.
    return Stream<ChatStreamResult>::start([&](auto onResult, auto onComplete) {
        return chatsStream(query, std::move(onResult), std::move(onComplete));
    });
}

}  // namespace morlane
