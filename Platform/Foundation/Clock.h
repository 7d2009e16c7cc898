#pragma once
// One injectable clock for the whole process. The program uses the system
// clock; tests install a VirtualClock and move time with the run loop's advance().
#include <atomic>
#include <memory>

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since 1970.
    virtual double now() const = 0;
    virtual bool isVirtual() const { return false; }

    static Clock& current();
    // Installs a clock for the process (nullptr restores the system clock).
    static void install(std::shared_ptr<Clock> clock);
};

class SystemClock final : public Clock {
public:
    double now() const override;
};

// A clock that only moves when told to. Thread safe.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double start = 1'700'000'000.0);
    double now() const override;
    bool isVirtual() const override { return true; }
    void set(double t);

private:
    mutable std::atomic<double> _now;
};
