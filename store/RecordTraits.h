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
// `static void afterDecoding(R&, const Row&)`.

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
void decodeColumn(const Column<R, M, Codec>& column, R& record, const Row& row) {
    record.*(column.member) = Codec::decode(row.find(column.name), column.name);
}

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

// Reads a record from a row; fails with a DatabaseError naming the column.
template <StoredRecord R>
R decodeRecord(const Row& row) {
    R record{};
    std::apply([&](const auto&... columns) { (decodeColumn(columns, record, row), ...); },
               RecordTraits<R>::columns);
    if constexpr (requires { RecordTraits<R>::afterDecoding(record, row); })
        RecordTraits<R>::afterDecoding(record, row);
    return record;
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
