/*
 * Writes a list of secret items strictly one at a time, by letting each write's callback start the
 * next. A shared Save object carries the list, the position and the final callback through that
 * chain, and the pending callback keeps it alive. The chain ends in success after the last item,
 * or at the first failed write.
 */
#include "shell/core/AccountSettingSave.h"

#include <memory>

#include "engine/Keys.h"
#include "engine/Notifications.h"
#include "platform/NotificationCenter.h"
#include "platform/SecretStore.h"

namespace morlane {

namespace {

struct Save {
    SecretStore& secrets;
    NotificationCenter& notifications;
    std::vector<SecretItemWrite> items;
    std::size_t next = 0;
    std::function<void(std::optional<std::string>)> finished;
};

void writeNext(const std::shared_ptr<Save>& save) {
    if (save->next == save->items.size()) {
        save->notifications.post(Notifications::accountSettingChanges);
        save->finished(std::nullopt);
        return;
    }
    // The index moves on before the write starts, so a store that answers inside the call already
    // finds the next item.
    SecretItemWrite& item = save->items[save->next++];
    auto done = [save](const SecretStore::WriteResult& result) {
        if (!result.stored) {
            save->finished(result.reason);
            return;
        }
        writeNext(save);
    };
    if (item.asText) {
        std::optional<std::string> text;
        if (item.value) text = toString(*item.value);
        save->secrets.setText(item.name, text, std::move(done));
    } else {
        save->secrets.setData(item.name, std::move(item.value), std::move(done));
    }
}

}  // namespace

void saveAccountSetting(SecretStore& secrets, NotificationCenter& notifications,
                        std::vector<SecretItemWrite> items, std::string source,
                        std::function<void(std::optional<std::string> failure)> finished) {
    // Two key items thus make three writes; an empty list still writes the source.
    items.push_back({std::string(Keys::aiSource), toBytes(source), true});
    auto save = std::make_shared<Save>(Save{.secrets = secrets,
                                            .notifications = notifications,
                                            .items = std::move(items),
                                            .next = 0,
                                            .finished = std::move(finished)});
    writeNext(save);
}

}  // namespace morlane
