#include "ai-client/CurlTransfer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <utility>

#include "ai-client/CurlErrors.h"
#include "ai-client/CurlWorker.h"
#include "ai-client/ResponseTooLargeError.h"

namespace morlane {

namespace {

std::string_view trimmedLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

std::string_view trimmedOws(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// "HTTP/1.1 200 OK", "HTTP/2 404": the code after the first blank.
int statusCodeOf(std::string_view statusLine) {
    const auto blank = statusLine.find(' ');
    if (blank == std::string_view::npos) return 0;
    return std::atoi(std::string(statusLine.substr(blank + 1, 3)).c_str());
}

bool isHttps(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    return url.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

// Hosts reached without a proxy: the user's own list plus loopback, which
// no proxy could reach on this machine's behalf.
const std::string& noProxyHosts() {
    static const std::string hosts = [] {
        std::string list = "localhost,127.0.0.1,::1";
        for (const char* name : {"no_proxy", "NO_PROXY"}) {
            if (const char* value = std::getenv(name); value && *value) {
                list = std::string(value) + "," + list;
                break;
            }
        }
        return list;
    }();
    return hosts;
}

}  // namespace

CurlTransfer::CurlTransfer(std::shared_ptr<CurlWorker> worker, URLRequest request,
                           URLSessionDataDelegate delegate)
    : worker_(std::move(worker)), request_(std::move(request)), delegate_(std::move(delegate)) {}

CurlTransfer::~CurlTransfer() {
    releaseHandle();
}

void CurlTransfer::resume() {
    if (resumed_.exchange(true)) return;
    if (worker_->start(shared_from_this())) return;
    // The transport has shut down and nothing will ever run this transfer.
    // Its end is still reported on a thread other than the caller's, as every
    // end is: a caller may hold a lock its completion takes. Only this
    // thread ever touches the transfer now, as the worker never saw it.
    cancelled_ = true;
    std::thread([self = shared_from_this()] {
        self->finish(std::make_exception_ptr(TransportError(
            TransportError::Kind::cancelled, "the network transport has shut down")));
    }).detach();
}

void CurlTransfer::cancel() {
    if (cancelled_.exchange(true)) return;
    worker_->cancel(shared_from_this());
}

bool CurlTransfer::prepare(const std::string& caFile) {
    easy_ = curl_easy_init();
    if (!easy_) {
        finish(std::make_exception_ptr(
            TransportError(TransportError::Kind::other, "the transfer could not be created")));
        return false;
    }
    CURL* e = easy_;
    curl_easy_setopt(e, CURLOPT_URL, request_.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
    // HTTP/2 where TLS negotiates it, HTTP/1.1 otherwise; peers are always
    // verified against the system's certificate store.
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // Waiting for a connection to share only pays where one can be shared:
    // over plain http (HTTP/1.1 here) a second stream to the same host would
    // wait for the first to end.
    if (isHttps(request_.url)) curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_NOPROXY, noProxyHosts().c_str());
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);

    // The body, when there is one, is sent with whatever method the request
    // names (GET with a body included).
    // A POST without body (cancelling a run) still says "Content-Length: 0":
    // without a length some servers wait for a body and proxies refuse it.
    const bool hasBody = request_.body.has_value();
    const bool emptyPost = !hasBody && (request_.method == "POST" || request_.method == "PUT" ||
                                        request_.method == "PATCH");
    if (hasBody || emptyPost) {
        const std::size_t size = hasBody ? request_.body->size() : 0;
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS,
                         size == 0 ? "" : reinterpret_cast<const char*>(request_.body->data()));
    }
    if (request_.method != (hasBody || emptyPost ? "POST" : "GET"))
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request_.method.c_str());

    for (const auto& [name, value] : request_.headers) {
        // "Name;" is how curl is told to send a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        headers_ = curl_slist_append(headers_, line.c_str());
    }
    // Bodies go at once; waiting for "100 Continue" only adds a round trip.
    headers_ = curl_slist_append(headers_, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers_);

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    lastActivity_ = Clock::now();
    return true;
}

CurlTransfer::Clock::time_point CurlTransfer::idleDeadline() const {
    const double seconds = request_.timeoutInterval;
    if (!(seconds > 0) || !std::isfinite(seconds)) return Clock::time_point::max();
    return lastActivity_ +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::size_t CurlTransfer::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    const std::size_t length = size * count;
    transfer->noteReceived();
    const std::string_view line = trimmedLine({data, length});
    if (line.starts_with("HTTP/")) {
        // A new head: an interim answer (100, 103) or the one after it.
        transfer->response_ = HTTPResponse{.statusCode = statusCodeOf(line), .headers = {}};
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        transfer->response_.headers.emplace_back(std::string(trimmedOws(line.substr(0, colon))),
                                                 std::string(trimmedOws(line.substr(colon + 1))));
    }
    return length;
}

std::size_t CurlTransfer::onBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    // A cancelled transfer takes no more bytes; curl then ends it at once.
    if (transfer->cancelled_.load()) return 0;
    const std::size_t length = size * count;
    transfer->noteReceived();
    // curl hands over the body decompressed, so this counts what the answer
    // really costs: a few MiB of gzip can unfold into gigabytes. A short
    // count stops the transfer at once.
    transfer->bodyBytes_ += length;
    if (const auto limit = transfer->request_.maxResponseBytes;
        limit && transfer->bodyBytes_ > *limit) {
        transfer->callbackError_ = std::make_exception_ptr(ResponseTooLargeError(*limit));
        return 0;
    }
    // Nothing may be thrown through curl's C frames: a callback that throws
    // ends its transfer with that error instead.
    try {
        transfer->deliverResponse();
        if (transfer->delegate_.onData && length > 0) transfer->delegate_.onData({data, length});
    } catch (...) {
        transfer->callbackError_ = std::current_exception();
        return 0;
    }
    return length;
}

int CurlTransfer::onProgress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t,
                             curl_off_t ulnow) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    // Bytes going out count as activity too, whatever the request counts: a
    // long upload is not idle, and it ends by itself.
    if (ulnow != transfer->bytesSent_) {
        transfer->bytesSent_ = ulnow;
        transfer->lastActivity_ = Clock::now();
    }
    if (dlnow != transfer->bytesReceived_) {
        transfer->bytesReceived_ = dlnow;
        transfer->noteReceived();
    }
    return transfer->cancelled_.load() ? 1 : 0;
}

void CurlTransfer::noteReceived() {
    if (request_.idleActivity == URLRequest::IdleActivity::anyByte) lastActivity_ = Clock::now();
}

void CurlTransfer::markProgress() {
    lastActivity_ = Clock::now();
}

void CurlTransfer::deliverResponse() {
    if (responseDelivered_) return;
    responseDelivered_ = true;
    if (delegate_.onResponse) delegate_.onResponse(response_);
}

void CurlTransfer::finish(CURLcode code) {
    if (callbackError_) {
        finish(std::exchange(callbackError_, nullptr));
        return;
    }
    if (code == CURLE_OK) {
        finish(nullptr);
        return;
    }
    if (cancelled_.load()) {
        finish(std::make_exception_ptr(TransportError(TransportError::Kind::cancelled)));
        return;
    }
    long osErrno = 0;
    curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osErrno);
    finish(std::make_exception_ptr(transportError(code, osErrno, errorBuffer_)));
}

void CurlTransfer::finish(std::exception_ptr error) {
    if (finished_) return;
    finished_ = true;
    releaseHandle();
    if (!error) {
        try {
            deliverResponse();
        } catch (...) {
            error = std::current_exception();
        }
    }
    // The delegate goes with the transfer's end: whatever it holds (a
    // streaming session, a caller's callback) is released here.
    URLSessionDataDelegate delegate = std::move(delegate_);
    delegate_ = {};
    if (delegate.onComplete) delegate.onComplete(std::move(error));
}

void CurlTransfer::releaseHandle() {
    if (easy_) {
        curl_easy_cleanup(easy_);
        easy_ = nullptr;
    }
    if (headers_) {
        curl_slist_free_all(headers_);
        headers_ = nullptr;
    }
}

}  // namespace morlane
