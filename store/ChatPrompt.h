#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "platform/Uuid.h"
#include "store/BundleTexts.h"
#include "store/Cloudable.h"
#include "store/MorlaneIcon.h"
#include "store/RecordTraits.h"
#include "store/StoredDate.h"

namespace morlane {

// A prompt of the older prompt library. Prompts live only in the old file;
// the one-time copy and cloud sync turn them into assistants.
struct ChatPrompt {
    enum class State : std::int64_t { private_ = 1, publish = 2 };

    std::string id = makeUuidString();
    std::string name;
    std::string prompt;
    // The prompt's own icon image.
    std::string iconURL;
    bool isInCloud = false;
    State state = State::private_;
    Date created = std::chrono::system_clock::now();
    std::optional<std::string> tabIconId;
    // Filled only by reads that join the icon.
    std::optional<MorlaneIcon> tabIcon;

    // Icons compare by id (see MorlaneIcon), so two prompts that differ only
    // in the icon's name are equal.
    bool operator==(const ChatPrompt& other) const = default;

    // The joined icon's URL, else the prompt's own icon.
    const std::string& displayIconURL() const { return tabIcon ? tabIcon->url : iconURL; }

    // The built-in prompt the default assistant is made from (id "1"). Its
    // name and text are the bundle's localized texts; a bundle without the
    // image "icon-chatgpt.png" stops the program.
    static ChatPrompt defaultPrompt(const BundleTexts& bundle);

    // The cloud form: "iconURL" is the display icon's URL, "isInCloud" is
    // always true, "tabIconId" only when set.
    CloudFields cloudValues() const;
    CloudItem cloudItem() const;

    // A prompt from an incoming cloud record, or none when the record lacks
    // one of "id", "name", "prompt" and "iconURL" as text, "created" as a
    // date, or "state" as 1 or 2, or when "iconURL" is no URL. A "tabIconId"
    // of another type reads as none. The result has no icon and is in the
    // cloud.
    static std::optional<ChatPrompt> fromCloudRecord(const CloudRecord& record);
};

// The file URL of the bundle's "icon-chatgpt.png"; stops the program when
// the bundle lacks it.
std::string bundledAssistantIconUrl(const BundleTexts& bundle);

// Stored as its integer; other integers fail to decode.
template <>
struct ColumnCodec<ChatPrompt::State> {
    static DatabaseValue encode(ChatPrompt::State state) {
        return static_cast<std::int64_t>(state);
    }
    static ChatPrompt::State decode(DatabaseValue* value, std::string_view column);
};

template <>
struct RecordTraits<ChatPrompt> {
    static constexpr Table table = Table::chatPrompt;
    static constexpr std::string_view primaryKey = "id";
    static constexpr auto columns = std::make_tuple(
        column("id", &ChatPrompt::id), column("name", &ChatPrompt::name),
        column("prompt", &ChatPrompt::prompt),
        column<RequiredUrlColumn>("iconURL", &ChatPrompt::iconURL),
        column("isInCloud", &ChatPrompt::isInCloud), column("state", &ChatPrompt::state),
        column("created", &ChatPrompt::created), column("tabIconId", &ChatPrompt::tabIconId));
};

}  // namespace morlane

// Hashes id, prompt and name: prompts that differ elsewhere may share a hash.
template <>
struct std::hash<morlane::ChatPrompt> {
    std::size_t operator()(const morlane::ChatPrompt& prompt) const;
};
