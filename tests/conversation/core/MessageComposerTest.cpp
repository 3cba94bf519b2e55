/*
 * Checks how a MessageComposer turns a MessageDraft into either a ChatMessage ready to send or a
 * MessageRefusal. The fixture builds the composer on a word counter and a numbering id maker, so
 * token estimates and ids can be predicted exactly. compose() gives a test the raw outcome, for
 * drafts that may be refused, and sent() unwraps it for drafts that must go through. The tests
 * follow a draft's text and chips into the finished message, and end with the chip the composer
 * makes for a picture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "conversation/core/MessageComposer.h"
#include "engine/TokenCounter.h"
#include "foundation/LocalizedText.h"
#include "platform/FileUrl.h"

namespace morlane {
namespace {

// One token per blank-separated word; counts nothing until made ready.
class WordCounter final : public TokenCounter {
public:
    bool isReady() const override { return ready; }
    // The count does not look at ready, so an estimate of 0 while ready is false shows that the
    // composer asked isReady() itself.
    std::int64_t count(std::string_view text) const override {
        std::istringstream words{std::string(text)};
        std::int64_t n = 0;
        for (std::string word; words >> word;) ++n;
        return n;
    }
    bool ready = true;
};

// A chip starts with an empty message id and the mode remove. Both differ from what a sent file
// carries, which lets a test tell the message's copies from the originals.
std::shared_ptr<ChatMessageFile> chip(const std::string& name, ChatFileType type) {
    return std::make_shared<ChatMessageFile>(ChatMessageFile::make(
        "chip-" + name, "", type, "file:///tmp/" + name, name, ChatFileMode::remove));
}

class MessageComposerTest : public ::testing::Test {
protected:
    MessageComposer::Outcome compose(const MessageDraft& draft) { return composer.compose(draft); }
    // Unwraps an outcome that should be a message. A refusal is recorded as a failure with its
    // text and gives nullptr, and the test goes on, so callers must check the pointer before they
    // use it.
    std::shared_ptr<ChatMessage> sent(const MessageDraft& draft) {
        auto outcome = compose(draft);
        auto* message = std::get_if<std::shared_ptr<ChatMessage>>(&outcome);
        if (!message) {
            ADD_FAILURE() << "refused: " << std::get<MessageRefusal>(outcome).message;
            return nullptr;
        }
        return *message;
    }

    WordCounter tokens;
    int made = 0;
    // Declared after tokens and made because members are initialized in that order. The composer
    // refers to tokens rather than copying it, so a test can change tokens.ready between two
    // drafts. The ids run id-1, id-2 and so on within one test.
    MessageComposer composer{tokens, [this] { return "id-" + std::to_string(++made); }};
};

TEST_F(MessageComposerTest, BuildsTheUserMessageOfTheDraft) {
    // Taken before composing, so that createdAt can be held between two readings of the same
    // clock.
    const auto before = std::chrono::system_clock::now();
    const auto message = sent({.text = "hello there",
                               .conversationId = "conversation-1",
                               .model = std::string("gpt-4"),
                               .fontSize = 17});
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, "id-1");
    EXPECT_EQ(message->messageId, "id-1") << "a new message is its own message id";
    EXPECT_EQ(message->conversationId, "conversation-1");
    EXPECT_EQ(message->role, Chat::Role::user);
    EXPECT_EQ(message->content, "hello there");
    EXPECT_EQ(message->fontSize, 17);
    EXPECT_TRUE(message->files.empty());
    EXPECT_FALSE(message->isPlaceholder);
    EXPECT_GE(message->createdAt, before);
    EXPECT_LE(message->createdAt, std::chrono::system_clock::now());
}

TEST_F(MessageComposerTest, AnEmptyDraftIsDroppedWithoutAWord) {
    // The draft has a chip but no text, and it still counts as empty: a picture alone is not a
    // message.
    auto outcome = compose({.chips = {chip("a.png", ChatFileType::image)}});
    const auto* refusal = std::get_if<MessageRefusal>(&outcome);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->reason, MessageRefusal::Reason::empty);
    EXPECT_TRUE(refusal->message.empty());
    EXPECT_EQ(made, 0) << "no id is spent on a draft that is not sent";
}

TEST_F(MessageComposerTest, FilesGoAsPicturesOnlyToAModelThatSees) {
    struct Case {
        ChatAPI api;
        std::optional<std::string> model;
        bool sent;
    };
    // A prefix such as openai/ before a known name is accepted, while a longer name that merely
    // begins with a known one is not. Having no model at all counts as a model that cannot see.
    const Case cases[] = {
        {ChatAPI::chat, std::string("gpt-4"), false},
        {ChatAPI::chat, std::string("gpt-4-vision-preview-x"), false},  // only whole names
        {ChatAPI::chat, std::nullopt, false},
        {ChatAPI::chat, std::string("gpt-4-vision-preview"), true},
        {ChatAPI::chat, std::string("openai/gpt-4-vision-preview"), true},
        // An assistant's thread takes files whatever the model.
        {ChatAPI::assistant, std::string("gpt-4"), true},
        {ChatAPI::assistant, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model.value_or("no model") + (c.api == ChatAPI::chat ? " chat" : " thread"));
        auto outcome = compose({.text = "look",
                                .chips = {chip("a.png", ChatFileType::image)},
                                .api = c.api,
                                .model = c.model});
        const auto* refusal = std::get_if<MessageRefusal>(&outcome);
        // The outcome holds either a message or a refusal, so a null refusal pointer means the
        // draft was sent.
        EXPECT_EQ(refusal == nullptr, c.sent);
        if (refusal) {
            EXPECT_EQ(refusal->reason, MessageRefusal::Reason::noVision);
            EXPECT_EQ(refusal->message, LocalizedText::gptvisionModelDesc.value());
        }
    }
    // Without files any model takes the text.
    EXPECT_TRUE(sent({.text = "plain", .model = std::string("gpt-4")}));
}

TEST_F(MessageComposerTest, FilesTakeTheirTypeFromTheAPIAndLeaveTheChipsAsTheyWere) {
    struct Case {
        ChatAPI api;
        ChatFileType expected;
    };
    const Case cases[] = {{ChatAPI::chat, ChatFileType::image},
                          {ChatAPI::assistant, ChatFileType::file}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.api));
        // One chip of either type, so whichever type the API calls for, one of the two copies must
        // have its type changed.
        const std::vector chips = {chip("a.png", ChatFileType::image),
                                   chip("notes.pdf", ChatFileType::file)};
        const auto message = sent({.text = "see attached",
                                   .chips = chips,
                                   .api = c.api,
                                   .model = std::string("gpt-4-vision-preview")});
        ASSERT_TRUE(message);
        EXPECT_EQ(MessageComposer::attachmentType(c.api), c.expected);
        ASSERT_EQ(message->files.size(), 2u);
        for (std::size_t i = 0; i < chips.size(); ++i) {
            const ChatMessageFile& file = *message->files[i];
            // This compares the pointers, not the contents: equal pointers would mean that the
            // changes to mode, type and message id below had been made to the draft's own chips.
            EXPECT_NE(message->files[i], chips[i]) << "the message has its own copies";
            EXPECT_EQ(file.id, chips[i]->id);
            EXPECT_EQ(file.name, chips[i]->name);
            EXPECT_EQ(file.url, chips[i]->url);
            EXPECT_EQ(file.messageId, message->id);
            EXPECT_EQ(file.mode, ChatFileMode::none) << "a sent file cannot be removed";
            EXPECT_EQ(file.type, c.expected);
        }
        for (const auto& left : chips) {
            EXPECT_TRUE(left->messageId.empty());
            EXPECT_EQ(left->mode, ChatFileMode::remove);
        }
        // The chat case sends this chip as an image, so a type written to the original would show
        // here.
        EXPECT_EQ(chips[1]->type, ChatFileType::file);
    }
}

TEST_F(MessageComposerTest, EstimatesTokensWithTheOverheadAndEachPicture) {
    struct Case {
        const char* name;
        bool ready;
        ChatAPI api;
        std::size_t files;
        std::int64_t expected;
    };
    // The text is three words, hence 3 tokens. Two pictures in a chat give 3 + messageOverhead + 2
    // * imageTokens, but the same two chips sent to a thread go as plain files and add nothing.
    // Without a ready counter the whole estimate is 0, overhead and pictures included.
    const Case cases[] = {
        {"text only", true, ChatAPI::chat, 0, 3 + MessageComposer::messageOverhead},
        {"two pictures", true, ChatAPI::chat, 2,
         3 + MessageComposer::messageOverhead + 2 * MessageComposer::imageTokens},
        {"files to a thread cost nothing", true, ChatAPI::assistant, 2,
         3 + MessageComposer::messageOverhead},
        {"no encoding, no estimate", false, ChatAPI::chat, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before composing, since the counter is asked while the message is built.
        tokens.ready = c.ready;
        std::vector<std::shared_ptr<ChatMessageFile>> chips;
        for (std::size_t i = 0; i < c.files; ++i)
            chips.push_back(chip(std::to_string(i) + ".png", ChatFileType::image));
        const auto message = sent({.text = "three small words",
                                   .chips = chips,
                                   .api = c.api,
                                   .model = std::string("gpt-4-vision-preview")});
        ASSERT_TRUE(message);
        EXPECT_EQ(message->token, c.expected);
    }
}

TEST_F(MessageComposerTest, APictureChipIsARemovableImageNamedAfterItsFile) {
    const auto first = composer.imageChip("file:///home/me/Pictures/cat%20photo.png");
    // Made from the same address as the first, so the differing ids checked at the end cannot come
    // from the file.
    const auto second = composer.imageChip("file:///home/me/Pictures/cat%20photo.png");
    EXPECT_EQ(first->type, ChatFileType::image);
    EXPECT_EQ(first->mode, ChatFileMode::remove);
    EXPECT_EQ(first->url, "file:///home/me/Pictures/cat%20photo.png");
    EXPECT_EQ(first->name, lastPathComponent("file:///home/me/Pictures/cat%20photo.png"));
    ASSERT_TRUE(first->name.has_value());
    EXPECT_FALSE(first->name->empty());
    EXPECT_TRUE(first->messageId.empty()) << "it belongs to no message until sent";
    EXPECT_NE(first->id, second->id);
}

}  // namespace
}  // namespace morlane
