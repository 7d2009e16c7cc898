#pragma once
// Network reachability: reachable when a non-loopback interface is up and a
// default route exists. Linux has no cellular distinction, so reachable counts
// as Wi-Fi. The source is injectable so tests switch the network on and off.
#include <functional>
#include <memory>
#include <mutex>

enum class NetworkReachabilityStatus : int {
    Unknown = -1,
    NotReachable = 0,
    ReachableViaWWAN = 1,
    ReachableViaWiFi = 2,
};

bool NetworkReachabilityStatusIsReachable(NetworkReachabilityStatus status);

// Where statuses come from. start() reports the current status once, then
// every change, on any thread.
class ReachabilitySource {
public:
    using Callback = std::function<void(NetworkReachabilityStatus)>;
    virtual ~ReachabilitySource() = default;
    virtual NetworkReachabilityStatus currentStatus() = 0;
    virtual void start(Callback callback) = 0;
    virtual void stop() = 0;
};

// The system's source: interfaces and routes read from the kernel, changes
// heard on a netlink socket.
class NetlinkReachabilitySource final : public ReachabilitySource {
public:
    NetlinkReachabilitySource();
    ~NetlinkReachabilitySource() override;
    NetworkReachabilityStatus currentStatus() override;
    void start(Callback callback) override;
    void stop() override;

    // The computation itself, on the machine's present state.
    static NetworkReachabilityStatus probe();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// A source a test drives by hand.
class ManualReachabilitySource final : public ReachabilitySource {
public:
    explicit ManualReachabilitySource(NetworkReachabilityStatus initial = NetworkReachabilityStatus::ReachableViaWiFi);
    NetworkReachabilityStatus currentStatus() override;
    void start(Callback callback) override;
    void stop() override;
    // Reports the new status when it differs from the last one (when started).
    void setStatus(NetworkReachabilityStatus status);
    bool isStarted() const;

private:
    mutable std::mutex _mutex;
    NetworkReachabilityStatus _status;
    Callback _callback;
};

// The monitor the application holds.
class NetworkReachabilityManager : public std::enable_shared_from_this<NetworkReachabilityManager> {
public:
    using StatusBlock = std::function<void(NetworkReachabilityStatus)>;

    // Over the source made by the current factory.
    static std::shared_ptr<NetworkReachabilityManager> manager();
    explicit NetworkReachabilityManager(std::shared_ptr<ReachabilitySource> source);
    ~NetworkReachabilityManager();

    using SourceFactory = std::function<std::shared_ptr<ReachabilitySource>()>;
    // Replaces what manager() builds its source with (nullptr: the netlink source).
    static void setSourceFactory(SourceFactory factory);

    // Called on the source's thread for every status, once at start then on changes.
    void setReachabilityStatusChangeBlock(StatusBlock block);
    void startMonitoring();
    void stopMonitoring();
    NetworkReachabilityStatus networkReachabilityStatus() const;
    bool isReachable() const { return NetworkReachabilityStatusIsReachable(networkReachabilityStatus()); }
    const std::shared_ptr<ReachabilitySource>& source() const { return _source; }

private:
    std::shared_ptr<ReachabilitySource> _source;
    mutable std::mutex _mutex;
    StatusBlock _block;
    NetworkReachabilityStatus _status = NetworkReachabilityStatus::Unknown;
    bool _monitoring = false;
};
