#pragma once
// Source of frame deltas. Tests use ManualClock (fixed, chosen deltas: fully deterministic); the player uses
// SteadyClock (real elapsed time).
#include <chrono>

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the previous call (the first call returns the first frame's delta).
    virtual double NextDelta() = 0;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double delta = 1.0 / 60.0) : delta_(delta) {}
    void SetDelta(double delta) { delta_ = delta; }
    double delta() const { return delta_; }
    double NextDelta() override { return delta_; }

private:
    double delta_;
};

class SteadyClock final : public Clock {
public:
    double NextDelta() override {
        auto now = std::chrono::steady_clock::now();
        if (!started_) {
            started_ = true;
            last_ = now;
            return 1.0 / 60.0;
        }
        double d = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        return d;
    }

private:
    bool started_ = false;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace engine
