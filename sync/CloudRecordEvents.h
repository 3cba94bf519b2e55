#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/CloudAction.h"
#include "store/Cloudable.h"

namespace morlane {

// What a fetched record or deletion becomes on the bus: an event, or none
// with a line saying why (for the debug log, or for the console when a
// record of a synchronised type could not be read).
struct RecordEvent {
    std::optional<CloudAction> action;
    std::string diagnostic;
    // The record was of a synchronised type but incomplete.
    bool unreadable = false;
};

// A changed record: assistants, assistant files and prompts become `change`
// events of their table; other types give none.
RecordEvent changeEvent(const CloudRecord& record);

// A deleted record: the id is what follows the first "_" of the record name
// (the whole name without one); deletions of tab icons, assistants,
// assistant files and prompts become `delete` events.
RecordEvent deleteEvent(std::string_view recordType, std::string_view recordName);

}  // namespace morlane
