#pragma once

#include <cstddef>
#include <memory>

#include "store/ImageLoader.h"

namespace morlane {

class URLSessionProtocol;

// The image loader's downloads, over the app's one transport. Only http and
// https addresses are fetched (any other answers none at once, so an address
// from outside never makes the loader read a local file or another scheme);
// an answer counts only with a 2xx status and at most `maxBytes` of body (a
// longer one is cut off and answers none). The completion runs on the
// transport's thread.
ImageLoader::Fetch makeImageDownload(std::shared_ptr<URLSessionProtocol> transport,
                                     std::size_t maxBytes = 8 * 1024 * 1024,
                                     double timeoutSeconds = 30);

}  // namespace morlane
