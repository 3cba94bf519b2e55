#pragma once

#include <string>
#include <vector>

namespace morlane {

// Command-line switches the web engine reads from the application's own
// arguments: they must be appended to argv before QApplication is built.
// One renderer process per site keeps every reply view (all of them show
// the same page) in one process instead of one process each.
std::vector<std::string> webEngineApplicationArguments();

}  // namespace morlane
