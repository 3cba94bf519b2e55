/*
 * Builds the built-in prompt from the bundle's texts and icon, and carries prompts to and from the
 * field map of a cloud record. On the way in, a record has to pass a chain of checks before a
 * prompt is made from it. The state travels as its integer both in the cloud and in the database,
 * and both readers check it against 1 and 2 before it becomes an enum value.
 */
#include "store/ChatPrompt.h"

#include "platform/FileUrl.h"
#include "store/AppDatabase.h"

namespace morlane {

namespace {

// 2023-05-31 16:00:00 UTC: the default prompt is the same instant everywhere.
constexpr std::int64_t defaultPromptCreated = 1685548800;

}  // namespace

std::string bundledAssistantIconUrl(const BundleTexts& bundle) {
    auto url = bundle.resourceUrl("icon-chatgpt", "png");
    if (!url) fatalError("The application bundle has no icon-chatgpt.png");
    return *url;
}

ChatPrompt ChatPrompt::defaultPrompt(const BundleTexts& bundle) {
    return ChatPrompt{
        .id = "1",
        .name = bundle.localizedText("assistant", "Assistant"),
        .prompt = bundle.localizedText("assistant_prompt",
                                       "You are ChatGPT, a large language model trained by "
                                       "OpenAI, based on the GPT-3.5 architecture. "),
        .iconURL = bundledAssistantIconUrl(bundle),
        .isInCloud = false,
        .state = State::private_,
        .created = Date(std::chrono::seconds(defaultPromptCreated)),
        .tabIconId = std::string(defaultTabIconId),
        .tabIcon = std::nullopt,
    };
}

CloudFields ChatPrompt::cloudValues() const {
    CloudFields fields;
    fields["id"] = id;
    fields["name"] = name;
    // With a joined icon this is that icon's URL, so a prompt read back from the record carries it
    // as its own iconURL.
    fields["iconURL"] = displayIconURL();
    fields["prompt"] = prompt;
    fields["created"] = created;
    // The local flag is not consulted: a prompt still marked false here goes up as true.
    fields["isInCloud"] = true;
    fields["state"] = static_cast<std::int64_t>(state);
    if (tabIconId) fields["tabIconId"] = *tabIconId;
    return fields;
}

CloudItem ChatPrompt::cloudItem() const {
    return CloudItem{Table::chatPrompt, cloudRecordName(Table::chatPrompt, id), cloudValues()};
}

std::optional<ChatPrompt> ChatPrompt::fromCloudRecord(const CloudRecord& record) {
    const auto& f = record.fields;
    const auto* id = cloudField<std::string>(f, "id");
    const auto* state = cloudField<std::int64_t>(f, "state");
    const auto* name = cloudField<std::string>(f, "name");
    const auto* prompt = cloudField<std::string>(f, "prompt");
    const auto* created = cloudField<Date>(f, "created");
    const auto* iconURL = cloudField<std::string>(f, "iconURL");
    // The dereferences below rely on this check; tabIconId is looked up after it because a prompt
    // may lack one.
    if (!id || !state || !name || !prompt || !created || !iconURL) return std::nullopt;
    // Letting only 1 and 2 through allows the choice below to read whatever is not 2 as private.
    if (*state != 1 && *state != 2) return std::nullopt;
    if (!isWellFormedUrl(*iconURL)) return std::nullopt;
    const auto* tabIconId = cloudField<std::string>(f, "tabIconId");
    return ChatPrompt{
        .id = *id,
        .name = *name,
        .prompt = *prompt,
        .iconURL = *iconURL,
        .isInCloud = true,
        .state = *state == 2 ? State::publish : State::private_,
        .created = *created,
        .tabIconId = tabIconId ? std::optional(*tabIconId) : std::nullopt,
        .tabIcon = std::nullopt,
    };
}

ChatPrompt::State ColumnCodec<ChatPrompt::State>::decode(DatabaseValue* value,
                                                         std::string_view column) {
    const auto raw = ColumnCodec<std::int64_t>::decode(value, column);
    if (raw == 1) return ChatPrompt::State::private_;
    if (raw == 2) return ChatPrompt::State::publish;
    throwColumnError(column, "not a prompt state");
}

}  // namespace morlane

// Equal prompts agree on the three hashed fields, so they hash alike, as unordered containers
// require. A field added here must also take part in the comparison.
std::size_t std::hash<morlane::ChatPrompt>::operator()(const morlane::ChatPrompt& prompt) const {
    std::size_t seed = std::hash<std::string>{}(prompt.id);
    // The shifted seed makes the order count, so swapping a prompt's text and name normally
    // changes the hash.
    auto mix = [&](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(std::hash<std::string>{}(prompt.prompt));
    mix(std::hash<std::string>{}(prompt.name));
    return seed;
}
