#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ai-client/AISource.h"
#include "ai-client/JSONRequest.h"
#include "ai-client/MultipartFormDataRequest.h"
#include "ai-client/Pending.h"
#include "ai-client/ReceivingDelegate.h"
#include "ai-client/RequestTask.h"
#include "ai-client/ResponseLimits.h"
#include "ai-client/ResponseRule.h"
#include "ai-client/Result.h"
#include "ai-client/Stream.h"
#include "ai-client/StreamRegistry.h"
#include "ai-client/StreamingSession.h"
#include "ai-client/URLQueryItem.h"
#include "ai-client/URLRequestBuildable.h"
#include "ai-client/URLSessionProtocol.h"
#include "ai-records/Assistant.h"
#include "ai-records/Audio.h"
#include "ai-records/ChatResult.h"
#include "ai-records/ChatStreamResult.h"
#include "ai-records/Completions.h"
#include "ai-records/Edits.h"
#include "ai-records/Embeddings.h"
#include "ai-records/File.h"
#include "ai-records/Images.h"
#include "ai-records/Models.h"
#include "ai-records/Moderations.h"
#include "ai-records/Run.h"
#include "ai-records/Thread.h"
#include "ai-records/ThreadMessage.h"
#include "platform/AnyPublisher.h"

namespace morlane {

// The one interface through which the application talks to an AI back end.
// The API operations come in a fixed order; each answers through callbacks
// on the transport's thread, except that a failure found before anything is
// sent (an address or a request that cannot be formed) is reported during
// the call. Every callback form returns a handle that can stop it.
//
// The operations are written once, here: each forms its path, wraps its
// argument in a request and hands it to performRequest or
// performStreamingRequest. A client supplies only its address builder, the
// back-end case it stamps on its requests and the way it reads answers (and
// Azure its own paths for the first twelve). Beside the callback forms come
// awaitable forms (Pending), streamed forms (Stream) and, for the first
// twelve, publisher forms, all written over the callback forms.
class OpenAIProtocol {
public:
    template <class T>
    using Completion = std::function<void(Result<T>)>;
    // Called per chunk (success) and per error met in the stream (failure).
    template <class T>
    using OnResult = std::function<void(Result<T>)>;
    // Called once at the end of a stream: null when the server finished it.
    using StreamCompletion = std::function<void(std::exception_ptr)>;

    virtual ~OpenAIProtocol() = default;
    OpenAIProtocol(const OpenAIProtocol&) = delete;
    OpenAIProtocol& operator=(const OpenAIProtocol&) = delete;

    // 0-11: completions, images, embeddings, chat, edits, models,
    // moderations, audio.
    virtual RequestTask completions(const CompletionsQuery& query,
                                    Completion<CompletionsResult> completion);
    virtual RequestTask completionsStream(const CompletionsQuery& query,
                                          OnResult<CompletionsResult> onResult,
                                          StreamCompletion completion = {});
    virtual RequestTask images(const ImagesQuery& query, Completion<ImagesResult> completion);
    virtual RequestTask embeddings(const EmbeddingsQuery& query,
                                   Completion<EmbeddingsResult> completion);
    virtual RequestTask chats(const ChatQuery& query, Completion<ChatResult> completion);
    virtual RequestTask chatsStream(const ChatQuery& query, OnResult<ChatStreamResult> onResult,
                                    StreamCompletion completion = {});
    virtual RequestTask edits(const EditsQuery& query, Completion<EditsResult> completion);
    virtual RequestTask model(const ModelQuery& query, Completion<ModelResult> completion);
    virtual RequestTask models(Completion<ModelsResult> completion);
    virtual RequestTask moderations(const ModerationsQuery& query,
                                    Completion<ModerationsResult> completion);
    virtual RequestTask audioTranscriptions(const AudioTranscriptionQuery& query,
                                            Completion<AudioTranscriptionResult> completion);
    virtual RequestTask audioTranslations(const AudioTranslationQuery& query,
                                          Completion<AudioTranslationResult> completion);

    // 12-30: files, assistants and their files, threads, thread messages and
    // runs. Ids are inserted into paths as one encoded segment each. The GET
    // operations with a PageQuery send it as their JSON body and also as
    // query items, which is where servers look for paging.
    virtual RequestTask files(Completion<std::vector<FileResult>> completion);
    virtual RequestTask createFile(const FileCreate& create, Completion<FileResult> completion);
    // The same upload, whose bytes become the request's body without a copy.
    RequestTask createFile(FileCreate&& create, Completion<FileResult> completion);
    virtual RequestTask retrieveFile(const std::string& fileId, Completion<FileResult> completion);
    // The file's content as text (for Azure: a JSON string's contents).
    // An answer that is not valid UTF-8 fails instead of arriving garbled.
    virtual RequestTask retrieveFileContent(const std::string& fileId,
                                            Completion<std::string> completion);
    // The file's content byte for byte as the server sent it, on every back
    // end: any file, images and archives included. The status is checked as
    // for every operation.
    virtual RequestTask retrieveFileContentData(const std::string& fileId,
                                                Completion<Bytes> completion);
    // The same content handed to `onData` piece by piece as it arrives,
    // never held whole: for a file written out as it comes. Only a 2xx
    // answer's body reaches `onData`; the end, the status's failure included,
    // goes to `completion` once (receivingDelegate tells the rules), also for
    // a failure found before anything is sent.
    virtual RequestTask receiveFileContentData(const std::string& fileId, DataReceiver onData,
                                               ReceiveCompletion completion);
    virtual RequestTask assistants(const PageQuery& query,
                                   Completion<std::vector<AssistantResult>> completion);
    virtual RequestTask retrieveAssistant(const std::string& id,
                                          Completion<AssistantResult> completion);
    virtual RequestTask createAssistant(const AssistantCreate& create,
                                        Completion<AssistantResult> completion);
    virtual RequestTask updateAssistant(const std::string& id, const AssistantUpdate& create,
                                        Completion<AssistantResult> completion);
    virtual RequestTask deleteAssistant(const std::string& id,
                                        Completion<AssistantResultDelete> completion);
    virtual RequestTask assistantFiles(const std::string& assistantId, const PageQuery& query,
                                       Completion<std::vector<AssistantFileResult>> completion);
    virtual RequestTask createAssistantFile(const std::string& assistantId,
                                            const AssistantFileCreate& assistantFileId,
                                            Completion<AssistantFileResult> completion);
    virtual RequestTask retrieveAssistantFile(const std::string& assistantId,
                                              const std::string& assistantFileId,
                                              Completion<AssistantFileResult> completion);
    virtual RequestTask deleteAssistantFile(const std::string& assistantId,
                                            const std::string& fileId,
                                            Completion<AssistantFileResultDelete> completion);
    virtual RequestTask createThread(const ThreadCreate& create,
                                     Completion<ThreadResult> completion);
    virtual RequestTask createThreadMessage(const std::string& threadId,
                                            const ThreadCreate::Message& create,
                                            Completion<ThreadMessage> completion);
    // Paging travels as the query items "limit", "order", "after", "before".
    virtual RequestTask threadMessages(const PageQuery& query, const std::string& threadId,
                                       Completion<ThreadMessageDatas> completion);
    virtual RequestTask createThreadRun(const std::string& threadId, const RunCreate& create,
                                        Completion<RunResult> completion);
    // A POST without body.
    virtual RequestTask cancelThreadRun(const std::string& threadId, const std::string& runId,
                                        Completion<RunResult> completion);
    virtual RequestTask retrieveThreadRun(const std::string& threadId, const std::string& runId,
                                          Completion<RunResult> completion);

    // The awaitable forms: each calls the callback form of the same
    // operation and answers through a Pending labelled with the form (such
    // as "retrieveThreadRun(threadId:runId:)"). A client that overrides a
    // callback form brings these back into view with a using-declaration.
    Pending<CompletionsResult> completions(const CompletionsQuery& query);
    Pending<ImagesResult> images(const ImagesQuery& query);
    Pending<EmbeddingsResult> embeddings(const EmbeddingsQuery& query);
    Pending<ChatResult> chats(const ChatQuery& query);
    Pending<EditsResult> edits(const EditsQuery& query);
    Pending<ModelResult> model(const ModelQuery& query);
    Pending<ModelsResult> models();
    Pending<ModerationsResult> moderations(const ModerationsQuery& query);
    Pending<AudioTranscriptionResult> audioTranscriptions(const AudioTranscriptionQuery& query);
    Pending<AudioTranslationResult> audioTranslations(const AudioTranslationQuery& query);
    Pending<std::vector<FileResult>> files();
    Pending<FileResult> createFile(const FileCreate& create);
    Pending<FileResult> retrieveFile(const std::string& fileId);
    Pending<std::string> retrieveFileContent(const std::string& fileId);
    Pending<Bytes> retrieveFileContentData(const std::string& fileId);
    Pending<std::vector<AssistantResult>> assistants(const PageQuery& query);
    Pending<AssistantResult> retrieveAssistant(const std::string& id);
    Pending<AssistantResult> createAssistant(const AssistantCreate& create);
    Pending<AssistantResult> updateAssistant(const std::string& id, const AssistantUpdate& create);
    Pending<AssistantResultDelete> deleteAssistant(const std::string& id);
    Pending<std::vector<AssistantFileResult>> assistantFiles(const std::string& assistantId,
                                                             const PageQuery& query);
    Pending<AssistantFileResult> createAssistantFile(const std::string& assistantId,
                                                     const AssistantFileCreate& assistantFileId);
    Pending<AssistantFileResultDelete> deleteAssistantFile(const std::string& assistantId,
                                                           const std::string& fileId);
    Pending<AssistantFileResult> retrieveAssistantFile(const std::string& assistantId,
                                                       const std::string& assistantFileId);
    Pending<ThreadResult> createThread(const ThreadCreate& create);
    Pending<ThreadMessage> createThreadMessage(const std::string& threadId,
                                               const ThreadCreate::Message& create);
    Pending<ThreadMessageDatas> threadMessages(const PageQuery& query, const std::string& threadId);
    Pending<RunResult> createThreadRun(const std::string& threadId, const RunCreate& create);
    Pending<RunResult> cancelThreadRun(const std::string& threadId, const std::string& runId);
    Pending<RunResult> retrieveThreadRun(const std::string& threadId, const std::string& runId);

    // The sequence forms: the request starts now; the stream hands out its
    // chunks and stops the request when it is destroyed.
    Stream<CompletionsResult> completionsStream(const CompletionsQuery& query);
    Stream<ChatStreamResult> chatsStream(const ChatQuery& query);

    // The publisher forms of operations 0-11. A single answer is kept and
    // handed to every subscriber, also to one that comes after it; a stream
    // sends each chunk's result (failures included) to the subscribers of
    // the moment, then completes with the request's end. The request starts
    // when the form is called, whether anybody subscribes or not, and a
    // subscription that is dropped stops nothing but its own delivery.
    AnyPublisher<CompletionsResult> completionsPublisher(const CompletionsQuery& query);
    AnyPublisher<Result<CompletionsResult>> completionsStreamPublisher(
        const CompletionsQuery& query);
    AnyPublisher<ImagesResult> imagesPublisher(const ImagesQuery& query);
    AnyPublisher<EmbeddingsResult> embeddingsPublisher(const EmbeddingsQuery& query);
    AnyPublisher<ChatResult> chatsPublisher(const ChatQuery& query);
    AnyPublisher<Result<ChatStreamResult>> chatsStreamPublisher(const ChatQuery& query);
    AnyPublisher<EditsResult> editsPublisher(const EditsQuery& query);
    AnyPublisher<ModelResult> modelPublisher(const ModelQuery& query);
    AnyPublisher<ModelsResult> modelsPublisher();
    AnyPublisher<ModerationsResult> moderationsPublisher(const ModerationsQuery& query);
    AnyPublisher<AudioTranscriptionResult> audioTranscriptionsPublisher(
        const AudioTranscriptionQuery& query);
    AnyPublisher<AudioTranslationResult> audioTranslationsPublisher(
        const AudioTranslationQuery& query);

    // Sends a request and decodes its answer by the client's response rule.
    template <class T>
    RequestTask performRequest(const URLRequestBuildable<T>& request, Completion<T> completion);

    // Sends a request whose answer is a stream of T chunks. The stream is in
    // streamingSessions() from before it starts until its completion.
    template <class T>
    RequestTask performStreamingRequest(const URLRequestBuildable<T>& request, OnResult<T> onResult,
                                        StreamCompletion completion = {});

    // The absolute address of an endpoint; throws APIError when none can be
    // formed.
    virtual std::string buildURL(std::string_view path,
                                 const std::vector<URLQueryItem>& queryItems) const = 0;
    std::string buildURL(std::string_view path) const { return buildURL(path, {}); }

    // The streams that are running.
    std::vector<std::shared_ptr<StreamingSessionBase>> streamingSessions() const {
        return streams_->snapshot();
    }
    const std::shared_ptr<URLSessionProtocol>& session() const { return session_; }

protected:
    explicit OpenAIProtocol(std::shared_ptr<URLSessionProtocol> session);

    // The back end, with a copy of the client's settings at this moment.
    virtual AISource requestSource() const = 0;
    virtual ResponseReader responseReader() const = 0;

    // The pattern every operation follows: form the address (a failure goes
    // to the completion during the call and nothing is sent), wrap the body
    // in a request of the operation's kind, send it.
    template <class T, class Body>
    RequestTask sendJSON(std::string_view path, const std::vector<URLQueryItem>& queryItems,
                         const Body& body, const char* method, Completion<T> completion) {
        return send<T>(
            path, queryItems,
            [&](std::string url) { return JSONRequest<T>(body, std::move(url), method); },
            std::move(completion));
    }
    template <class T>
    RequestTask sendWithoutBody(std::string_view path, const std::vector<URLQueryItem>& queryItems,
                                const char* method, Completion<T> completion) {
        return send<T>(
            path, queryItems,
            [&](std::string url) { return JSONRequest<T>(std::move(url), method); },
            std::move(completion));
    }
    // The request is built before this returns, so the body is read where
    // it is: an upload is never copied on its way into the request.
    template <class T, class Body>
    RequestTask sendMultipart(std::string_view path, const Body& body, Completion<T> completion) {
        return send<T>(
            path, {},
            [&](std::string url) {
                return MultipartFormDataRequest<T>::borrowing(body, std::move(url), "POST");
            },
            std::move(completion));
    }
    template <class T, class Body>
    RequestTask sendMultipartTaking(std::string_view path, Body&& body, Completion<T> completion) {
        return send<T>(
            path, {},
            [&](std::string url) {
                return MultipartFormDataRequest<T>::consuming(std::move(body), std::move(url),
                                                              "POST");
            },
            std::move(completion));
    }
    // Sends a copy of the query that asks for a stream; the caller's query
    // is left as it was.
    template <class T, class Query>
    RequestTask sendStreaming(std::string_view path, const Query& query, OnResult<T> onResult,
                              StreamCompletion completion) {
        std::string url;
        try {
            url = buildURL(path);
        } catch (...) {
            if (completion) completion(std::current_exception());
            return {};
        }
        return performStreamingRequest<T>(
            JSONRequest<T>(streamingCopy(query), std::move(url), "POST"), std::move(onResult),
            std::move(completion));
    }

private:
    template <class T, class MakeRequest>
    RequestTask send(std::string_view path, const std::vector<URLQueryItem>& queryItems,
                     MakeRequest makeRequest, Completion<T> completion) {
        std::string url;
        try {
            url = buildURL(path, queryItems);
        } catch (...) {
            if (completion) completion(Result<T>::failure(std::current_exception()));
            return {};
        }
        return performRequest<T>(makeRequest(std::move(url)), std::move(completion));
    }

    std::shared_ptr<URLSessionProtocol> session_;
    std::shared_ptr<StreamRegistry> streams_ = std::make_shared<StreamRegistry>();
};

template <class T>
RequestTask OpenAIProtocol::performRequest(const URLRequestBuildable<T>& request,
                                           Completion<T> completion) {
    URLRequest urlRequest;
    try {
        urlRequest = request.build(requestSource());
    } catch (...) {
        if (completion) completion(Result<T>::failure(std::current_exception()));
        return {};
    }
    // A file's content (as text or bytes) may be large; every other answer
    // is one JSON record.
    constexpr bool fileContent = std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>;
    urlRequest.maxResponseBytes = fileContent ? maxFileContentBytes : maxAnswerBytes;
    auto task = session_->dataTask(
        std::move(urlRequest), [completion = std::move(completion), reader = responseReader()](
                                   std::optional<Bytes> body, std::optional<HTTPResponse> response,
                                   std::exception_ptr error) {
            auto result = decodeResponse<T>(std::move(body), response, std::move(error), reader);
            if (completion) completion(std::move(result));
        });
    task->resume();
    return RequestTask::of(task);
}

template <class T>
RequestTask OpenAIProtocol::performStreamingRequest(const URLRequestBuildable<T>& request,
                                                    OnResult<T> onResult,
                                                    StreamCompletion completion) {
    URLRequest urlRequest;
    try {
        urlRequest = request.build(requestSource());
    } catch (...) {
        if (completion) completion(std::current_exception());
        return {};
    }
    urlRequest.maxResponseBytes = maxStreamBytes;
    auto stream = StreamingSession<T>::make(std::move(urlRequest), session_);
    stream->onReceiveContent = [onResult](StreamingSession<T>&, T chunk) {
        if (onResult) onResult(Result<T>::success(std::move(chunk)));
    };
    stream->onProcessingError = [onResult](StreamingSession<T>&, std::exception_ptr error) {
        if (onResult) onResult(Result<T>::failure(std::move(error)));
    };
    // Held weakly: a released client's streams still run and report; only
    // the bookkeeping is skipped.
    stream->onComplete = [registry = std::weak_ptr<StreamRegistry>(streams_),
                          completion = std::move(completion)](StreamingSession<T>& session,
                                                              std::exception_ptr error) {
        if (auto streams = registry.lock()) streams->remove(&session);
        if (completion) completion(std::move(error));
    };
    // Listed before it starts, so an immediate end cannot race the listing.
    streams_->add(stream);
    stream->perform();
    return RequestTask::of(stream);
}

}  // namespace morlane
