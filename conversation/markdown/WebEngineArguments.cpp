#include "conversation/markdown/WebEngineArguments.h"

namespace morlane {

std::vector<std::string> webEngineApplicationArguments() {
    return {"--process-per-site"};
}

}  // namespace morlane
