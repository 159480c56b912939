// Simulated serial ports: each registered name is a line to a peer. What the program
// writes goes to the peer at once; what the peer has due arrives in the input queue,
// which the program then finds through GetCommError and ReadComm. What does not fit into
// a full input queue waits on the line, as bytes wait in the device, and follows as soon
// as the program has read some. The trace gets what the desktop build gives it: the
// open and the settings, each block sent, each arrival on the line as one read, the close.
#include <algorithm>
#include <cctype>
#include <climits>
#include <deque>
#include <map>
#include <utility>

#include "platform/comm.h"
#include "platform/common/line_speeds.h"
#include "platform/common/trace_log.h"
#include "platform/sim/comm.h"
#include "platform/sim/records.h"
#include "platform/sim/sim.h"
#include "platform/trace_events.h"
#include "platform/windows.h"

namespace {

struct SimPort {
    std::string label;   // "COM1 (simulated)" while open, for the trace and the messages
    std::shared_ptr<sim::Peer> peer;
    bool openFails = false;
    std::string holder;   // another program that holds the port; "" for none
    std::string device;   // the device it leads to, for the label; "" for "simulated"
    bool open = false;
    bool gone = false;                // the device went away while the port was open
    int16_t lineGone = LINE_STANDS;   // why the line is gone, until the close
    int16_t modemStatus = -1;         // MS_..._ON bits; -1: no modem lines
    bool carrierFollowsDtr = true;    // a DTR drop ends the call (AT&C1 AT&D2)
    UINT errors = 0;                  // pending, cleared by GetCommError
    int opens = 0;
    UINT inQueueSize = 0;
    bool stalled = false;   // a write waited in vain and the line has taken nothing since
    std::deque<char> in;
    std::deque<char> waiting;   // on the line, for room in the input queue
    DCB dcb{};
    bool settled = false;   // SetCommState took settings since the open

    // A queue that has filled up takes nothing more until the program has read half of
    // it, so a slow reader does not take the line's bytes one by one.
    void Take(const std::string& bytes) {
        if (!open || gone || bytes.empty()) return;
        common::TraceReceived(bytes);
        const bool paused = !waiting.empty();
        waiting.insert(waiting.end(), bytes.begin(), bytes.end());
        if (!paused) Fill();
    }
    bool ResumesInput() const {
        return !waiting.empty() && inQueueSize - in.size() >= std::max<UINT>(1, inQueueSize / 2);
    }
    void Fill() {
        while (!waiting.empty() && in.size() < inQueueSize) {
            in.push_back(waiting.front());
            waiting.pop_front();
        }
    }
};

struct SimComm {
    std::map<std::string, SimPort> ports;
    std::string ids[16];   // id -> port name while open
    int16_t writeAccepts = -1;
    int stallWrites = 0;
    std::string output;
};

SimComm& CommState() {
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
    if (id < 0 || id >= 16 || CommState().ids[id].empty()) return nullptr;
    return &CommState().ports[CommState().ids[id]];
}

}   // namespace

namespace sim {

void AddPort(const std::string& name, std::shared_ptr<Peer> peer) {
    CommState().ports[Key(name)].peer = std::move(peer);
}
void SetPortOpenFails(const std::string& name, bool fails) {
    CommState().ports[Key(name)].openFails = fails;
}
void SetPortDevice(const std::string& name, const std::string& device) {
    CommState().ports[Key(name)].device = device;
}
void HoldPort(const std::string& name, const std::string& holder) {
    CommState().ports[Key(name)].holder = holder;
}
void SetWriteAccepts(int16_t most) { CommState().writeAccepts = most; }
void StallWrites(int writes) { CommState().stallWrites = writes; }
bool PortIsOpen(const std::string& name) {
    auto it = CommState().ports.find(Key(name));
    return it != CommState().ports.end() && it->second.open;
}
DCB LastSettings(const std::string& name) { return CommState().ports[Key(name)].dcb; }
int OpenCount(const std::string& name) { return CommState().ports[Key(name)].opens; }
std::string LineOutput() { return CommState().output; }

void Arrive(const std::string& name, const std::string& bytes) {
    CommState().ports[Key(name)].Take(bytes);
}

void DropLine(const std::string& name, int16_t why) {
    SimPort& port = CommState().ports[Key(name)];
    if (!port.open || port.gone) return;
    if (port.lineGone == LINE_STANDS) port.lineGone = why;
    if (why == LINE_NO_CARRIER) return;   // the device itself goes on working
    port.gone = true;
    port.errors |= CE_IOE;
    port.waiting.clear();
}

void SetModemStatus(const std::string& name, int16_t lines, bool carrierFollowsDtr) {
    SimPort& port = CommState().ports[Key(name)];
    port.modemStatus = lines;
    port.carrierFollowsDtr = carrierFollowsDtr;
}

namespace internal {

int64_t CommNextEventMs() {
    int64_t next = INT64_MAX;
    for (auto& [name, port] : CommState().ports) {
        if (port.peer) next = std::min(next, port.peer->NextEventMs());
        if (port.ResumesInput()) next = std::min(next, sim::Now());
    }
    return next;
}

void CommPump(int64_t nowMs) {
    for (auto& [name, port] : CommState().ports) {
        if (port.ResumesInput()) port.Fill();
        if (!port.peer) continue;
        // A closed port's line belongs to whoever else has it open; we see nothing of it.
        port.Take(port.peer->TakeOutput(nowMs));
    }
}

void ResetComm() { CommState() = SimComm{}; }
bool CommIsOpen(int16_t id) { return ById(id) != nullptr; }

}   // namespace internal
}   // namespace sim

int16_t OpenComm(const char* name, UINT inQueue, UINT outQueue) {
    if (name == nullptr) return IE_BADID;
    auto& c = CommState();
    auto it = c.ports.find(Key(name));
    if (it == c.ports.end() || it->second.openFails) return IE_BADID;
    if (it->second.open || !it->second.holder.empty()) return IE_OPEN;
    if (inQueue == 0 || outQueue == 0) return IE_MEMORY;
    for (int16_t id = 0; id < 16; ++id) {
        if (!c.ids[id].empty()) continue;
        c.ids[id] = it->first;
        SimPort& p = it->second;
        p.open = true;
        p.opens++;
        p.inQueueSize = inQueue;
        p.stalled = false;
        p.settled = false;
        std::string_view shown = name;
        if (!shown.empty() && shown.back() == ':') shown.remove_suffix(1);
        p.label = std::string(shown) + " (" + (p.device.empty() ? "simulated" : p.device) + ")";
        common::Trace(TRACE_OPEN, p.label);
        sim::internal::Note(sim::Rec::PortOpened, id, name,
                            std::to_string(inQueue) + "/" + std::to_string(outQueue));
        return id;
    }
    return IE_OPEN;
}

int16_t SetCommState(const DCB* dcb) {
    if (dcb == nullptr) return IE_BADID;
    SimPort* p = ById(static_cast<int16_t>(dcb->Id));
    if (p == nullptr) return IE_BADID;
    if (p->gone) return IE_HARDWARE;
    if (dcb->ByteSize < 5 || dcb->ByteSize > 8) return IE_BYTESIZE;
    if (dcb->Parity > SPACEPARITY || dcb->StopBits > TWOSTOPBITS) return IE_DEFAULT;
    p->dcb = *dcb;
    p->settled = true;
    if (common::Tracing()) {
        common::LineSettings s;
        // The rate Speed stands for (115200, not the 49664 left of it in 16 bits), as
        // the desktop build shows the rate its device took.
        s.speed = common::RateFor(dcb->BaudRate).value_or(0);
        s.dataBits = dcb->ByteSize;
        s.parity = dcb->Parity;
        s.twoStopBits = dcb->StopBits != ONESTOPBIT;
        s.rtsCts = dcb->fOutxCtsFlow;
        s.xonOut = dcb->fOutX;
        s.xonIn = dcb->fInX;
        s.parityChecked = dcb->fParity;
        common::Trace(TRACE_SETTINGS, common::SettingsText(s));
    }
    return 0;
}

int16_t ReadComm(int16_t id, void* buffer, int16_t size) {
    SimPort* p = ById(id);
    if (p == nullptr) return IE_BADID;
    if (buffer == nullptr || size <= 0) return 0;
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
        return IE_BADID;
    }
    if (buffer == nullptr || size <= 0) return 0;
    // The line is gone: the bytes are dropped, and the negative count lets a send loop
    // finish instead of retrying for ever.
    if (p->gone) return static_cast<int16_t>(-size);
    auto& c = CommState();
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
    common::TraceSent(bytes);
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
    return static_cast<int16_t>(std::exchange(p->errors, 0));
}

int16_t EscapeCommFunction(int16_t id, int16_t function) {
    if (ById(id) == nullptr) return IE_BADID;
    if (function != SETDTR && function != CLRDTR) return IE_DEFAULT;
    SimPort* p = ById(id);
    if (function == CLRDTR && p->modemStatus >= 0 && p->carrierFollowsDtr)
        p->modemStatus = static_cast<int16_t>(p->modemStatus & ~MS_RLSD_ON);
    sim::internal::Note(sim::Rec::ModemControl, id, function == CLRDTR ? "CLRDTR" : "SETDTR");
    return 0;
}

int16_t CloseComm(int16_t id) {
    SimPort* p = ById(id);
    if (p == nullptr) return IE_BADID;
    common::Trace(TRACE_CLOSE, p->label);
    p->label.clear();
    p->open = false;
    p->gone = false;
    p->lineGone = LINE_STANDS;
    p->errors = 0;
    p->in.clear();
    p->waiting.clear();
    CommState().ids[id].clear();
    sim::internal::Note(sim::Rec::PortClosed, id, "");
    return 0;
}

int16_t GetCommLabel(int16_t id, char* buffer, int16_t size) {
    SimPort* p = ById(id);
    const std::string label = p != nullptr ? p->label : std::string();
    return static_cast<int16_t>(wsprintf(buffer, size, "%s", label.c_str()));
}

int16_t GetCommHolder(const char* name, char* buffer, int16_t size) {
    if (name == nullptr) return 0;
    auto it = CommState().ports.find(Key(name));
    const std::string holder = it != CommState().ports.end() ? it->second.holder : std::string();
    if (buffer != nullptr && size > 0) wsprintf(buffer, size, "%s", holder.c_str());
    return holder.empty() ? 0 : 1;
}

LONG GetCommRate(int16_t id) {
    SimPort* p = ById(id);
    if (p == nullptr || !p->settled) return 0;
    return static_cast<LONG>(common::RateFor(p->dcb.BaudRate).value_or(0));
}

int16_t GetCommModemStatus(int16_t id) {
    SimPort* p = ById(id);
    return p == nullptr || p->gone ? -1 : p->modemStatus;
}

int16_t GetCommLineGone(int16_t id, char* why, int16_t size) {
    SimPort* p = ById(id);
    const int16_t gone = p != nullptr ? p->lineGone : LINE_STANDS;
    const char* text = "";
    switch (gone) {
    case LINE_HUNG_UP: text = "the device reported a hang-up"; break;
    case LINE_FAILED: text = "the device failed"; break;
    case LINE_NO_CARRIER: text = "carrier (DCD) went off: the modem lost the call"; break;
    default: break;
    }
    if (why != nullptr && size > 0) wsprintf(why, size, "%s", text);
    return gone;
}
