#pragma once
// An HTTP server on 127.0.0.1 with a free port, started by the test: canned
// routes, a log of every request, slow answers, stalled and truncated bodies,
// dropped connections and Range requests.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Network/HTTPTypes.h"

class FixtureServer {
public:
    struct Request {
        std::string method;
        std::string path;
        // The raw query as sent (percent-encoded, in the client's order).
        std::string rawQuery;
        // Decoded query parameters; a repeated key keeps its last value.
        std::map<std::string, std::string> query;
        HTTPHeaders headers;
        std::string body;
    };

    struct Response {
        int status = 200;
        HTTPHeaders headers;
        std::string body;
        std::string contentType = "application/json";
        // Seconds to wait before answering.
        double delay = 0;
        // Send the headers with the full Content-Length, then only this many
        // bytes of the body, then close the connection.
        std::optional<std::size_t> truncateAfter;
        // Send the body in pieces of chunkSize bytes with chunkDelay seconds
        // between them (a slow transfer).
        std::size_t chunkSize = 0;
        double chunkDelay = 0;
        // Answer Range requests with 206 and the asked slice (on by default).
        bool acceptRanges = true;

        static Response json(const nlohmann::json& value, int status = 200);
        static Response text(std::string body, int status = 200, std::string contentType = "text/plain");
        static Response withStatus(int code);
    };

    using Handler = std::function<Response(const Request&)>;

    // Starts listening at once.
    FixtureServer();
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    int port() const { return _port; }
    // "http://127.0.0.1:<port>"
    std::string baseURL() const;
    // baseURL() + path ("/x" or "x").
    std::string url(const std::string& path) const;
    // A second address on which every connection is accepted, read and closed
    // without an answer.
    std::string droppingBaseURL() const;

    // Canned answers by method and path (without query). HEAD falls back to
    // the GET route without the body. Unknown paths answer 404.
    void route(const std::string& method, const std::string& path, Response response);
    void route(const std::string& method, const std::string& path, Handler handler);
    void get(const std::string& path, Response response) { route("GET", path, std::move(response)); }
    void removeRoute(const std::string& method, const std::string& path);

    std::vector<Request> requests() const;
    std::vector<Request> requestsFor(const std::string& path) const;
    std::size_t requestCount(const std::string& path) const;
    std::optional<Request> lastRequest(const std::string& path) const;
    void clearLog();
    // Waits (real time) until `count` requests for the path were logged.
    bool waitForRequests(const std::string& path, std::size_t count, double timeout = 5.0);

    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    int _port = 0;
    int _dropPort = 0;
};
