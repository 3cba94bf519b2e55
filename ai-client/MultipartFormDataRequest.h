#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "ai-client/URLRequestBuildable.h"
#include "ai-records/MultipartFormData.h"

namespace morlane {

// Builds an upload's URL request: a new boundary for this request, the back
// end's headers and the body the record lays out with that boundary.
URLRequest buildMultipartURLRequest(const AISource& source, const std::string& url,
                                    const std::string& method,
                                    const std::function<Bytes(const std::string&)>& makeBody);

// A request whose body is multipart/form-data (file uploads). Immutable; every
// build makes a new boundary, so two builds never carry the same body.
template <class ResultT>
class MultipartFormDataRequest final : public URLRequestBuildable<ResultT> {
public:
    template <MultipartFormDataBodyEncodable Body>
    MultipartFormDataRequest(Body body, std::string url, std::string method = "POST")
        : makeBody_([body = std::make_shared<const Body>(std::move(body))](
                        const std::string& boundary) { return body->multipartEntries(boundary); }),
          url_(std::move(url)),
          method_(std::move(method)) {}

    // A request that reads the body where it is, for a build made at once:
    // an upload of many megabytes is then not copied first. The body must
    // outlive every build.
    template <MultipartFormDataBodyEncodable Body>
    static MultipartFormDataRequest borrowing(const Body& body, std::string url,
                                              std::string method = "POST") {
        return MultipartFormDataRequest(
            [&body](const std::string& boundary) { return body.multipartEntries(boundary); },
            std::move(url), std::move(method));
    }

    // A request that takes the body over and lays it out in the body's own
    // buffer (`takeMultipartBody`): for an upload sent once, built at once.
    // A second build throws.
    template <class Body>
    requires requires(Body& body, const std::string& boundary) {
        { body.takeMultipartBody(boundary) } -> std::same_as<Bytes>;
    }
    static MultipartFormDataRequest consuming(Body&& body, std::string url,
                                              std::string method = "POST") {
        auto held = std::make_shared<std::remove_reference_t<Body>>(std::move(body));
        return MultipartFormDataRequest(
            [held](const std::string& boundary) { return held->takeMultipartBody(boundary); },
            std::move(url), std::move(method));
    }

    URLRequest build(const AISource& source) const override {
        return buildMultipartURLRequest(source, url_, method_, makeBody_);
    }

    const std::string& url() const { return url_; }
    const std::string& method() const { return method_; }

private:
    MultipartFormDataRequest(std::function<Bytes(const std::string&)> makeBody, std::string url,
                             std::string method)
        : makeBody_(std::move(makeBody)), url_(std::move(url)), method_(std::move(method)) {}

    std::function<Bytes(const std::string&)> makeBody_;
    std::string url_;
    std::string method_;
};

}  // namespace morlane
