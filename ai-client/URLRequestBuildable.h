#pragma once

#include "ai-client/AISource.h"
#include "ai-client/URLRequest.h"

namespace morlane {

// A request record that turns itself into a URL request for one back end.
// Clients send any of them without knowing the concrete kind; the answer is
// decoded into ResultType (a record, a list of records, or std::string for
// text).
template <class ResultT>
class URLRequestBuildable {
public:
    using ResultType = ResultT;

    virtual ~URLRequestBuildable() = default;

    // Throws when the request cannot be made (a body that does not encode, no
    // token for the built-in server); nothing must be sent then.
    virtual URLRequest build(const AISource& source) const = 0;
};

}  // namespace morlane
