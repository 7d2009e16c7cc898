#pragma once
// What the transfers over libcurl share: global set-up, the options every
// transfer takes, header lines into an answer, and curl results as
// NSURLErrorDomain errors.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "Foundation/NSError.h"
#include "Network/HTTPTypes.h"

namespace detail {

void ensureCurlGlobal();

NSError makeURLError(long code, const std::string& description, const std::string& url);

// A file of a transfer that cannot be made or written: what failed and the
// system's text in the description, the errno under NSUnderlyingErrorKey.
NSError fileError(long code, const std::string& what, int error, const std::string& url);

// NSURLErrorNotConnectedToInternet: what a placeholder host gets.
NSError offlineError(const std::string& url);

// NSURLErrorBadServerResponse for an answer outside 200..299, its status
// under kHTTPStatusCodeErrorKey.
NSError badStatusError(long status, const std::string& url);

// The error for a curl result; nothing for CURLE_OK. A transfer stopped at a
// placeholder host is offline.
std::optional<NSError> errorForCurlCode(CURLcode code, const std::string& url);

// One header line of an answer. A status line starts a new answer (after a
// redirect or a 100 Continue), dropping the fields seen so far.
void parseHeaderLine(std::string_view line, HTTPResponse& response);

// The address, http and https only (redirects too, at most 10), no signals,
// sockets closed on exec; a placeholder host, redirects included, is never
// looked up.
void setCommonOptions(CURL* easy, const std::string& url);

// Called on the transfer's thread before every host name look-up that goes
// ahead, with the address being fetched (tests watch it); nullptr: none.
using LookupObserver = std::function<void(const std::string& url)>;
void setLookupObserver(LookupObserver observer);

}  // namespace detail
