#include "tools/probe/search.h"

#include <utility>

namespace probe {

Search::Search(std::vector<Device> devices, ProbeOptions options, Done done)
    : devices_(std::move(devices)), done_(std::move(done)), found_(devices_.size()) {
    options.cancel = &cancel_;
    threads_.reserve(devices_.size());
    try {
        for (size_t i = 0; i < devices_.size(); ++i) {
            threads_.emplace_back([this, i, options] {
                Found f = ProbeDevice(devices_[i], options);
                if (done_) done_(i, f);
                std::lock_guard<std::mutex> guard(lock_);
                found_[i] = std::move(f);
                known_.notify_all();
            });
        }
    } catch (...) {
        // No thread to be had: the ones started put their devices back before the
        // failure goes on to the caller.
        Stop();
        for (std::thread& t : threads_) t.join();
        throw;
    }
}

Search::~Search() {
    Stop();
    for (std::thread& t : threads_) t.join();
}

Found Search::Await(size_t index) {
    std::unique_lock<std::mutex> guard(lock_);
    known_.wait(guard, [&] { return found_.at(index).has_value(); });
    return *found_[index];
}

}   // namespace probe
