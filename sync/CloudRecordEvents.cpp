/*
 * Maps fetched changes and deletions to bus events by looking up the record type as a table. A
 * change is first decoded into that table's own type and the event carries the result, while a
 * deletion needs only the id cut from the record name. A type that names no table yields a
 * diagnostic and no action.
 */
#include "sync/CloudRecordEvents.h"

namespace morlane {

namespace {

template <class Record>
RecordEvent changeOf(Table table, const std::optional<Record>& value, const CloudRecord& record) {
    // The one case marked unreadable: the type is synchronised, but its fields did not decode.
    if (!value)
        return {std::nullopt,
                record.recordName + " lacks a field it needs, or holds one of another type", true};
    return {CloudAction{CloudAction::Change{table, *value}}, {}, false};
}

}  // namespace

RecordEvent changeEvent(const CloudRecord& record) {
    const auto table = tableNamed(record.recordType);
    if (!table) return {std::nullopt, "未处理:" + record.recordType, false};
    switch (*table) {
        case Table::chatAssistant:
            return changeOf(*table, ChatAssistant::fromCloudRecord(record), record);
        case Table::chatAssistantFile:
            return changeOf(*table, ChatAssistantFile::fromCloudRecord(record), record);
        case Table::chatPrompt:
            return changeOf(*table, ChatPrompt::fromCloudRecord(record), record);
        // A known table that takes no changes from here is passed over without a diagnostic,
        // unlike an unknown type.
        default:
            return {std::nullopt, {}, false};
    }
}

RecordEvent deleteEvent(std::string_view recordType, std::string_view recordName) {
    // Only the first underscore separates, so "x_a_b" gives the id "a_b".
    const auto underscore = recordName.find('_');
    const std::string id(underscore == std::string_view::npos ? recordName
                                                              : recordName.substr(underscore + 1));
    const std::string type(recordType);
    const auto table = tableNamed(recordType);
    if (!table) return {std::nullopt, "未处理:" + type + "---" + id, false};
    switch (*table) {
        case Table::morlaneIcon:
        case Table::chatAssistant:
        case Table::chatAssistantFile:
        case Table::chatPrompt:
            return {CloudAction{CloudAction::Delete{*table, id}}, {}, false};
        default:
            return {std::nullopt, "ID获取失败:" + type + "---" + id, false};
    }
}

}  // namespace morlane
