#pragma once

#include <curl/curl.h>

#include <memory>

namespace morlane {

// A libcurl URL handle that cleans itself up.
struct CurlUrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;

}  // namespace morlane
