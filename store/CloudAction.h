#pragma once

#include <functional>
#include <string>
#include <variant>

#include "store/Connection.h"
#include "store/RecordSql.h"
#include "store/Table.h"

namespace morlane {

// A stored record of any type, as cloud sync hands changed records to the
// store: it knows how to write itself in an open write.
class ChangedRecord {
public:
    template <StoredRecord R>
    static ChangedRecord of(R record) {
        return ChangedRecord([record = std::move(record)](Connection& connection) {
            upsertRecord(connection, record);
        });
    }

    void write(Connection& connection) const { write_(connection); }

private:
    explicit ChangedRecord(std::function<void(Connection&)> write) : write_(std::move(write)) {}
    std::function<void(Connection&)> write_;
};

// The events of the cloud-sync bus.
struct CloudAction {
    struct Change {
        Table table;
        ChangedRecord record;
    };
    struct Delete {
        Table table;
        std::string recordId;
    };
    struct AccountAvailable {
        bool available;
    };
    struct FetchComplete {};

    std::variant<Change, Delete, AccountAvailable, FetchComplete> event;
};

// Receives the events of the cloud-sync bus, on the thread that publishes them.
class CloudSubscriber {
public:
    virtual ~CloudSubscriber() = default;
    virtual void handleCloudAction(const CloudAction& action) = 0;
};

}  // namespace morlane
