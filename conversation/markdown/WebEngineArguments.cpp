#include "conversation/markdown/WebEngineArguments.h"

#include <algorithm>
#include <iterator>

namespace morlane {

std::vector<std::string> webEngineApplicationArguments() {
    return {"--webEngineArgs", "--renderer-process-limit=1"};
}

ArgumentsWithWebEngineSwitches::ArgumentsWithWebEngineSwitches(int argc, char** argv)
    : switches_(webEngineApplicationArguments()) {
    pointers_.assign(argv, argv + argc);
    for (std::string& added : switches_) pointers_.push_back(added.data());
    argc_ = static_cast<int>(pointers_.size());
    // argv ends with a null pointer, as a program's own does.
    pointers_.push_back(nullptr);
}

// The switches are the list's last ones; a list without them at its end is
// the user's own and stays whole.
std::vector<std::string> withoutWebEngineSwitches(std::vector<std::string> arguments) {
    const auto switches = webEngineApplicationArguments();
    if (arguments.size() >= switches.size() &&
        std::equal(switches.begin(), switches.end(),
                   std::prev(arguments.end(), static_cast<std::ptrdiff_t>(switches.size()))))
        arguments.resize(arguments.size() - switches.size());
    return arguments;
}

}  // namespace morlane
