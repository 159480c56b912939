#include "platform/desktop/comm_report.h"

// termios2 gives the speed a device really took, as a number, for any rate.
#include <asm/termbits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/common/com_names.h"
#include "platform/common/line_speeds.h"
#include "platform/common/port_advice.h"
#include "platform/common/port_holders.h"
#include "platform/common/trace_log.h"
#include "platform/desktop/comm_gone.h"
#include "platform/reason.h"
#include "platform/trace_events.h"

namespace desktop {
namespace {

// "COM1 (/dev/ttyUSB0)" for each open port, for the lines after the open.
std::array<std::string, 16> g_labels;

// The port name as the user knows it: "COM1" for "COM1:".
std::string Shown(const char* name) {
    std::string_view shown = name;
    // Takes off one trailing colon at most. The name must not be null here, which is why
    // ReportBadName, which accepts null, does not come through this function.
    if (!shown.empty() && shown.back() == ':') shown.remove_suffix(1);
    return std::string(shown);
}

// Not a local static: the close may run from an exit handler (the display went away), after
// the local statics made since its registration are gone.
const std::string NO_LABEL = "port";

// The reference points into the label table, so it changes when the identifier is opened again or
// closed. An empty entry counts as not open and gives the fallback, as does an identifier out of
// range.
const std::string& LabelOf(int16_t id) {
    const std::string& none = NO_LABEL;
    return id >= 0 && static_cast<size_t>(id) < g_labels.size() &&
                   !g_labels[static_cast<size_t>(id)].empty()
               ? g_labels[static_cast<size_t>(id)]
               : none;
}

// On standard error, in the trace and in the box that follows.
void Say(const std::string& text) { ReportReason(text.c_str()); }

// Reads the settings back from the device instead of printing the DCB, so the trace shows what the
// driver really took.
std::string Settings(int fd) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return "unknown";
    common::LineSettings s;
    s.speed = t.c_ospeed;
    // CMSPAR turns odd and even into mark and space: PARENB with CMSPAR and PARODD, which ApplyDcb
    // sets for MARKPARITY, gives 3, and without PARODD 4. With PARENB clear the default parity
    // stays.
    if (t.c_cflag & PARENB)
        s.parity =
            (t.c_cflag & CMSPAR) ? ((t.c_cflag & PARODD) ? 3 : 4) : ((t.c_cflag & PARODD) ? 1 : 2);
    // The size is a field of several bits, so it is masked and compared whole; CS5 is zero on
    // Linux and could not be found by a bit test.
    switch (t.c_cflag & CSIZE) {
    case CS5: s.dataBits = 5; break;
    case CS6: s.dataBits = 6; break;
    case CS7: s.dataBits = 7; break;
    default: s.dataBits = 8; break;
    }
    s.twoStopBits = (t.c_cflag & CSTOPB) != 0;
    s.rtsCts = (t.c_cflag & CRTSCTS) != 0;
    s.xonOut = (t.c_iflag & IXON) != 0;
    s.xonIn = (t.c_iflag & IXOFF) != 0;
    s.parityChecked = (t.c_iflag & INPCK) != 0;
    return common::SettingsText(s);
}

}   // namespace

std::string Label(const char* name, const std::string& path) {
    return Shown(name) + " (" + path + ")";
}

int16_t ReportBadName(const char* name, int16_t result) {
    Say(std::string("Port ") + (name ? name : "") +
        ": no such port name — COM1 to COM99, or a device under /dev such as ttyUSB0");
    return result;
}

int16_t ReportOpenFailed(const char* name, const std::string& path, int error, int16_t result) {
    Say(Label(name, path) + ": " + std::strerror(error) + common::PortAdvice(name, path, error));
    return result;
}

int16_t ReportLocked(const char* name, const std::string& path, const std::string& lockPath,
                     long holder, int16_t result) {
    std::string program = common::ProgramName("/proc", static_cast<pid_t>(holder));
    // The lookup's own word for a failure is swapped for one meant to follow "in use by".
    if (program == common::UNKNOWN_PROGRAM) program = common::ANOTHER_PROGRAM;
    Say(Label(name, path) + ": in use by " + program + " (process " + std::to_string(holder) +
        ", lock " + lockPath + ") — end that program or wait until it has finished");
    return result;
}

void ReportDeviceMoved(const char* name, const std::string& now, const std::string& first) {
    ReportNote((Shown(name) + " now leads to " + now +
                ", another device than at the start: " + first +
                ", the device the call was made on, is opened again, and " + now + " is left alone")
                   .c_str());
}

int16_t ReportDeviceGone(const char* name, const std::string& now, const std::string& first,
                         const std::string& firstLabel, bool firstStands, int16_t result) {
    if (now == first && !firstStands) {
        // The name still leads where the call was: the device went from under it (the
        // modem's adapter unplugged, its pseudo-terminal closed), which no link can mend.
        struct stat st {};
        const std::string sent =
            ::stat(now.c_str(), &st) == 0
                ? " " + now + " is another device now, and nothing is sent to it."
                : " Nothing is sent to it.";
        Say(ModemGone(firstLabel) + sent +
            " The modem may still be online: switch it off to end the call, and close the "
            "window to end the run");
        return result;
    }
    const std::string what =
        firstStands
            ? Shown(name) + " leads to " + now +
                  ", which is now another device than the one the call was made on"
            : Shown(name) + " now leads to " + now + ", another device than at the start, and " +
                  first + ", the device the call was made on, is gone";
    // What to check: the COM link, or the session's Port.
    Say(what + ": nothing is sent to " + now + ", and the modem may still be online" +
        common::PortAdvice(name, now, ENOENT));
    return result;
}

void ReportOpened(int16_t id, const char* name, const std::string& path) {
    // An identifier outside the table stores no label, but the open is still traced below.
    if (id >= 0 && static_cast<size_t>(id) < g_labels.size())
        g_labels[static_cast<size_t>(id)] = Label(name, path);
    common::Trace(TRACE_OPEN, Label(name, path));
}

// The descriptor is used only on success, and the error only in the default case, where zero
// leaves the reason out.
int16_t ReportSettings(const DCB& dcb, int fd, int16_t result, int error) {
    const std::string& label = LabelOf(dcb.Id);
    switch (result) {
    case 0: common::Trace(TRACE_SETTINGS, Settings(fd)); break;
    case IE_BADID: break;   // no port: the open has said why
    case IE_BAUDRATE:
        // The rate the key stands for (4000000, not the 2304 left of it in 16 bits).
        Say(label + ": no line speed " +
            std::to_string(common::RateFor(dcb.BaudRate).value_or(dcb.BaudRate)) +
            " — check Speed in [Comm]");
        break;
    case IE_BYTESIZE:
        Say(label + ": " + std::to_string(dcb.ByteSize) +
            " data bits cannot be set — check Databits in [Comm]");
        break;
    // ApplyDcb returns this one code for bad parity and for bad stop bits, so the message has to
    // name both values.
    case IE_DEFAULT:
        Say(label + ": parity " + std::to_string(dcb.Parity) + " or stop bits " +
            std::to_string(dcb.StopBits) + " cannot be set — check Parity and StopBits in [Comm]");
        break;
    default:
        Say(label + ": the device refuses the line settings" +
            (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
        break;
    }
    return result;
}

void ReportReceived(const iovec* spans, int pieces, size_t got) {
    // Leaves before any work on the spans, as this runs for each read.
    if (!common::Tracing()) return;
    std::string_view parts[2];
    for (int i = 0; i < pieces && i < 2 && got > 0; ++i) {
        // Splits the count over the spans in order: 25 bytes read into spans of 10 and 90 give
        // parts of 10 and 15. The parts are views of the caller's buffer, not copies.
        size_t n = std::min(got, spans[i].iov_len);
        parts[i] = std::string_view(static_cast<const char*>(spans[i].iov_base), n);
        got -= n;
    }
    common::TraceReceived(parts[0], parts[1]);
}

std::string PortLabel(int16_t id) {
    return id >= 0 && static_cast<size_t>(id) < g_labels.size() ? g_labels[static_cast<size_t>(id)]
                                                                : std::string();
}

void ReportClosed(int16_t id) {
    // Traced before the label is cleared, or the line would only say "port".
    common::Trace(TRACE_CLOSE, LabelOf(id));
    if (id >= 0 && static_cast<size_t>(id) < g_labels.size())
        g_labels[static_cast<size_t>(id)].clear();
}

}   // namespace desktop
