#pragma once

#include <string_view>

namespace morlane {

// Whether `host` names this computer: "localhost" (any case), the IPv6
// loopback "[::1]" (bracketed, as it stands in an address) or an IPv4
// address of 127.0.0.0/8 written as four decimal parts. A name that merely
// starts like one ("127.0.0.1.example", "localhost.example") is not.
bool isLoopbackHost(std::string_view host);

// Whether a web address may be fetched or sent to: an https address with a
// host, or an http address whose host is this computer, since plain http
// anywhere else can be read and altered on the way. An http address with
// user information is refused, so "http://127.0.0.1:80@example.org/" (which
// reaches example.org) does not pass for a local one. The scheme is read in
// any case; nothing else of the address is checked.
bool isHttpsOrLoopbackHttp(std::string_view address);

}  // namespace morlane
