// Sending a message and streaming the reply into its conversation.

#include <algorithm>
#include <cassert>
#include <chrono>

#include "engine/CatalogueSystemText.h"
#include "engine/ChatAssistantRuns.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatReplies.h"
#include "engine/ChatStore.h"
#include "engine/TokenCounter.h"
#include "engine/UnsavedRecords.h"
#include "foundation/LocalizedText.h"
#include "foundation/Toaster.h"
#include "platform/Console.h"
#include "platform/Defaults.h"
#include "platform/Scheduler.h"
#include "platform/Uuid.h"
#include "store/SystemTextSource.h"

namespace morlane {

namespace {

// The longest reply a request asks for.
constexpr std::int64_t maxReplyTokens = 4000;
// Room kept free in the window beyond the history and the system message.
constexpr std::int64_t windowMargin = 200;
// Below this much room for the reply, older history is dropped.
constexpr std::int64_t minimumReplyRoom = 1000;

double secondsSince1970(std::chrono::system_clock::time_point time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

Date dateFromSeconds(double seconds) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

}  // namespace

ChatReplies::ChatReplies(Services services)
    : services_(std::move(services)),
      relay_(services_.scheduler),
      unsaved_(std::make_unique<UnsavedRecords>()) {}

ChatReplies::~ChatReplies() {
    // Its tasks and the relay belong to the main thread; the transport holds
    // it only weakly. Nothing could receive what the replies still bring.
    assertMainThread();
    relay_.close();
    stopTransfers();
}

void ChatReplies::stopTransfers() {
    for (auto& [id, task] : chatTasks_) task->cancel();
}

void ChatReplies::shutDown() {
    assertMainThread();
    relay_.close();
    stopTransfers();
    if (assistantRuns_) assistantRuns_->cancelAll();
    // A last chance for what the database refused so far.
    saveKept(false);
}

void ChatReplies::assertMainThread() const {
    assert(services_.scheduler.isMainThread());
}

void ChatReplies::notifyMessages(const ChatConversation& conversation,
                                 const std::string& messageId) {
    messageChanges_.set({conversation.id, messageId});
}

ChatReplies::ConversationPtr ChatReplies::conversation(const std::string& conversationId) const {
    for (const auto& listed : conversations_.value())
        if (listed->id == conversationId) return listed;
    return nullptr;
}

void ChatReplies::upsertConversation(const ConversationPtr& conversation) {
    assertMainThread();
    // One change: the list goes straight from the old order to the new one.
    conversations_.update([&](auto& list) {
        std::erase_if(list, [&](const ConversationPtr& c) { return c->id == conversation->id; });
        list.push_back(conversation);
    });
}

void ChatReplies::createThreadConversation(const ConversationPtr& conversation) {
    assertMainThread();
    const auto& client = services_.backEnd->openAIClient();
    if (!client) return;
    client->createThread(ThreadCreate{}, relay_.relay([weak = weak_from_this(),
                                                       conversation](Result<ThreadResult>& result) {
        auto self = weak.lock();
        if (!self) return;
        if (!result.isSuccess()) {
            self->services_.toaster.showError(result.error());
            consoleLine("创建对话失败:" + textDescription(result.error()));
            return;
        }
        conversation->id = result.value().id;
        self->conversations_.update([&](auto& list) { list.push_back(conversation); });
    }));
}

void ChatReplies::deleteConversationIfEmpty(const ConversationPtr& conversation) {
    assertMainThread();
    if (!conversation->messages.empty()) return;
    unsaved_->forgetConversation(conversation->id);
    try {
        services_.store.deleteConversation(conversation->id);
    } catch (const std::exception& error) {
        consoleLine(std::string("删除异常:") + error.what());
    }
}

void ChatReplies::closeConversation(const std::string& conversationId) {
    assertMainThread();
    // No page is left to stop the reply of a conversation no tab shows and
    // to store the reply once it ends: the transfer would run on with nobody
    // to keep what it brought. Stopped here, the reply keeps what arrived and
    // is stored now.
    const auto& loading = loadingMessages_.value();
    const auto entry = loading.find(conversationId);
    const auto reply = entry == loading.end() ? nullptr : entry->second;
    if (reply || chatTasks_.contains(conversationId)) {
        stopConversation(conversationId);
        if (reply) {
            // Its page goes with the tab before it can measure the text that
            // ended it: a height measured while the reply streamed is an
            // earlier text's, so none is stored and the reply is measured
            // when it is next shown.
            reply->markdownH = 0;
            saveMessage(reply);
        }
    }
    conversations_.update([&](auto& list) {
        return std::erase_if(list,
                             [&](const ConversationPtr& c) { return c->id == conversationId; }) > 0;
    });
}

void ChatReplies::sendUserMessage(const MessagePtr& message,
                                  const ConversationPtr& conversationArg) {
    assertMainThread();
    const auto conversation = this->conversation(conversationArg->id);
    if (!conversation) {
        // Dropping the text without a word would lose it; say so in the
        // conversation it was meant for, every time: the same error left
        // from the last attempt would not count as news.
        if (conversationErrors_.value().contains(conversationArg->id))
            conversationErrors_.update([&](auto& errors) { errors.erase(conversationArg->id); });
        setConversationError(conversationArg->id, ChatError::fail(LocalizedText::requestFail));
        return;
    }
    const auto& selected = services_.backEnd->selectModel().value();
    const std::string model = selected.value_or("");
    if (conversation->prompt.api == ChatAPI::assistant) {
        startAssistantTask(message, conversation->id, model, false);
        return;
    }
    conversation->messages.push_back(message);
    notifyMessages(*conversation);
    // One save for both, so a refusing database shows one toast.
    if (conversation->messages.size() == 1) keepForSaving(conversation);
    keepForSaving(message);
    saveKept();
    makePlaceholderReply(conversation);
    if (selected) startChatTask(conversation->id, *selected);
}

ChatReplies::MessagePtr ChatReplies::makePlaceholderReply(const ConversationPtr& conversation) {
    auto placeholder = std::make_shared<ChatMessage>(
        makeUuidString(), std::nullopt, conversation->id, Chat::Role::assistant, "",
        std::chrono::system_clock::now(), 0, 13, ChatMessage::FileList{}, true);
    conversation->messages.push_back(placeholder);
    notifyMessages(*conversation);
    return placeholder;
}

void ChatReplies::clearLoadingMessage(const std::string& conversationId) {
    if (!loadingMessages_.value().contains(conversationId)) return;
    loadingMessages_.update([&](auto& loading) { loading.erase(conversationId); });
}

void ChatReplies::setConversationError(const std::string& conversationId, const ChatError& error) {
    conversationErrors_.update(
        [&](auto& errors) { errors.insert_or_assign(conversationId, error); });
}

void ChatReplies::startChatTask(const std::string& conversationId, const std::string& model) {
    assertMainThread();
    const auto conversation = this->conversation(conversationId);
    if (!conversation) return;
    conversationErrors_.set({});
    // A reply still running would otherwise end into the new one and clear
    // its loading entry.
    if (auto running = chatTasks_.find(conversationId); running != chatTasks_.end())
        running->second->cancel();
    auto task = std::make_shared<ReplyTask>(conversation, services_.tokens);
    chatTasks_.insert_or_assign(conversationId, task);
    streamChatReply(task, conversation, model);
}

std::pair<std::vector<ChatReplies::MessagePtr>, std::int64_t> ChatReplies::trimHistory(
    const std::vector<MessagePtr>& messages, std::string_view model, std::int64_t reserved) {
    std::int64_t sum = 0;
    for (const auto& message : messages) sum += message->token;
    const std::int64_t window = ChatBackEnd::contextTokenLimit(model);
    // Dropping from the front and keeping a running sum gives the same
    // answer as summing again after each drop.
    std::size_t first = 0;
    while (true) {
        const std::int64_t free =
            std::max<std::int64_t>(window - (sum + reserved) - windowMargin, 0);
        if (messages.size() - first <= 1 || free >= minimumReplyRoom)
            return {std::vector<MessagePtr>(messages.begin() + static_cast<long>(first),
                                            messages.end()),
                    free};
        sum -= messages[first]->token;
        ++first;
    }
}

Chat ChatReplies::makeChat(const ChatMessage& message) {
    Chat chat{.role = message.role, .content = ChatContent::string(message.content)};
    if (message.files.empty() || message.attachmentType() == ChatFileType::file) return chat;
    std::vector<ChatImageContent> parts = {ChatImageContent::text(message.content)};
    for (const auto& file : message.files) {
        if (file->type == ChatFileType::image && file->url)
            parts.push_back(ChatImageContent::imageLocal(*file->url));
    }
    chat.content = ChatContent::array(std::move(parts));
    return chat;
}

void ChatReplies::streamChatReply(const std::shared_ptr<ReplyTask>& task,
                                  const ConversationPtr& conversation, const std::string& model) {
    const CatalogueSystemText catalogue;
    const std::string system = conversation->prompt.systemPrompt(model, catalogue);
    const std::int64_t reserved =
        services_.tokens.isReady() ? services_.tokens.count(system) + 4 : 0;

    const auto& messages = conversation->messages;
    if (messages.empty() || !messages.back()->isPlaceholder) {
        failReply(*task, ChatError::placeholderNil());
        return;
    }
    if (auto problem = services_.backEnd->clientProblem(model)) {
        failReply(*task, *problem);
        return;
    }
    const MessagePtr placeholder = messages.back();
    std::vector<MessagePtr> history;
    std::ranges::copy_if(messages, std::back_inserter(history),
                         [&](const MessagePtr& m) { return m->id != placeholder->id; });
    const auto [kept, free] = trimHistory(history, model, reserved);

    ChatQuery query{.model = model, .maxTokens = std::min(free, maxReplyTokens)};
    query.messages.push_back({.role = Chat::Role::system, .content = ChatContent::string(system)});
    for (const auto& message : kept) query.messages.push_back(makeChat(*message));

    task->placeholderId = placeholder->id;
    task->requestStart = secondsSince1970(std::chrono::system_clock::now());
    task->fontSize = services_.defaults.get(ChatDefaultsKeys::fontSize());
    task->client = services_.backEnd->openAIClient();
    // Listed from the start, so that a reply that ends without a single
    // unfinished chunk still leaves the loading list when it ends.
    loadingMessages_.update(
        [&](auto& loading) { loading.insert_or_assign(conversation->id, placeholder); });

    // The transport's thread holds the task and the replies only weakly:
    // both are main-thread objects, let go of on the main thread. A task no
    // longer in `chatTasks` was cancelled and has nothing left to do. Chunks
    // gather in the task's join and the main thread takes them at most once
    // a frame, however fast they come.
    std::weak_ptr<ChatReplies> weak = weak_from_this();
    std::weak_ptr<ReplyTask> weakTask = task;
    auto wake = relay_.relay([weak, weakTask] {
        auto self = weak.lock();
        auto task = weakTask.lock();
        if (self && task) self->takeReplyChunks(task);
    });
    task->request = task->client->chatsStream(
        query,
        [chunks = task->chunks, wake](Result<ChatStreamResult> result) mutable {
            if (chunks->add(std::move(result))) wake();
        },
        relay_.relay([weak, weakTask](std::exception_ptr error) {
            auto self = weak.lock();
            auto task = weakTask.lock();
            if (self && task) self->handleStreamEnd(task, error);
        }));
}

void ChatReplies::failReply(ReplyTask& task, const ChatError& error) {
    task.end();
    // What arrived stays, marked, so that once the toast has gone (and after
    // a restart) the reply does not pass for a complete one.
    auto& conversation = *task.conversation;
    const auto reply = std::ranges::find_if(conversation.messages, [&](const MessagePtr& m) {
        return !task.placeholderId.empty() && m->id == task.placeholderId;
    });
    if (reply != conversation.messages.end() && !(*reply)->isPlaceholder) {
        (*reply)->endedByError = true;
        notifyMessages(conversation, (*reply)->id);
    }
    setConversationError(conversation.id, error);
}

void ChatReplies::takeReplyChunks(const std::shared_ptr<ReplyTask>& task) {
    assertMainThread();
    if (task->isEnded()) return;
    // Nothing gathered: the next chunk wakes the main thread again.
    if (!applyReplyChunks(*task) || task->isEnded()) return;
    std::weak_ptr<ChatReplies> weak = weak_from_this();
    std::weak_ptr<ReplyTask> weakTask = task;
    task->nextFrame = services_.scheduler.after(kReplyFrameSeconds, [weak, weakTask] {
        auto self = weak.lock();
        auto task = weakTask.lock();
        if (self && task) self->takeReplyChunks(task);
    });
}

bool ChatReplies::applyReplyChunks(ReplyTask& task) {
    if (task.isEnded()) return false;
    const ReplyChunkJoin::Batch batch = task.chunks->take();
    if (batch.empty()) return false;
    if (batch.joined) applyStreamChunk(task, *batch.joined);
    if (batch.failure) {
        // A chunk the service failed ends the reply; the rest of the
        // transfer is of no use.
        failReply(task, ChatError::from(batch.failure));
        task.request.cancel();
    }
    return true;
}

void ChatReplies::handleStreamEnd(const std::shared_ptr<ReplyTask>& task,
                                  std::exception_ptr error) {
    assertMainThread();
    // What gathered since the last frame ends the reply now, not a frame
    // later.
    applyReplyChunks(*task);
    if (task->isEnded()) return;
    if (error) {
        failReply(*task, ChatError::from(error));
        return;
    }
    task->end();
    auto& conversation = *task->conversation;
    if (!conversation.messages.empty()) conversation.messages.back()->isLoaded = true;
    clearLoadingMessage(conversation.id);
}

void ChatReplies::applyStreamChunk(ReplyTask& task, const ChatStreamResult& chunk) {
    auto& conversation = task.conversation;
    for (const auto& choice : chunk.choices) {
        std::string text = choice.delta.content.value_or("");
        const Chat::Role role = choice.delta.role.value_or(Chat::Role::assistant);
        const bool finished = choice.finishReason.has_value();

        const auto found = std::ranges::find_if(conversation->messages, [&](const MessagePtr& m) {
            return m->id == task.placeholderId;
        });
        MessagePtr reply;
        if (found == conversation->messages.end()) {
            // The placeholder was deleted under the stream: the reply goes on
            // in a message of its own.
            const Date created = dateFromSeconds(chunk.created.value_or(task.requestStart));
            reply = std::make_shared<ChatMessage>(task.placeholderId, chunk.id, conversation->id,
                                                  role, text, created, 0, task.fontSize,
                                                  ChatMessage::FileList{}, false);
            conversation->messages.push_back(reply);
            notifyMessages(*conversation);
        } else {
            reply = *found;
            // Appended in place: building the new text as a copy would cost
            // the whole reply at every chunk. A finishing chunk without text
            // still publishes the change, so the reply is seen loaded; its
            // text stays what the server sent.
            reply->content += text;
            reply->token = task.replyTokens.update(reply->content);
            reply->isLoaded = finished;
            notifyMessages(*conversation, reply->id);
            reply->isPlaceholder = false;
        }
        if (!finished) {
            loadingMessages_.update(
                [&](auto& loading) { loading.insert_or_assign(conversation->id, reply); });
        }
    }
}

}  // namespace morlane
