/*
 * Flushes the message before abort(), which need not write out buffered streams.
 */
#include "ui-kit/AssetFailure.h"

#include <cstdio>
#include <cstdlib>

namespace morlane {

void assetMissing(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace morlane
