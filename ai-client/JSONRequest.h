#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ai-client/URLRequestBuildable.h"
#include "ai-records/JsonCodec.h"

namespace morlane {

// Builds a URL request whose body is JSON text; the body and
// the URL come from one operation, the headers and time-out from the back end.
// `encodeBody` is empty for a request without body.
URLRequest buildJSONURLRequest(const AISource& source, const std::string& url,
                               const std::string& method,
                               const std::function<std::string()>& encodeBody);

// A request with an optional JSON body. Immutable; the body may be any record
// the codec can encode, and is encoded only when the request is built, so an
// unencodable body fails the build and nothing is sent.
template <class ResultT>
class JSONRequest final : public URLRequestBuildable<ResultT> {
public:
    // A request without body, whatever its method.
    JSONRequest(std::string url, std::string method)
        : url_(std::move(url)), method_(std::move(method)) {}

    template <class Body>
    JSONRequest(Body body, std::string url, std::string method)
        : encodeBody_(
              [body = std::make_shared<const Body>(std::move(body))] { return encodeJSON(*body); }),
          url_(std::move(url)),
          method_(std::move(method)) {}

    URLRequest build(const AISource& source) const override {
        return buildJSONURLRequest(source, url_, method_, encodeBody_);
    }

    const std::string& url() const { return url_; }
    const std::string& method() const { return method_; }
    bool hasBody() const { return static_cast<bool>(encodeBody_); }

private:
    std::function<std::string()> encodeBody_;
    std::string url_;
    std::string method_;
};

}  // namespace morlane
