// The search of many devices at once: one thread for each device, each running
// ProbeDevice (probe.h) on its own device, so that a search takes as long as its slowest
// device rather than the sum of them (a silent port takes the whole wait at each speed).
// Both faces of the probe use it: velmora-probe reports the devices in their order, each
// as soon as it and every one before it are known (Await), whatever order the answers
// arrive in; the session editor's list shows each as it comes (the callback).
//
//   Search(devices, options, done)   starts the probes; done(index, found) is called on
//                                    the device's own thread as soon as it is known
//   Await(index)                     waits for that device's result and returns it
//   Stop()                           asks every probe to end (each puts its device back
//                                    as it found it and says Stopped)
//   ~Search()                        stops, and waits for every thread
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tools/probe/probe.h"

namespace probe {

class Search {
public:
    using Done = std::function<void(size_t index, const Found& found)>;

    // options.cancel is the search's own; whatever the caller set there is not used.
    Search(std::vector<Device> devices, ProbeOptions options, Done done = {});
    ~Search();
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    size_t size() const { return devices_.size(); }
    const Device& device(size_t index) const { return devices_.at(index); }
    Found Await(size_t index);
    void Stop() { cancel_.store(true); }

private:
    std::vector<Device> devices_;
    std::atomic<bool> cancel_{false};
    Done done_;
    std::mutex lock_;
    std::condition_variable known_;
    std::vector<std::optional<Found>> found_;
    std::vector<std::thread> threads_;
};

}   // namespace probe
