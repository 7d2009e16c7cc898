#pragma once
// What the transfers over libcurl share: global set-up, the options every
// transfer takes, header lines into an answer, and curl results as
// NSURLErrorDomain errors.
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "Foundation/NSError.h"
#include "Network/HTTPTypes.h"

namespace detail {

void ensureCurlGlobal();

NSError makeURLError(long code, const std::string& description, const std::string& url);

// NSURLErrorBadServerResponse for an answer outside 200..299, its status
// under kHTTPStatusCodeErrorKey.
NSError badStatusError(long status, const std::string& url);

// The error for a curl result; nothing for CURLE_OK.
std::optional<NSError> errorForCurlCode(CURLcode code, const std::string& url);

// One header line of an answer. A status line starts a new answer (after a
// redirect or a 100 Continue), dropping the fields seen so far.
void parseHeaderLine(std::string_view line, HTTPResponse& response);

// The address, http and https only (redirects too, at most 10), no signals.
void setCommonOptions(CURL* easy, const std::string& url);

}  // namespace detail
