// Simulated serial ports: each registered name is a line to a peer. What the program
// writes goes to the peer at once; what the peer has due arrives in the input queue,
// which the program then finds through GetCommError and ReadComm.
#include <algorithm>
#include <cctype>
#include <climits>
#include <deque>
#include <map>

#include "platform/comm.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_internal.h"

namespace {

struct SimPort {
    std::shared_ptr<sim::Peer> peer;
    bool openFails = false;
    bool open = false;
    int opens = 0;
    UINT inQueueSize = 0;
    bool stalled = false;   // a write waited in vain and the line has taken nothing since
    std::deque<char> in;
    DCB dcb{};
};

struct SimComm {
    std::map<std::string, SimPort> ports;
    std::string ids[16];   // id -> port name while open
    int16_t writeAccepts = -1;
    int stallWrites = 0;
    std::string output;
};

SimComm& C() {
    static SimComm state;
    return state;
}

std::string Key(const std::string& name) {
    std::string k;
    for (char c : name) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!k.empty() && k.back() == ':') k.pop_back();
    return k;
}

SimPort* ById(int16_t id) {
    if (id < 0 || id >= 16 || C().ids[id].empty()) return nullptr;
    return &C().ports[C().ids[id]];
}

}   // namespace

namespace sim {

void AddPort(const std::string& name, std::shared_ptr<Peer> peer) {
    C().ports[Key(name)].peer = std::move(peer);
}
void SetPortOpenFails(const std::string& name, bool fails) {
    C().ports[Key(name)].openFails = fails;
}
void SetWriteAccepts(int16_t most) { C().writeAccepts = most; }
void StallWrites(int writes) { C().stallWrites = writes; }
bool PortIsOpen(const std::string& name) {
    auto it = C().ports.find(Key(name));
    return it != C().ports.end() && it->second.open;
}
DCB LastSettings(const std::string& name) { return C().ports[Key(name)].dcb; }
int OpenCount(const std::string& name) { return C().ports[Key(name)].opens; }
std::string LineOutput() { return C().output; }

void Arrive(const std::string& name, const std::string& bytes) {
    SimPort& port = C().ports[Key(name)];
    if (!port.open) return;
    for (char b : bytes)
        if (port.in.size() < port.inQueueSize) port.in.push_back(b);
}

namespace internal {

int64_t CommNextEventMs() {
    int64_t next = INT64_MAX;
    for (auto& [name, port] : C().ports)
        if (port.peer) next = std::min(next, port.peer->NextEventMs());
    return next;
}

void CommPump(int64_t nowMs) {
    for (auto& [name, port] : C().ports) {
        if (!port.peer) continue;
        std::string bytes = port.peer->TakeOutput(nowMs);
        // A closed port's line belongs to whoever else has it open; we see nothing of it.
        if (!port.open) continue;
        for (char b : bytes)
            if (port.in.size() < port.inQueueSize) port.in.push_back(b);
    }
}

void ResetComm() { C() = SimComm{}; }

}   // namespace internal
}   // namespace sim

int16_t OpenComm(const char* name, UINT inQueue, UINT outQueue) {
    auto& c = C();
    auto it = c.ports.find(Key(name));
    if (it == c.ports.end() || it->second.openFails) return IE_BADID;
    if (it->second.open) return IE_OPEN;
    for (int16_t id = 0; id < 16; ++id) {
        if (!c.ids[id].empty()) continue;
        c.ids[id] = it->first;
        SimPort& p = it->second;
        p.open = true;
        p.opens++;
        p.inQueueSize = inQueue;
        p.in.clear();
        p.stalled = false;
        sim::internal::Note(sim::Rec::PortOpened, id, name,
                            std::to_string(inQueue) + "/" + std::to_string(outQueue));
        return id;
    }
    return IE_OPEN;
}

int16_t SetCommState(const DCB* dcb) {
    SimPort* p = ById(static_cast<int16_t>(dcb->Id));
    if (p == nullptr) return IE_NOPEN;
    if (dcb->ByteSize < 5 || dcb->ByteSize > 8) return IE_BYTESIZE;
    p->dcb = *dcb;
    return 0;
}

int16_t ReadComm(int16_t id, void* buffer, int16_t size) {
    SimPort* p = ById(id);
    if (p == nullptr) return -1;
    int16_t n = 0;
    auto* out = static_cast<char*>(buffer);
    while (n < size && !p->in.empty()) {
        out[n++] = p->in.front();
        p->in.pop_front();
    }
    return n;
}

int16_t WriteComm(int16_t id, const void* buffer, int16_t size) {
    SimPort* p = ById(id);
    if (p == nullptr) {
        sim::internal::Note(sim::Rec::Ignored, id, "write to a port that is not open");
        return IE_NOPEN;
    }
    auto& c = C();
    int16_t n = size;
    if (c.writeAccepts >= 0 && n > c.writeAccepts) n = c.writeAccepts;
    if (c.stallWrites > 0 && n > 0) {
        --c.stallWrites;
        n = 0;
    }
    if (n <= 0) {
        if (!p->stalled) sim::internal::Note(sim::Rec::Stalled, id, "");
        p->stalled = true;
        return 0;
    }
    p->stalled = false;
    std::string bytes(static_cast<const char*>(buffer), static_cast<size_t>(n));
    c.output += bytes;
    sim::internal::Note(sim::Rec::Sent, id, bytes);
    if (p->peer) p->peer->Received(sim::Now(), bytes);
    return n;
}

int16_t GetCommError(int16_t id, COMSTAT* stat) {
    SimPort* p = ById(id);
    if (p == nullptr) {
        if (stat) *stat = COMSTAT{};
        return static_cast<int16_t>(CE_MODE);
    }
    if (stat) {
        stat->status = 0;
        stat->cbInQue = static_cast<UINT>(p->in.size());
        stat->cbOutQue = 0;
    }
    return 0;
}

int16_t EscapeCommFunction(int16_t id, int16_t function) {
    if (ById(id) == nullptr) return IE_BADID;
    if (function != SETDTR && function != CLRDTR) return IE_DEFAULT;
    sim::internal::Note(sim::Rec::ModemControl, id, function == CLRDTR ? "CLRDTR" : "SETDTR");
    return 0;
}

int16_t CloseComm(int16_t id) {
    SimPort* p = ById(id);
    if (p == nullptr) return -1;
    p->open = false;
    p->in.clear();
    C().ids[id].clear();
    sim::internal::Note(sim::Rec::PortClosed, id, "");
    return 0;
}
