/*
 * Carries one user message through a chain of service requests, where each answer starts the next:
 * thread message, run, poll, pages of replies, names of cited files. Completions made by step
 * bring an answer to the main thread and pass it to the next member function, so the turn's own
 * fields need no lock. RunState is the exception, as the transport's thread writes the run's id
 * there while a stop may be reading it. An error on the way goes to the host and ends the turn.
 */
#include "engine/AssistantTurn.h"

#include <algorithm>
#include <cassert>
#include <chrono>

#include "foundation/LocalizedText.h"
#include "platform/Console.h"

namespace morlane {

namespace {

// The number of messages asked for per request, not a limit on replies: pageRead asks again from
// the last id, so 45 messages come as 20, 20 and 5.
constexpr std::int64_t pageSize = 20;

// The run asked for tool output; this client answers no tool calls, so the
// run can only wait until it expires.
const std::string& requiresActionDetail() {
    // Begins with a colon because runEnded appends it directly to the localized failure text.
    static const std::string detail =
        ": the assistant is waiting for the output of a tool, which this app does not provide";
    return detail;
}

}  // namespace

// The parameters have been moved from when threadId_ is set, so it reads the members;
// conversation_ and message_ must therefore stay declared before it. The message's own
// conversation id wins, and the conversation's id serves when that is empty.
AssistantTurn::AssistantTurn(const Context& context, std::shared_ptr<ChatConversation> conversation,
                             std::shared_ptr<ChatMessage> message)
    : context_(context),
      conversation_(std::move(conversation)),
      message_(std::move(message)),
      threadId_(message_->conversationId.empty() ? conversation_->id : message_->conversationId),
      relay_(context.scheduler) {}

// A turn that ended by itself passes through cancel too. A run marked over is then left alone,
// while one whose state could not be read is still cancelled on the service.
AssistantTurn::~AssistantTurn() {
    cancel();
}

// The first request is made here and not in the constructor, because step needs weak_from_this,
// which is empty until make_shared has returned. When regenerating, the message must already carry
// its thread message id, since readReplies lists what comes after it.
std::shared_ptr<AssistantTurn> AssistantTurn::start(const Context& context,
                                                    std::shared_ptr<ChatConversation> conversation,
                                                    std::shared_ptr<ChatMessage> message,
                                                    bool regenerating) {
    assert(context.scheduler.isMainThread());
    auto turn =
        std::make_shared<AssistantTurn>(context, std::move(conversation), std::move(message));
    if (regenerating) {
        turn->createRun();
    } else {
        turn->sendThreadMessage();
    }
    return turn;
}

// A completion that brings the answer to the main thread and goes on with
// `next`, unless the turn was cancelled or dropped meanwhile.
template <class T, class Step>
AssistantService::Completion<T> AssistantTurn::step(Step next) {
    // Set while the request's arguments are built, so the turn counts as waiting before the
    // request goes out.
    waiting_ = true;
    // Holds the turn weakly, so a request still under way does not keep a dropped turn alive.
    return relay_.relay([weak = weak_from_this(), next](Result<T> result) {
        auto self = weak.lock();
        if (!self || self->cancelled_) return;
        // Cleared before the next step runs, because that step may store the handle of a new
        // request and set waiting_ again; clearing afterwards would wipe out both.
        self->inFlight_ = {};
        self->waiting_ = false;
        (self.get()->*next)(std::move(result));
    });
}

void AssistantTurn::cancel() {
    if (cancelled_) return;
    // Set before anything is stopped, so an answer already on its way to the main thread is
    // ignored by step and by the poll's callback.
    cancelled_ = true;
    finished_ = true;
    waiting_ = false;
    if (poll_) poll_->stop();
    inFlight_.cancel();
    inFlight_ = {};
    {
        // If the creation's answer came first, the run's id is known and cancelRun below uses it;
        // if it comes later, runCreation finds stopped set and cancels the run itself. The lock is
        // released before cancelRun, which takes the same mutex.
        std::lock_guard lock(run_->mutex);
        run_->stopped = true;
    }
    cancelRun(run_, context_.service, threadId_);
}

// The message joins the conversation before the service has answered, so it is there even if the
// request fails; it is saved only in threadMessageCreated.
void AssistantTurn::sendThreadMessage() {
    context_.host.appendMessage(*conversation_, message_);
    ThreadCreate::Message create{
        .role = message_->role, .content = message_->content, .fileIds = {}};
    for (const auto& file : message_->files) create.fileIds.push_back(file->id);
    inFlight_ = context_.service->createThreadMessage(
        threadId_, create, step<ThreadMessage>(&AssistantTurn::threadMessageCreated));
}

void AssistantTurn::threadMessageCreated(Result<ThreadMessage> result) {
    if (!result.isSuccess()) return fail(result.error());
    const auto& id = result.value().id;
    // This id is also the cursor from which readReplies starts, which keeps the question and
    // everything before it out of the listing.
    message_->messageId = id;
    for (const auto& file : message_->files) file->messageId = id;
    // The conversation is stored once its first message exists on the thread.
    if (conversation_->messages.size() == 1) context_.host.saveConversation(conversation_);
    context_.host.saveMessage(message_);
    createRun();
}

// Both a new message and a regeneration arrive here. The placeholder is made before the request,
// so the conversation has a reply to show as loading while the run works.
void AssistantTurn::createRun() {
    placeholder_ = context_.host.makePlaceholderReply(conversation_);
    context_.host.setLoadingMessage(conversation_->id, placeholder_);
    const auto model = context_.host.selectedModel();
    // Without a selected model the run's model stays unset, and the instructions are built for an
    // empty model name.
    RunCreate create{.assistantId = conversation_->prompt.id,
                     .model = model,
                     .instructions = context_.host.systemPrompt(conversation_->prompt,
                                                                model.value_or(std::string())),
                     .tools = std::nullopt};
    // Not stopped halfway: a run the service has made must be known, so a
    // stop that came meanwhile can cancel it.
    context_.service->createThreadRun(threadId_, create,
                                      runCreation(run_, context_.service->pinned(), threadId_,
                                                  step<RunResult>(&AssistantTurn::runCreated)));
}

AssistantService::Completion<RunResult> AssistantTurn::runCreation(
    std::shared_ptr<RunState> run, std::shared_ptr<AssistantService> service, std::string threadId,
    AssistantService::Completion<RunResult> then) {
    // Captures nothing of the turn itself, so it can still cancel the run after the turn is gone.
    return [run = std::move(run), service = std::move(service), threadId = std::move(threadId),
            then = std::move(then)](Result<RunResult> result) {
        bool stopped = false;
        {
            // Storing the id and reading stopped under one lock leaves no gap in which a stop
            // could miss the id and also go unnoticed here.
            std::lock_guard lock(run->mutex);
            if (result.isSuccess()) run->runId = result.value().id;
            stopped = run->stopped;
        }
        // When the creation failed there is no id, and cancelRun returns without a request.
        if (stopped) return cancelRun(run, service, threadId);
        then(std::move(result));
    };
}

void AssistantTurn::runCreated(Result<RunResult> result) {
    if (!result.isSuccess()) return fail(result.error());
    const auto& run = result.value();
    message_->runId = run.id;
    // The callback checks cancelled_ itself because the poll's result does not pass through step.
    poll_ = AssistantRunPoll::start(context_.scheduler, context_.service, threadId_, run.id,
                                    [weak = weak_from_this()](Result<RunResult> end) {
                                        auto self = weak.lock();
                                        if (self && !self->cancelled_)
                                            self->runEnded(std::move(end));
                                    });
}

void AssistantTurn::runEnded(Result<RunResult> result) {
    // A run whose state could not be read may still be going; a stop cancels it.
    if (!result.isSuccess()) return fail(result.error());
    using Status = RunResult::Status;
    const auto status = result.value().status;
    // Such a run is still open on the service, so it is cancelled before markRunOver, after which
    // cancelRun would do nothing.
    if (status == Status::requiresAction) {
        cancelRun(run_, context_.service, threadId_);
        return fail(ChatError::fail(LocalizedText::requestFail.value() + requiresActionDetail()));
    }
    // From here on a cancel, or the destructor, sends no cancel request for this run.
    markRunOver();
    switch (status) {
        case Status::completed:
            return readReplies(message_->messageId);
        case Status::cancelling:
        case Status::cancelled:
            return fail(ChatError::cancel());
        default:  // failed, expired
            return fail(ChatError::fail(LocalizedText::requestFail.value()));
    }
}

// Asks for the oldest messages first, so the last one on a page is the cursor for the next. The
// cursor is kept in cursor_ for pageRead to compare with.
void AssistantTurn::readReplies(std::optional<std::string> after) {
    cursor_ = after;
    PageQuery query{.limit = pageSize, .order = PageQuery::Order::asc, .after = std::move(after)};
    inFlight_ = context_.service->threadMessages(
        query, threadId_, step<ThreadMessageDatas>(&AssistantTurn::pageRead));
}

void AssistantTurn::pageRead(Result<ThreadMessageDatas> result) {
    if (!result.isSuccess()) {
        context_.host.clearLoadingMessage(conversation_->id);
        return fail(result.error());
    }
    const auto& page = result.value();
    std::string runId;
    {
        // Copied under the lock, since the transport's thread writes the id.
        std::lock_guard lock(run_->mutex);
        runId = run_->runId.value_or(std::string());
    }
    // Shown already, or gathered from an earlier page.
    const auto shown = [&](const std::string& id) {
        return std::ranges::any_of(conversation_->messages,
                                   [&](const auto& m) { return m->messageId == id; }) ||
               std::ranges::any_of(replies_, [&](const auto& m) { return m.id == id; });
    };
    // Only this run's answers: an answer the user deleted before asking
    // again belongs to an earlier run and stays away.
    for (const auto& message : page.data) {
        if (message.runId == runId && !shown(message.id)) replies_.push_back(message);
    }
    // A page that does not move the cursor on would be asked for forever.
    if (page.hasMore && !page.data.empty() && page.data.back().id != cursor_)
        return readReplies(page.data.back().id);
    // Sorted once all pages are in; replies with the same creation time keep the order in which
    // the service listed them.
    std::ranges::stable_sort(replies_, {}, &ThreadMessage::createdAt);
    buildNextReply();
}

// Works as a loop spread over asynchronous steps: with two replies next_ goes from 0 to 1 to 2,
// and the third call ends the turn. An empty list ends it at once.
void AssistantTurn::buildNextReply() {
    if (next_ == replies_.size()) {
        context_.host.clearLoadingMessage(conversation_->id);
        return finish();
    }
    citedFiles_ = ThreadReply::citedFileIds(replies_[next_]);
    // Names are kept for one reply only, so a file cited by two replies is looked up for each.
    fileNames_.clear();
    lookUpCitedFile();
}

// Looks up one name at a time and is called again by fileLookedUp until none is missing. An id
// cited twice costs one request, because the map already holds it the second time.
void AssistantTurn::lookUpCitedFile() {
    const auto missing = std::ranges::find_if(
        citedFiles_, [&](const std::string& id) { return !fileNames_.contains(id); });
    if (missing == citedFiles_.end()) {
        placeReply(replies_[next_++]);
        return buildNextReply();
    }
    // Remembered for fileLookedUp, which stores the name under this id; that works because only
    // one lookup runs at a time.
    lookingUp_ = *missing;
    inFlight_ =
        context_.service->retrieveFile(lookingUp_, step<FileResult>(&AssistantTurn::fileLookedUp));
}

void AssistantTurn::fileLookedUp(Result<FileResult> result) {
    // Replies placed before the failed lookup stay in the conversation; this one and those after
    // it are not added.
    if (!result.isSuccess()) {
        context_.host.clearLoadingMessage(conversation_->id);
        return fail(result.error());
    }
    fileNames_[lookingUp_] = result.value().filename;
    lookUpCitedFile();
}

void AssistantTurn::placeReply(const ThreadMessage& source) {
    auto reply = ThreadReply::from(source, fileNames_);
    auto& host = context_.host;
    const auto token = ThreadReply::tokenEstimate(host.countTokens(reply.content), reply.role);
    const auto& messages = conversation_->messages;
    // Checked now, not when the run completed: the user may have stopped or
    // deleted while the files were looked up.
    if (!filled_ && placeholder_ && !messages.empty() && messages.back()->id == placeholder_->id) {
        // The placeholder is changed in place and keeps its own id, while messageId takes the
        // service's id, by which pageRead recognises it as shown.
        placeholder_->isPlaceholder = false;
        placeholder_->content = std::move(reply.content);
        for (const auto& file : reply.files) file->messageId = placeholder_->id;
        placeholder_->files = std::move(reply.files);
        placeholder_->token = token;
        placeholder_->fontSize = host.fontSize();
        placeholder_->role = reply.role;
        placeholder_->messageId = source.id;
        placeholder_->isLoaded = true;
        filled_ = true;
        host.messageChanged(*conversation_, placeholder_);
        host.saveMessage(placeholder_);
        return;
    }
    // Reached by the second and later replies, and by the first when the placeholder is no longer
    // the last message.
    auto message = std::make_shared<ChatMessage>(
        source.id, std::nullopt, conversation_->id, reply.role, std::move(reply.content),
        std::chrono::system_clock::now(), token, host.fontSize(), std::move(reply.files), false);
    message->isLoaded = true;
    host.appendMessage(*conversation_, message);
    host.saveMessage(message);
}

void AssistantTurn::fail(std::exception_ptr error) {
    fail(ChatError::from(error));
}

// Leaves the run's state as it is, so a run that may still be going can be cancelled later.
void AssistantTurn::fail(const ChatError& error) {
    context_.host.recordError(conversation_->id, error);
    finish();
}

void AssistantTurn::finish() {
    finished_ = true;
}

void AssistantTurn::markRunOver() {
    std::lock_guard lock(run_->mutex);
    run_->over = true;
}

// Static, so that runCreation can call it without a turn. It may run on either thread, and the
// over flag lets at most one cancel request out.
void AssistantTurn::cancelRun(const std::shared_ptr<RunState>& run,
                              const std::shared_ptr<AssistantService>& service,
                              const std::string& threadId) {
    std::string runId;
    {
        std::lock_guard lock(run->mutex);
        // Without an id there is nothing to name to the service yet; runCreation cancels the run
        // once the id arrives.
        if (!run->runId || run->over) return;
        run->over = true;
        // Copied so that the request is made outside the lock.
        runId = *run->runId;
    }
    service->cancelThreadRun(threadId, runId, [](Result<RunResult> result) {
        if (!result.isSuccess()) consoleLine("取消失败:" + textDescription(result.error()));
    });
}

}  // namespace morlane
