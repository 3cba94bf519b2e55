// The assistant library's operations: create, update and delete assistants
// and detach their files, on the AI service first and then here.

#include <algorithm>
#include <cassert>

#include "ai-client/HTTPStatusError.h"
#include "engine/AssistantNoLongerExistsError.h"
#include "engine/AssistantService.h"
#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatIconLoading.h"
#include "engine/ChatStore.h"
#include "platform/Console.h"
#include "platform/Scheduler.h"
#include "platform/TransportError.h"

namespace morlane {

namespace {

// Fills the create and the update body alike, so both types must have these members, declared in
// this order, as designated initializers require. An update therefore sends the whole set of
// values, not just the changed ones.
template <class Body>
Body serviceBody(const ChatAssistant& assistant) {
    Body body{.model = assistant.model,
              .name = assistant.name,
              .instructions = assistant.instructions,
              .description = assistant.description,
              .tools = assistant.tools,
              .fileIds = {},
              .metadata = {}};
    // The service is given the ids only, so each file must already have been uploaded under its
    // id.
    for (const auto& file : assistant.files) body.fileIds.push_back(file->id);
    return body;
}

// The service does not know the assistant or file (any more): for a
// deletion, what was asked for is already so.
bool isNotFound(std::exception_ptr error) {
    // Rethrowing is the way to get at the error's type, and it needs a non-null pointer; callers
    // check for a failed result first. A 404 in either error type gives true, a 500 gives false.
    try {
        std::rethrow_exception(error);
    } catch (const APIErrorResponse& e) {
        return e.statusCode == 404;
    } catch (const HTTPStatusError& e) {
        return e.statusCode() == 404;
    } catch (...) {
        // Other errors, such as a lost connection, say nothing about whether the item still
        // exists, so the deletion must not go on.
        return false;
    }
}

// Runs `start` on the main thread as a task that ends with the completion
// `start` is given, so a cancel reaches its request until then. A throw
// reaches `failed`.
template <class Completion, class Start, class Failed>
Task libraryTask(Scheduler& scheduler, std::weak_ptr<ChatAssistantLibrary> weak,
                 Completion completion, Start start, Failed failed) {
    // The task stays open until the completion has run. It then ends with null even when the
    // outcome is a failure, because the completion has already been given that error.
    return runTask(
        scheduler,
        [weak, start, completion](const Task& task, TaskCompletion done) {
            // When the library is gone before the task starts, the task ends without calling the
            // completion.
            auto self = weak.lock();
            if (!self) return done(nullptr);
            start(*self, task, Completion([completion, done](auto outcome) {
                completion(std::move(outcome));
                done(nullptr);
            }));
        },
        failed);
}

}  // namespace

// The relay takes the scheduler from services_, as the parameter has been moved from; services_
// must therefore be declared before relay_.
ChatAssistantLibrary::ChatAssistantLibrary(Services services)
    : services_(std::move(services)), relay_(services_.scheduler) {
    // The list begins as a copy of what is stored, and the operations below keep the two in step
    // themselves.
    assistants_.set(services_.store.fetchAllAssistants());
}

// After shutDown this closes the relay a second time, so close must bear being repeated.
ChatAssistantLibrary::~ChatAssistantLibrary() {
    assertMainThread();
    relay_.close();
}

void ChatAssistantLibrary::shutDown() {
    assertMainThread();
    relay_.close();
}

// Checks only in builds with asserts enabled; with NDEBUG defined it does nothing.
void ChatAssistantLibrary::assertMainThread() const {
    assert(services_.scheduler.isMainThread());
}

void ChatAssistantLibrary::setChatIcons(std::vector<MorlaneIcon> icons) {
    assertMainThread();
    chatIcons_.set(std::move(icons));
}

void ChatAssistantLibrary::setIsLoadingChatIcons(bool loading) {
    assertMainThread();
    isLoadingChatIcons_.set(loading);
}

void ChatAssistantLibrary::setIsUploadLoadingChatIcons(bool uploading) {
    assertMainThread();
    isUploadLoadingChatIcons_.set(uploading);
}

// Replaces the whole list, so code that goes on after a service answer has to find its assistant
// again by id, as removeAssistant does.
void ChatAssistantLibrary::setAssistants(std::vector<ChatAssistant> assistants) {
    assertMainThread();
    assistants_.set(std::move(assistants));
}

void ChatAssistantLibrary::loadChatIcons() {
    // Without an icon loading the call does nothing, and the icons and their loading flag stay as
    // they are.
    if (services_.icons) services_.icons->loadChatIcons(*this);
}

void ChatAssistantLibrary::finishIconUpload(Result<MorlaneIcon> uploaded,
                                            std::function<void(std::exception_ptr)> completion) {
    assertMainThread();
    if (services_.icons)
        return services_.icons->finishIconUpload(*this, std::move(uploaded), std::move(completion));
    // Without an icon loading nothing is kept; the picker still hears back.
    relay_.relay([weak = weak_from_this(), error = uploaded.error(), completion] {
        auto self = weak.lock();
        if (!self) return;
        // The completion may be empty here. The upload flag is lowered after it has been called.
        if (completion) completion(error);
        self->setIsUploadLoadingChatIcons(false);
    })();
}

// Returns a copy, so the result stays valid when the list is replaced. Its files are shared
// pointers, and so still the same objects as in the list.
std::optional<ChatAssistant> ChatAssistantLibrary::listedAssistant(const std::string& id) const {
    for (const auto& assistant : assistants_.value())
        if (assistant.id == id) return assistant;
    return std::nullopt;
}

// ---- create ----------------------------------------------------------------

Task ChatAssistantLibrary::createAssistant(ChatAssistant assistant, CreateCompletion completion) {
    // The assistant is held by the task as its own copy, so later changes to the caller's fields
    // do not reach the request, though the file objects are shared.
    return libraryTask(
        services_.scheduler, weak_from_this(), completion,
        [assistant = std::move(assistant)](ChatAssistantLibrary& self, const Task& task,
                                           CreateCompletion done) {
            self.startCreateAssistant(task, assistant, std::move(done));
        },
        [completion](std::exception_ptr error) {
            // A throw is turned into a failed result, since this completion has no separate
            // argument for errors.
            completion(Result<ChatAssistant>::failure(error));
        });
}

void ChatAssistantLibrary::startCreateAssistant(const Task& task, ChatAssistant assistant,
                                                CreateCompletion completion) {
    assertMainThread();
    // From here on each outcome must be reported through finish, which makes the one matching end;
    // calling completion directly would leave the loading flag raised.
    assistantLoading_.begin();
    const CreateCompletion finish = [weak = weak_from_this(),
                                     completion](Result<ChatAssistant> result) {
        // The library may be gone by now; the caller is told all the same.
        if (auto self = weak.lock()) self->assistantLoading_.end();
        completion(std::move(result));
    };
    // A chat assistant has no counterpart on the service, so no client is passed and a failed save
    // has nothing to undo there.
    if (assistant.api == ChatAPI::chat) return storeNewAssistant(std::move(assistant), {}, finish);
    const auto client = services_.backEnd->openAIClient();
    if (!client) return finish(Result<ChatAssistant>::failure(NoClientError()));
    // The answer's callback keeps the client, so that undoing a failed save goes to the one that
    // made the assistant, even if the back end has a new client by then.
    const auto request = client->createAssistant(
        serviceBody<AssistantCreate>(assistant),
        relay_.relay([weak = weak_from_this(), assistant, client,
                      finish](Result<AssistantResult>& created) mutable {
            auto self = weak.lock();
            if (!self) return;
            if (!created.isSuccess())
                return finish(Result<ChatAssistant>::failure(created.error()));
            // The files are shared with the editor's copy: they all learn
            // the service's id before any row is written.
            assistant.id = created.value().id;
            for (const auto& file : assistant.files) file->assistantId = assistant.id;
            self->storeNewAssistant(std::move(assistant), client, finish);
        }));
    // Ties the request to the task, so cancelling the task stops the request too.
    task.onCancel([request] { request.cancel(); });
}

void ChatAssistantLibrary::storeNewAssistant(ChatAssistant assistant,
                                             const std::shared_ptr<OpenAIProtocol>& client,
                                             const CreateCompletion& finish) {
    // Listed before it is saved, so the views see it at once; a failed save takes it out again by
    // id.
    assistants_.update([&](auto& list) { list.push_back(assistant); });
    // Saves the assistant together with its files, which is why the files must carry the
    // assistant's id before this point.
    const SaveResult saved = services_.store.saveAssistantWithFiles(assistant);
    if (succeeded(saved)) return finish(Result<ChatAssistant>::success(std::move(assistant)));
    // Not stored, it would be gone at the next start: it leaves the list, and
    // the service assistant made for it goes too, as far as it can.
    assistants_.update([&](auto& list) {
        std::erase_if(list, [&](const ChatAssistant& a) { return a.id == assistant.id; });
    });
    // Null for a chat assistant. Otherwise the deletion is sent without waiting for its answer,
    // and a failure is only logged, because the caller is to hear of the database error and not of
    // the cleanup.
    if (client) {
        client->deleteAssistant(assistant.id, [id = assistant.id](Result<AssistantResultDelete> r) {
            if (!r.isSuccess())
                consoleLine("The service assistant " + id +
                            " of a failed save stays: " + textDescription(r.error()));
        });
    }
    // Taking the error out of the result is valid only here, after succeeded has returned false.
    finish(Result<ChatAssistant>::failure(std::get<DatabaseError>(saved)));
}

// ---- update ----------------------------------------------------------------

Task ChatAssistantLibrary::updateAssistant(ChatAssistant assistant, LibraryCompletion completion) {
    // The completion serves for throws as well, since it takes an error pointer in either case.
    return libraryTask(
        services_.scheduler, weak_from_this(), completion,
        [assistant = std::move(assistant)](ChatAssistantLibrary& self, const Task& task,
                                           LibraryCompletion done) {
            self.startUpdateAssistant(task, assistant, std::move(done));
        },
        completion);
}

void ChatAssistantLibrary::startUpdateAssistant(const Task& task, const ChatAssistant& assistant,
                                                LibraryCompletion completion) {
    assertMainThread();
    // This check and the one for chat assistants come before begin, so they may call the
    // completion directly.
    if (!listedAssistant(assistant.id))
        return completion(std::make_exception_ptr(AssistantNoLongerExistsError()));
    // Nothing of a chat assistant lives on the service.
    if (assistant.api == ChatAPI::chat) return completion(nullptr);
    assistantLoading_.begin();
    // Pairs the begin above with one end on each outcome, including the missing client.
    const LibraryCompletion finish = [weak = weak_from_this(), completion](std::exception_ptr e) {
        if (auto self = weak.lock()) self->assistantLoading_.end();
        completion(e);
    };
    const auto client = services_.backEnd->openAIClient();
    if (!client) return finish(std::make_exception_ptr(NoClientError()));
    // Hands on the answer's error as it stands, which relies on error being null for a success.
    // Nothing is written to the list or the store here.
    const auto request = client->updateAssistant(
        assistant.id, serviceBody<AssistantUpdate>(assistant),
        relay_.relay([finish](Result<AssistantResult>& updated) { finish(updated.error()); }));
    task.onCancel([request] { request.cancel(); });
}

// ---- delete ----------------------------------------------------------------

Task ChatAssistantLibrary::deleteAssistant(ChatAssistant assistant, LibraryCompletion completion) {
    return libraryTask(
        services_.scheduler, weak_from_this(), completion,
        [assistant = std::move(assistant)](ChatAssistantLibrary& self, const Task& task,
                                           LibraryCompletion done) {
            self.startDeleteAssistant(task, assistant, std::move(done));
        },
        completion);
}

void ChatAssistantLibrary::startDeleteAssistant(const Task& task, const ChatAssistant& assistant,
                                                LibraryCompletion completion) {
    assertMainThread();
    // The default assistant is never removed; the request is answered with null, as a success.
    if (assistant.id == ChatAssistant::defaultAssistantId) return completion(nullptr);
    const auto listed = listedAssistant(assistant.id);
    // An assistant that is not listed counts as deleted already, so deleting twice is no error.
    if (!listed) return completion(nullptr);
    assistantLoading_.begin();
    const LibraryCompletion finish = [weak = weak_from_this(), completion](std::exception_ptr e) {
        if (auto self = weak.lock()) self->assistantLoading_.end();
        completion(e);
    };
    // Goes by the listed copy and not the caller's, which may be out of date.
    if (listed->api == ChatAPI::chat) return removeAssistant(*listed, finish);
    const auto client = services_.backEnd->openAIClient();
    if (!client) return finish(std::make_exception_ptr(NoClientError()));
    // The service goes first: if it refuses, the assistant stays listed and stored, and the user
    // can try again. A 404 passes as deleted, so an assistant already gone there can still be
    // removed here.
    const auto request = client->deleteAssistant(
        assistant.id, relay_.relay([weak = weak_from_this(), assistant,
                                    finish](Result<AssistantResultDelete>& deleted) {
            auto self = weak.lock();
            if (!self) return;
            if (!deleted.isSuccess() && !isNotFound(deleted.error()))
                return finish(deleted.error());
            self->removeAssistant(assistant, finish);
        }));
    task.onCancel([request] { request.cancel(); });
}

void ChatAssistantLibrary::removeAssistant(const ChatAssistant& assistant,
                                           const LibraryCompletion& finish) {
    // Looked up again: a cloud fetch may have reloaded the list meanwhile,
    // with the files as they are stored now.
    ChatAssistant removed = listedAssistant(assistant.id).value_or(assistant);
    // Joins both sets of files by id, so that none known to either side is missed: with a and b
    // listed and b and c passed in, removed ends up with a, b and c.
    for (const auto& file : assistant.files)
        if (std::ranges::none_of(removed.files, [&](const auto& f) { return f->id == file->id; }))
            removed.files.push_back(file);
    // Taken by id, so this also works when the list was reloaded and holds a different copy.
    assistants_.update([&](auto& list) {
        std::erase_if(list, [&](const ChatAssistant& a) { return a.id == assistant.id; });
    });
    // Can be captured by reference because deleteStoredAssistant calls back before it returns;
    // finish then sees the final value.
    std::exception_ptr failure;
    deleteStoredAssistant(removed, [&](const SaveResult& result) {
        if (!succeeded(result)) failure = std::make_exception_ptr(std::get<DatabaseError>(result));
    });
    finish(failure);
}

// Turns the store's exception into a result for the callback, which may be empty. Only
// DatabaseError is caught; other exceptions pass on to the caller.
void ChatAssistantLibrary::deleteStoredAssistant(const ChatAssistant& assistant,
                                                 const SaveCompletion& completion) {
    try {
        services_.store.deleteAssistant(assistant);
    } catch (const DatabaseError& error) {
        consoleLine(std::string("删除异常:") + error.what());
        if (completion) completion(error);
        // Without this return the callback would be called a second time, with success.
        return;
    }
    if (completion) completion(true);
}

// ---- detach a file ---------------------------------------------------------

Task ChatAssistantLibrary::deleteAssistantFile(std::shared_ptr<ChatAssistantFile> file,
                                               ChatAssistant assistant,
                                               LibraryCompletion completion) {
    // The file is held by shared pointer until the task has ended, so the editor may drop its own
    // copy meanwhile.
    return libraryTask(
        services_.scheduler, weak_from_this(), completion,
        [file = std::move(file), assistant = std::move(assistant)](
            ChatAssistantLibrary& self, const Task& task, LibraryCompletion done) {
            self.startDeleteAssistantFile(task, file, assistant, std::move(done));
        },
        completion);
}

// Unlike the other operations this one does not touch assistantLoading_, so its outcomes go
// straight to the completion.
void ChatAssistantLibrary::startDeleteAssistantFile(const Task& task,
                                                    std::shared_ptr<ChatAssistantFile> file,
                                                    const ChatAssistant& assistant,
                                                    LibraryCompletion completion) {
    assertMainThread();
    // Added in the editor and never stored: nothing to detach.
    if (!file || file->assistantId.empty()) return completion(nullptr);
    // The local half of the work, shared by both paths: a chat assistant runs it at once, others
    // once the service has detached the file.
    const auto removeRow = [weak = weak_from_this(), file, completion] {
        auto self = weak.lock();
        if (!self) return;
        // Filled in before deleteStoredAssistantFile returns, and still null if the row was
        // deleted.
        std::exception_ptr failure;
        self->deleteStoredAssistantFile(*file, [&](const SaveResult& result) {
            if (!succeeded(result))
                failure = std::make_exception_ptr(std::get<DatabaseError>(result));
        });
        completion(failure);
    };
    if (assistant.api == ChatAPI::chat) return removeRow();
    const auto client = services_.backEnd->openAIClient();
    if (!client) return completion(std::make_exception_ptr(NoClientError()));
    // The row is removed only after the service's answer, so a failed request leaves the file
    // attached in both places.
    const auto request = client->deleteAssistantFile(
        assistant.id, file->id,
        relay_.relay([removeRow, completion](Result<AssistantFileResultDelete>& detached) {
            // A file the service no longer knows is treated as detached, so its row can still be
            // removed.
            if (!detached.isSuccess() && !isNotFound(detached.error()))
                return completion(detached.error());
            removeRow();
        }));
    task.onCancel([request] { request.cancel(); });
}

// Works as deleteStoredAssistant does, for a single file's row: one call of the callback, with
// either the database error or true.
void ChatAssistantLibrary::deleteStoredAssistantFile(const ChatAssistantFile& file,
                                                     const SaveCompletion& completion) {
    try {
        services_.store.deleteAssistantFile(file);
    } catch (const DatabaseError& error) {
        consoleLine(std::string("删除异常:") + error.what());
        if (completion) completion(error);
        return;
    }
    if (completion) completion(true);
}

}  // namespace morlane
