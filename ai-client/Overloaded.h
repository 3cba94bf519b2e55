#pragma once

namespace morlane {

// Lets std::visit take one lambda per alternative.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

}  // namespace morlane
