/*
 * Runs a cpp-httplib server on a free loopback port in its own thread and sends every method and
 * path to Impl::dispatch. Dispatch logs the request, finds a handler keyed by method and path, and
 * shapes the answer: delay, truncation, slow chunks or ranges. A second plain socket on another
 * port is served by dropLoop, which reads each request head, logs it and closes without answering.
 * Routes and the log share one mutex, and record() wakes waitForRequests. stop() sets the stopping
 * flag first, which cuts every pause short, then stops the server and joins both threads.
 */
#include "Support/FixtureServer.h"

#include <chrono>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include "Network/URLUtilities.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Route key, for example "GET /a/b"; the query string is never part of it.
std::string key(const std::string& method, const std::string& path) { return method + " " + path; }

}  // namespace

struct FixtureServer::Impl {
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> stopping{false};

    // -1 until the constructor opens the socket, and again after stop().
    int dropSocket = -1;
    std::thread dropThread;

    mutable std::mutex mutex;
    std::condition_variable logged;
    std::map<std::string, Handler> routes;
    std::vector<Request> log;

    // Sleeps in small steps so stop() is never held up by a slow answer.
    bool pause(double seconds) {
        const auto end = SteadyClock::now() +
                         std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
        while (SteadyClock::now() < end) {
            if (stopping) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !stopping;
    }

    void record(Request r) {
        {
            std::lock_guard lock(mutex);
            log.push_back(std::move(r));
        }
        // Notified after the lock is released, so a woken waiter can take the mutex at once.
        logged.notify_all();
    }

    void dispatch(const httplib::Request& req, httplib::Response& res) {
        Request r;
        r.method = req.method;
        r.path = req.path;
        auto q = req.target.find('?');
        // The raw query is taken from the target as sent: "/x?b=2&a=1" gives "b=2&a=1". Decoded
        // params are copied in order, so a repeated key keeps its last value.
        if (q != std::string::npos) r.rawQuery = req.target.substr(q + 1);
        for (const auto& [k, v] : req.params) r.query[k] = v;
        for (const auto& [k, v] : req.headers) r.headers.addValue(v, k);
        r.body = req.body;

        // The handler is copied under the lock and run outside it; a route added or removed
        // meanwhile does not change this request.
        Handler handler;
        {
            std::lock_guard lock(mutex);
            auto it = routes.find(key(req.method, req.path));
            // A HEAD with no route of its own uses the GET handler.
            if (it == routes.end() && req.method == "HEAD") it = routes.find(key("GET", req.path));
            if (it != routes.end()) handler = it->second;
        }
        // Logged before the handler runs, so unknown paths and delayed answers show in the log
        // too, and waitForRequests can return while the answer is still pending.
        record(r);
        Response answer = handler ? handler(r) : Response::withStatus(404);
        if (answer.delay > 0 && !pause(answer.delay)) {
            // A stop() during the delay ends the wait early and answers 503.
            res.status = 503;
            return;
        }
        // Left unset for a 200 so the server turns a Range request into 206.
        if (answer.status != 200 || req.ranges.empty() || !answer.acceptRanges) res.status = answer.status;
        for (const auto& [name, value] : answer.headers) {
            // A Content-Type in the headers is passed below as the content type and replaces the
            // contentType field.
            if (name != "Content-Type") res.set_header(name, value);
        }
        const std::string contentType = answer.headers.valueForKey("Content-Type").value_or(answer.contentType);

        if (answer.truncateAfter || answer.chunkSize > 0) {
            auto body = std::make_shared<std::string>(std::move(answer.body));
            // Without truncateAfter the limit is the whole body, and without chunkSize one piece
            // is the whole body. Example: 1000 bytes, truncateAfter 300, chunkSize 128: the length
            // sent is 1000, the writes are 128, 128 and 44 bytes, then offset 300 returns false
            // and the connection closes.
            const std::size_t limit = answer.truncateAfter.value_or(body->size());
            const std::size_t chunk = answer.chunkSize > 0 ? answer.chunkSize : body->size();
            const double chunkDelay = answer.chunkDelay;
            res.set_content_provider(
                body->size(), contentType,
                [this, body, limit, chunk, chunkDelay](size_t offset, size_t length, httplib::DataSink& sink) {
                    if (offset >= limit) return false;  // close: the body stays short
                    const size_t n = std::min({length, chunk, limit - offset});
                    // The delay comes between pieces, never before the first; a stop() during it
                    // aborts the body.
                    if (offset > 0 && chunkDelay > 0 && !pause(chunkDelay)) return false;
                    sink.write(body->data() + offset, n);
                    return true;
                });
        } else if (!answer.acceptRanges) {
            auto body = std::make_shared<std::string>(std::move(answer.body));
            // With ranges off the body goes through a chunked provider that declares no length:
            // one write of the rest, then done().
            res.set_chunked_content_provider(contentType, [body](size_t offset, httplib::DataSink& sink) {
                if (offset < body->size()) sink.write(body->data() + offset, body->size() - offset);
                sink.done();
                return true;
            });
        } else {
            // The whole body with its length, leaving any Range handling to httplib.
            res.set_content(answer.body, contentType);
        }
    }

    void dropLoop() {
        while (!stopping) {
            pollfd fd{dropSocket, POLLIN, 0};
            // The 20 ms poll lets the loop see the stopping flag within that time even when no
            // client connects.
            if (::poll(&fd, 1, 20) <= 0) continue;
            const int client = ::accept(dropSocket, nullptr, nullptr);
            if (client < 0) continue;
            // Read the request head so the log shows what was asked, then hang up.
            std::string head;
            char buffer[4096];
            // Reads until the blank line ending the head, until the peer closes, or for 500 ms at
            // most; whatever arrived is parsed.
            const auto end = SteadyClock::now() + std::chrono::milliseconds(500);
            while (head.find("\r\n\r\n") == std::string::npos && SteadyClock::now() < end) {
                pollfd c{client, POLLIN, 0};
                if (::poll(&c, 1, 20) <= 0) continue;
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                head.append(buffer, static_cast<size_t>(n));
            }
            ::close(client);
            Request r;
            const auto lineEnd = head.find("\r\n");
            const std::string line = head.substr(0, lineEnd);
            const auto s1 = line.find(' ');
            // "GET /p?q=1 HTTP/1.1" gives method GET, path "/p" and raw query "q=1"; a line
            // without two spaces logs a request with empty method and path. Headers are not
            // parsed.
            const auto s2 = line.find(' ', s1 == std::string::npos ? 0 : s1 + 1);
            if (s1 != std::string::npos && s2 != std::string::npos) {
                r.method = line.substr(0, s1);
                const std::string target = line.substr(s1 + 1, s2 - s1 - 1);
                const auto q = target.find('?');
                r.path = target.substr(0, q);
                if (q != std::string::npos) r.rawQuery = target.substr(q + 1);
            }
            record(std::move(r));
        }
    }
};

FixtureServer::Response FixtureServer::Response::json(const nlohmann::json& value, int status) {
    Response r;
    r.status = status;
    r.body = value.dump();
    return r;
}

FixtureServer::Response FixtureServer::Response::text(std::string body, int status, std::string contentType) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

FixtureServer::Response FixtureServer::Response::withStatus(int code) {
    Response r;
    r.status = code;
    r.contentType = "text/plain";
    return r;
}

FixtureServer::FixtureServer() : _impl(std::make_unique<Impl>()) {
    auto* impl = _impl.get();
    auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->dispatch(req, res); };
    impl->server.Get(".*", handler);
    impl->server.Post(".*", handler);
    impl->server.Put(".*", handler);
    impl->server.Delete(".*", handler);
    impl->server.Patch(".*", handler);
    // Every one of these methods goes to dispatch, which answers 404 for paths with no route.
    impl->server.Options(".*", handler);
    // One request per connection: an idle kept-alive connection would hold
    // stop() up for the server's whole keep-alive time.
    impl->server.set_keep_alive_max_count(1);
    // Asks for any free port on the loopback address; a result of zero or less means binding
    // failed.
    _port = impl->server.bind_to_any_port("127.0.0.1");
    if (_port <= 0) throw std::runtime_error("FixtureServer: cannot bind 127.0.0.1");
    // Waits until the server runs, so a request sent right after construction finds a listener.
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    while (!impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    impl->dropSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a port; getsockname reads the chosen one back.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (impl->dropSocket < 0 || ::bind(impl->dropSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(impl->dropSocket, 16) != 0 ||
        ::getsockname(impl->dropSocket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("FixtureServer: cannot bind the dropping port");
    }
    _dropPort = ntohs(address.sin_port);
    impl->dropThread = std::thread([impl] { impl->dropLoop(); });
}

FixtureServer::~FixtureServer() { stop(); }

void FixtureServer::stop() {
    // The exchange makes every call after the first return at once, including the one from the
    // destructor.
    if (!_impl || _impl->stopping.exchange(true)) return;
    // Stopping the server lets listen_after_bind return so its thread can be joined; the drop
    // thread sees the flag within one 20 ms poll.
    _impl->server.stop();
    if (_impl->thread.joinable()) _impl->thread.join();
    if (_impl->dropThread.joinable()) _impl->dropThread.join();
    // Closed only after the drop thread has been joined, so that thread never polls a closed
    // descriptor.
    if (_impl->dropSocket >= 0) ::close(_impl->dropSocket);
    _impl->dropSocket = -1;
}

std::string FixtureServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(_port); }

std::string FixtureServer::url(const std::string& path) const {
    // A slash is added only when missing: "x" and "/x" both end in "/x", and "" ends in "/".
    return baseURL() + (path.empty() || path.front() != '/' ? "/" : "") + path;
}

std::string FixtureServer::droppingBaseURL() const { return "http://127.0.0.1:" + std::to_string(_dropPort); }

void FixtureServer::route(const std::string& method, const std::string& path, Response response) {
    // The response is copied into the handler, so each request gets its own copy and the moves in
    // dispatch leave the stored one intact.
    route(method, path, [response](const Request&) { return response; });
}

void FixtureServer::route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(_impl->mutex);
    // Replaces any earlier route for the same method and path.
    _impl->routes[key(method, path)] = std::move(handler);
}

void FixtureServer::removeRoute(const std::string& method, const std::string& path) {
    std::lock_guard lock(_impl->mutex);
    _impl->routes.erase(key(method, path));
}

std::vector<FixtureServer::Request> FixtureServer::requests() const {
    std::lock_guard lock(_impl->mutex);
    // A copy, so the caller can read it while the server keeps logging.
    return _impl->log;
}

std::vector<FixtureServer::Request> FixtureServer::requestsFor(const std::string& path) const {
    std::lock_guard lock(_impl->mutex);
    std::vector<Request> out;
    for (const auto& r : _impl->log) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

// Counts exact path matches; queries play no part.
std::size_t FixtureServer::requestCount(const std::string& path) const { return requestsFor(path).size(); }

std::optional<FixtureServer::Request> FixtureServer::lastRequest(const std::string& path) const {
    auto all = requestsFor(path);
    if (all.empty()) return std::nullopt;
    return all.back();
}

void FixtureServer::clearLog() {
    std::lock_guard lock(_impl->mutex);
    // Only the log is cleared; routes stay.
    _impl->log.clear();
}

bool FixtureServer::waitForRequests(const std::string& path, std::size_t count, double timeout) {
    std::unique_lock lock(_impl->mutex);
    // Requests logged before the call count too, so clearing the log first counts only new ones.
    // The predicate recounts the whole log on each wake, and the answer is false when the timeout
    // passes first.
    return _impl->logged.wait_for(lock, std::chrono::duration<double>(timeout), [&] {
        std::size_t n = 0;
        for (const auto& r : _impl->log) {
            if (r.path == path) ++n;
        }
        return n >= count;
    });
}
