/*
 * Decides reachability from the machine's present state and reports it through interchangeable
 * sources. probe() lists the non-loopback interfaces that are up and running, then looks in the
 * kernel's IPv4 and IPv6 route tables for a usable default route through one of them. The netlink
 * source probes once at start; a background thread then waits on a route netlink socket, probes
 * again after each burst of messages and reports only changes, and an eventfd wakes that thread to
 * stop. The manual source reports whatever a test sets, and the manager keeps the latest status
 * and hands it to the application's block.
 */
#include "Network/Reachability.h"

#include <atomic>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Foundation/NSFileManager.h"
#include "Foundation/Singleton.h"

// Only the two reachable values count; Unknown and NotReachable both give false.
bool NetworkReachabilityStatusIsReachable(NetworkReachabilityStatus status) {
    return status == NetworkReachabilityStatus::ReachableViaWiFi ||
           status == NetworkReachabilityStatus::ReachableViaWWAN;
}

// ---- Netlink source -------------------------------------------------------------

namespace {

// A default route counts only through an interface that is up.
bool hasDefaultRouteIPv4(const std::set<std::string>& up) {
    // An unreadable table reads as empty, which means no IPv4 default route.
    std::istringstream in(NSFileManager::defaultManager().contentsAtPath("/proc/net/route").value_or(""));
    std::string line;
    std::getline(in, line);  // column titles
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
        // Columns are hexadecimal; the default route has destination and mask all zeros and needs
        // the RTF_UP bit (0x1).
        const unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
        if (up.count(iface) && destination == "00000000" && mask == "00000000" && (f & 0x1)) return true;
    }
    return false;
}

// The IPv6 table has no title line; the default route is ::/0, written as 32 zero digits with
// prefix length "00".
bool hasDefaultRouteIPv6(const std::set<std::string>& up) {
    std::istringstream in(NSFileManager::defaultManager().contentsAtPath("/proc/net/ipv6_route").value_or(""));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string destination, prefix, source, sourcePrefix, nextHop, metric, refcnt, use, flags, iface;
        if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refcnt >> use >>
              flags >> iface)) {
            continue;
        }
        const unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
        // RTF_UP without RTF_REJECT (0x200): the kernel's unreachable default is not a route out.
        if (up.count(iface) && prefix == "00" && destination == std::string(32, '0') && (f & 0x1) && !(f & 0x200)) {
            return true;
        }
    }
    return false;
}

// Names of the non-loopback interfaces that are up and running.
std::set<std::string> interfacesUp() {
    std::set<std::string> names;
    ifaddrs* list = nullptr;
    // When the list cannot be read the set stays empty and probe() answers NotReachable. An
    // interface listed once per address family lands in the set once.
    if (getifaddrs(&list) != 0) return names;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        if (i->ifa_name && (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) {
            names.insert(i->ifa_name);
        }
    }
    freeifaddrs(list);
    return names;
}

}  // namespace

// State shared by the source and its listening thread. The mutex guards the callback and the last
// status; the descriptors change only while no thread runs.
struct NetlinkReachabilitySource::Impl {
    std::mutex mutex;
    Callback callback;
    std::thread thread;
    int socketFd = -1;
    int stopFd = -1;
    NetworkReachabilityStatus last = NetworkReachabilityStatus::Unknown;

    // The callback is copied under the lock and called outside it. A status equal to the last one
    // is dropped unless `always` is set; `last` starts as Unknown.
    void report(NetworkReachabilityStatus status, bool always) {
        Callback cb;
        {
            std::lock_guard lock(mutex);
            if (!always && status == last) return;
            last = status;
            cb = callback;
        }
        if (cb) cb(status);
    }

    void loop() {
        char buffer[8192];
        while (true) {
            pollfd fds[2] = {{socketFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            // Waits without a timeout on both the netlink socket and the stop eventfd; an
            // interrupted poll retries, and any other failure ends the thread.
            const int n = ::poll(fds, 2, -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            if (fds[0].revents & POLLIN) {
                // Drain every queued message; any of them may change the answer.
                while (::recv(socketFd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
                }
                report(probe(), false);
            } else if (fds[0].revents) {
                return;
            }
        }
    }
};

NetlinkReachabilitySource::NetlinkReachabilitySource() : _impl(std::make_unique<Impl>()) {}

NetlinkReachabilitySource::~NetlinkReachabilitySource() { stop(); }

// Example: eth0 up with a default route through eth0 gives ReachableViaWiFi; interfaces up but no
// default route, or a default route only through an interface that is down, gives NotReachable.
NetworkReachabilityStatus NetlinkReachabilitySource::probe() {
    const auto up = interfacesUp();
    if (up.empty()) return NetworkReachabilityStatus::NotReachable;
    if (hasDefaultRouteIPv4(up) || hasDefaultRouteIPv6(up)) return NetworkReachabilityStatus::ReachableViaWiFi;
    return NetworkReachabilityStatus::NotReachable;
}

NetworkReachabilityStatus NetlinkReachabilitySource::currentStatus() { return probe(); }

void NetlinkReachabilitySource::start(Callback callback) {
    // Any earlier thread and socket are torn down first, so calling start twice leaves one
    // listener with the new callback.
    stop();
    {
        std::lock_guard lock(_impl->mutex);
        _impl->callback = std::move(callback);
    }
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd >= 0) {
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        // Subscribes to link, address and route changes of both families, the events that can
        // change probe()'s answer.
        address.nl_groups =
            RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            _impl->socketFd = fd;
        } else {
            ::close(fd);
        }
    }
    // The status at the start is always reported.
    _impl->report(probe(), true);
    // Without a bound socket, or when the eventfd cannot be made, no thread runs and only the
    // initial status is ever reported.
    if (_impl->socketFd >= 0) {
        _impl->stopFd = ::eventfd(0, EFD_CLOEXEC);
        if (_impl->stopFd >= 0) {
            // The thread holds a raw Impl pointer, which stays valid because stop(), also run by
            // the destructor, joins the thread before _impl goes.
            _impl->thread = std::thread([impl = _impl.get()] { impl->loop(); });
        }
    }
}

void NetlinkReachabilitySource::stop() {
    if (_impl->thread.joinable()) {
        const std::uint64_t one = 1;
        // Writing to the eventfd makes it readable, which wakes poll() and ends loop().
        [[maybe_unused]] auto w = ::write(_impl->stopFd, &one, sizeof one);
        _impl->thread.join();
    }
    // Descriptors close only after the join, so the thread never polls a closed one.
    if (_impl->stopFd >= 0) ::close(_impl->stopFd);
    if (_impl->socketFd >= 0) ::close(_impl->socketFd);
    _impl->stopFd = -1;
    _impl->socketFd = -1;
    std::lock_guard lock(_impl->mutex);
    _impl->callback = nullptr;
}

// ---- Manual source --------------------------------------------------------------

ManualReachabilitySource::ManualReachabilitySource(NetworkReachabilityStatus initial) : _status(initial) {}

NetworkReachabilityStatus ManualReachabilitySource::currentStatus() {
    std::lock_guard lock(_mutex);
    return _status;
}

// The callback swap and the status read happen together, and that status is reported straight away
// even when it has not changed.
void ManualReachabilitySource::start(Callback callback) {
    NetworkReachabilityStatus status;
    {
        std::lock_guard lock(_mutex);
        _callback = std::move(callback);
        status = _status;
    }
    Callback cb;
    {
        std::lock_guard lock(_mutex);
        cb = _callback;
    }
    if (cb) cb(status);
}

void ManualReachabilitySource::stop() {
    std::lock_guard lock(_mutex);
    _callback = nullptr;
}

void ManualReachabilitySource::setStatus(NetworkReachabilityStatus status) {
    Callback cb;
    {
        std::lock_guard lock(_mutex);
        // The status is stored even while stopped, so a later start() reports it; an unchanged
        // status reports nothing.
        if (status == _status) return;
        _status = status;
        cb = _callback;
    }
    if (cb) cb(status);
}

bool ManualReachabilitySource::isStarted() const {
    std::lock_guard lock(_mutex);
    return static_cast<bool>(_callback);
}

// ---- Manager --------------------------------------------------------------------

namespace {
std::mutex gFactoryMutex;
NetworkReachabilityManager::SourceFactory gFactory;
// A reset of settings returns manager() to the netlink source.
const GlobalStateReset kReachabilityFactoryReset(ResetStage::Settings,
                                                 [] { NetworkReachabilityManager::setSourceFactory(nullptr); });
}  // namespace

void NetworkReachabilityManager::setSourceFactory(SourceFactory factory) {
    std::lock_guard lock(gFactoryMutex);
    gFactory = std::move(factory);
}

std::shared_ptr<NetworkReachabilityManager> NetworkReachabilityManager::manager() {
    std::shared_ptr<ReachabilitySource> source;
    {
        std::lock_guard lock(gFactoryMutex);
        if (gFactory) source = gFactory();
    }
    // A factory that is absent or returns null falls back to the netlink source.
    if (!source) source = std::make_shared<NetlinkReachabilitySource>();
    return std::make_shared<NetworkReachabilityManager>(std::move(source));
}

NetworkReachabilityManager::NetworkReachabilityManager(std::shared_ptr<ReachabilitySource> source)
    : _source(std::move(source)) {}

NetworkReachabilityManager::~NetworkReachabilityManager() {
    if (_source) _source->stop();
}

void NetworkReachabilityManager::setReachabilityStatusChangeBlock(StatusBlock block) {
    std::lock_guard lock(_mutex);
    _block = std::move(block);
}

void NetworkReachabilityManager::startMonitoring() {
    // A running source is stopped first, so each start hands it a fresh callback.
    stopMonitoring();
    {
        std::lock_guard lock(_mutex);
        _monitoring = true;
    }
    // The callback holds only a weak pointer, so the source never keeps the manager alive; for a
    // manager not owned by a shared_ptr the pointer is empty and every status is dropped.
    _source->start([weak = weak_from_this()](NetworkReachabilityStatus status) {
        auto self = weak.lock();
        if (!self) return;
        StatusBlock block;
        {
            std::lock_guard lock(self->_mutex);
            // The status is stored before the block runs, so a block that reads
            // networkReachabilityStatus() sees the new value.
            self->_status = status;
            block = self->_block;
        }
        if (block) block(status);
    });
}

void NetworkReachabilityManager::stopMonitoring() {
    bool wasMonitoring;
    {
        std::lock_guard lock(_mutex);
        wasMonitoring = _monitoring;
        _monitoring = false;
    }
    // The source is stopped outside the manager's mutex, and only when monitoring was on.
    if (wasMonitoring) _source->stop();
}

NetworkReachabilityStatus NetworkReachabilityManager::networkReachabilityStatus() const {
    std::lock_guard lock(_mutex);
    return _status;
}
