#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ai-client/OpenAIProtocol.h"
#include "ai-client/RequestTask.h"
#include "ai-client/Result.h"
#include "ai-records/File.h"
#include "ai-records/Run.h"
#include "ai-records/Thread.h"
#include "ai-records/ThreadMessage.h"

namespace morlane {

// The operations of the AI service that an assistants-API conversation
// needs: thread messages, runs and the names of cited files. Answers come on
// the transport's thread; each call returns a handle that stops it.
class AssistantService {
public:
    template <class T>
    using Completion = std::function<void(Result<T>)>;

    virtual ~AssistantService() = default;

    virtual RequestTask createThreadMessage(const std::string& threadId,
                                            const ThreadCreate::Message& create,
                                            Completion<ThreadMessage> completion) = 0;
    virtual RequestTask threadMessages(const PageQuery& query, const std::string& threadId,
                                       Completion<ThreadMessageDatas> completion) = 0;
    virtual RequestTask createThreadRun(const std::string& threadId, const RunCreate& create,
                                        Completion<RunResult> completion) = 0;
    virtual RequestTask retrieveThreadRun(const std::string& threadId, const std::string& runId,
                                          Completion<RunResult> completion) = 0;
    virtual RequestTask cancelThreadRun(const std::string& threadId, const std::string& runId,
                                        Completion<RunResult> completion) = 0;
    virtual RequestTask retrieveFile(const std::string& fileId,
                                     Completion<FileResult> completion) = 0;

    // The service as it stands now, for calls made later from another
    // thread: it keeps today's client whatever is rebuilt meanwhile, and
    // reads nothing that the main thread changes.
    virtual std::shared_ptr<AssistantService> pinned() = 0;
};

// The service as the chosen back end's client offers it. The client is
// asked for at each call, so a client rebuilt after a settings change is
// used from the next request on; without a client a call fails at once.
class ClientAssistantService final : public AssistantService {
public:
    using ClientSource = std::function<std::shared_ptr<OpenAIProtocol>()>;

    explicit ClientAssistantService(ClientSource client) : client_(std::move(client)) {}

    RequestTask createThreadMessage(const std::string& threadId,
                                    const ThreadCreate::Message& create,
                                    Completion<ThreadMessage> completion) override;
    RequestTask threadMessages(const PageQuery& query, const std::string& threadId,
                               Completion<ThreadMessageDatas> completion) override;
    RequestTask createThreadRun(const std::string& threadId, const RunCreate& create,
                                Completion<RunResult> completion) override;
    RequestTask retrieveThreadRun(const std::string& threadId, const std::string& runId,
                                  Completion<RunResult> completion) override;
    RequestTask cancelThreadRun(const std::string& threadId, const std::string& runId,
                                Completion<RunResult> completion) override;
    RequestTask retrieveFile(const std::string& fileId, Completion<FileResult> completion) override;
    std::shared_ptr<AssistantService> pinned() override;

private:
    // The current client, or null after failing `completion`.
    template <class T>
    std::shared_ptr<OpenAIProtocol> clientOrFail(const Completion<T>& completion) const;

    ClientSource client_;
};

// The error of a call made while no client could be built.
class NoClientError : public std::runtime_error {
public:
    NoClientError() : std::runtime_error("No AI service client is configured") {}
};

}  // namespace morlane
