#pragma once

#include <string_view>
#include <vector>

#include "tokenizer/RankTable.h"

namespace morlane {

// Splits one piece into tokens by merging, again and again, the adjacent pair
// whose joined bytes have the lowest rank (the leftmost pair on a tie), until
// no adjacent pair joins into a known sequence; appends the tokens' ranks.
// Every single byte must have a rank.
//
// Short pieces use a flat scan; long ones (a minified file, a run of one
// letter) use a heap over a linked list, so the cost grows as n log n rather
// than n².
void bytePairEncode(std::string_view piece, const RankTable& ranks, std::vector<Rank>& out);

}  // namespace morlane
