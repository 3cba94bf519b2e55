#pragma once

#include <optional>
#include <string>
#include <variant>

#include "platform/Bytes.h"
#include "store/ChatAssistant.h"
#include "store/ChatAssistantFile.h"
#include "store/ChatPrompt.h"
#include "store/CloudSubscriber.h"
#include "store/Table.h"

namespace morlane {

// A record that came from the cloud, as the local record it stands for.
using CloudRecordValue = std::variant<ChatAssistant, ChatAssistantFile, ChatPrompt>;

// The events of the cloud-sync bus.
struct CloudAction {
    // A record of the table was created or changed in the cloud.
    struct Change {
        Table table;
        CloudRecordValue record;
    };
    // A record of the table was deleted in the cloud; the local record's id.
    struct Delete {
        Table table;
        std::string recordId;
    };
    // The account was checked: true when sync can reach the user's cloud.
    struct AccountAvailable {
        bool available;
    };
    // A fetch of the zone ended with nothing more to come. The changes and
    // deletions published before it are written together with `token`, the
    // zone's change token after them, so the token never runs ahead of what
    // was written. `fromStart` says the fetch began from no token: the
    // changes are then all the zone holds.
    struct FetchComplete {
        std::string zoneName;
        std::optional<Bytes> token;
        bool fromStart = false;
    };

    std::variant<Change, Delete, AccountAvailable, FetchComplete> event;
};

}  // namespace morlane
