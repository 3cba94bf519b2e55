#pragma once

#include <span>
#include <string_view>

namespace morlane {

// The models offered under each back end ("buildIn", "openai", "azure"), in
// menu order: the tool bar's model menu lists them, and a back end that
// becomes the chosen one brings its first model when the selected one is
// not among them. An unknown back end offers none.
std::span<const std::string_view> backEndModels(std::string_view backEnd);

}  // namespace morlane
