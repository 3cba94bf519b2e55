/*
 * Sets up an in-memory server with one account, a device connected to it, and builders for the
 * records another machine would write. A test starts the device, which is configured, started and
 * settled in that order, then writes through a second client and reads the server's copy back by
 * name. Device and second client work on the same shared `server` object, so each sees what the
 * other wrote.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/sync/SyncDevice.h"
#include "tests/sync/WatchedCloud.h"

namespace morlane::test {

// A device of the user "alice" on an in-memory server, and a second client
// of hers that stands for her other machine writing to the server.
class MemorySyncFixture : public ::testing::Test {
protected:
    MemorySyncFixture() { server->addUser("alice", "alice-secret"); }

    static CloudServerSettings aliceSettings() {
        return {"cloud.example.org", 5432, "morlane", "alice"};
    }
    void startDevice(const std::string& password = "alice-secret") {
        device.configure(aliceSettings(), password);
        device.start();
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(device.settle());
    }
    // Writes records to the zone as another machine of alice's does.
    void elsewhere(const std::vector<CloudWrite>& writes) {
        MemoryCloud other(server, "alice", "alice-secret");
        // Runs on every call, so later calls rely on an existing zone being no problem.
        ASSERT_EQ(other.createZone("pri-app"), std::nullopt);
        auto result = other.modify("pri-app", writes);
        ASSERT_TRUE(std::holds_alternative<CloudModifyOutcome>(result));
    }
    std::optional<CloudRecordChange> onServer(const std::string& name) {
        return server->record("alice", "pri-app", name);
    }

    std::shared_ptr<MemoryCloudServer> server = std::make_shared<MemoryCloudServer>();
    std::shared_ptr<CloudCalls> calls = std::make_shared<CloudCalls>();
    // Declared last because its initializer uses `server` and `calls`; it is also destroyed before
    // them.
    SyncDevice device{memoryClouds(server, calls)};
};

inline CloudWrite assistantRecord(const std::string& id, const std::string& name) {
    ChatAssistant assistant;
    assistant.id = id;
    assistant.name = name;
    assistant.model = "gpt-4";
    assistant.createdAt = 1700000000;
    const auto item = assistant.cloudItem();
    return {"chatAssistant", item.recordName, item.fields, false};
}

inline CloudWrite fileRecord(const std::string& id, const std::string& assistantId) {
    const auto item = ChatAssistantFile::make(id, assistantId, ChatFileType::file, std::nullopt,
                                              id + ".pdf", ChatFileMode::none, std::nullopt, true)
                          .cloudItem();
    return {"chatAssistantFile", item.recordName, item.fields, false};
}

inline CloudWrite tombstone(Table table, const std::string& id) {
    // Type and record name both come from the table, so the deletion meets the record saved under
    // that id.
    return {std::string(tableName(table)), cloudRecordName(table, id), {}, true};
}

}  // namespace morlane::test
