#pragma once

// Each stored record states its table and columns once, in a specialisation
// of RecordTraits:
//
//     template <> struct RecordTraits<MorlaneIcon> {
//         static constexpr Table table = Table::morlaneIcon;
//         static constexpr std::string_view primaryKey = "id";
//         static constexpr auto columns = std::make_tuple(
//             column("id", &MorlaneIcon::id), column("name", &MorlaneIcon::name), ...);
//     };
//
// The tuple order is the order in which the record is written. A column uses
// ColumnCodec<member type> unless it names another codec:
// `column<UrlColumn>("url", &ChatMessageFile::url)`. A record whose decoding
// needs more than its columns gives its traits
// `static void afterDecoding(R&, const RowView&)`.

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/ColumnCodec.h"
#include "store/Row.h"
#include "store/Table.h"

namespace morlane {

template <class R>
struct RecordTraits;

template <class R, class M, class Codec>
struct Column {
    std::string_view name;
    M R::*member;
};

template <class Codec = void, class R, class M>
constexpr auto column(std::string_view name, M R::*member) {
    using Chosen = std::conditional_t<std::is_void_v<Codec>, ColumnCodec<M>, Codec>;
    return Column<R, M, Chosen>{name, member};
}

template <class R>
concept StoredRecord = requires {
    RecordTraits<R>::table;
    RecordTraits<R>::primaryKey;
    RecordTraits<R>::columns;
};

template <class R, class M, class Codec>
DatabaseValue encodeColumn(const Column<R, M, Codec>& column, const R& record) {
    return Codec::encode(record.*(column.member));
}

template <class R, class M, class Codec>
void decodeColumn(const Column<R, M, Codec>& column, R& record, DatabaseValue* value) {
    record.*(column.member) = Codec::decode(value, column.name);
}

// The index of the named column (ASCII case ignored), -1 when absent.
std::ptrdiff_t indexOfColumn(const std::vector<std::string>& names, std::string_view column);

using EncodedColumn = std::pair<std::string_view, DatabaseValue>;

template <StoredRecord R>
std::vector<EncodedColumn> encodeRecord(const R& record) {
    std::vector<EncodedColumn> out;
    std::apply(
        [&](const auto&... columns) {
            (out.emplace_back(columns.name, encodeColumn(columns, record)), ...);
        },
        RecordTraits<R>::columns);
    return out;
}

template <StoredRecord R>
constexpr std::size_t columnCount = std::tuple_size_v<decltype(RecordTraits<R>::columns)>;

// Where each of the record's columns sits in the rows of one statement; -1
// when the rows lack it.
template <StoredRecord R>
using ColumnIndexes = std::array<std::ptrdiff_t, columnCount<R>>;

template <StoredRecord R>
ColumnIndexes<R> columnIndexes(const std::vector<std::string>& names) {
    ColumnIndexes<R> indexes;
    std::size_t next = 0;
    std::apply(
        [&](const auto&... columns) {
            ((indexes[next++] = indexOfColumn(names, columns.name)), ...);
        },
        RecordTraits<R>::columns);
    return indexes;
}

// Reads a record from a row, moving its values out; fails with a
// DatabaseError naming the column.
template <StoredRecord R>
void decodeInto(R& record, const RowView& row, const ColumnIndexes<R>& indexes) {
    auto& values = row.values;
    std::size_t next = 0;
    std::apply(
        [&](const auto&... columns) {
            ((decodeColumn(columns, record,
                           indexes[next] < 0 ? nullptr : &values[std::size_t(indexes[next])]),
              ++next),
             ...);
        },
        RecordTraits<R>::columns);
    if constexpr (requires { RecordTraits<R>::afterDecoding(record, row); })
        RecordTraits<R>::afterDecoding(record, row);
}

template <StoredRecord R>
R decodeRecord(const RowView& row, const ColumnIndexes<R>& indexes) {
    R record{};
    decodeInto(record, row, indexes);
    return record;
}

template <StoredRecord R>
R decodeRecord(const Row& row) {
    Row copy = row;
    return decodeRecord<R>(copy.view(), columnIndexes<R>(copy.names()));
}

// Lists may hold records or shared pointers to them.
template <class R>
const R& recordOf(const R& record) {
    return record;
}
template <class R>
const R& recordOf(const std::shared_ptr<R>& record) {
    return *record;
}

}  // namespace morlane
