#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace folio::test {

// A relay between desks and a socket server on 127.0.0.1, on a free port of
// its own and a thread of its own, that can lose the answer to a save: armed
// with dropNextSave, it passes the next AS_ApplyUpdates on, waits for the
// server's answer, runs whenHeld (on its own thread: to kill a process, say),
// and then closes the desk's link instead of passing the answer on. Links
// are served one after the other.
class AnswerDroppingProxy {
public:
    explicit AnswerDroppingProxy(quint16 target);
    ~AnswerDroppingProxy();
    AnswerDroppingProxy(const AnswerDroppingProxy&) = delete;
    AnswerDroppingProxy& operator=(const AnswerDroppingProxy&) = delete;

    quint16 port() const { return port_; }
    void dropNextSave(std::function<void()> whenHeld);
    // How many answers were lost so far.
    int dropped() const { return dropped_; }

private:
    void run();
    void serve(int desk);

    quint16 target_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::mutex mutex_;
    bool armed_ = false;
    std::function<void()> whenHeld_;
    std::atomic<int> dropped_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace folio::test
