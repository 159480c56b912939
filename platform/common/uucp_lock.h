// The UUCP lock of a serial device, as the other serial programs of the machine take it
// (pppd's `lock` option, wvdial, minicom, cu): a file `LCK..<device>` in the lock folder
// whose text is the holder's process id, ten ASCII characters and a newline (the FHS
// form; the old four-byte binary form is read too). `<device>` is the last part of the
// device path, as pppd and cu name it: /dev/ttyUSB0 is LCK..ttyUSB0. A device in a
// folder below /dev has a second name, the path below /dev with each '/' as '_', as
// minicom and lockdev name it: /dev/pts/4 is LCK..4 and LCK..pts_4. A path that is a
// link (/dev/serial/by-id/usb-..., /dev/modem) names the locks of its own name and
// those of the device it leads to. Another program may know the device by any of these
// names, so all are honoured and all are taken.
//
// A lock whose process is alive belongs to another program, which is using the line; a
// lock whose process is gone (or whose text is no process id) is stale and is removed.
// A lock is created exclusively (O_EXCL) and its text written at once, as pppd does; a
// lock found empty is read again for a moment before it counts as stale, since its taker
// may be between the two steps. A lock folder that takes no file (it is missing, or the
// user may not write it) means no lock is taken, which is no error: the lock only keeps
// programs apart that can all take it.
//
// The lock folder is /run/lock, or the folder that VELMORA_LOCK_DIR names when it is set
// to an absolute path (the tests use their own folder; a user may point the dialer at
// the folder the other programs of the machine use).
//
//   UucpLockFolder()        the lock folder
//   UucpLockPath(device)    the lock file of a device path as it is written
//   UucpLockPaths(device)   that one, the one of a device below a folder of /dev, and
//                           those of the device a link leads to
//   LiveLockHolder(device)  the pid of a live other process that holds a lock, or 0,
//                           and which lock file it is (the first of UucpLockPaths, as
//                           UucpLock::Take names it); a stale lock found on the way is
//                           removed (unless a reader that changes nothing, the session
//                           checker, asks not)
//   UucpLock                takes the lock (Take), gives it back (Release, or the
//                           destructor); only ever removes a lock that holds its own pid
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace common {

std::string UucpLockFolder();

std::string UucpLockPath(std::string_view device);

std::vector<std::string> UucpLockPaths(std::string_view device);

pid_t LiveLockHolder(std::string_view device, bool removeStale = true,
                     std::string* lockPath = nullptr);

class UucpLock {
public:
    UucpLock() = default;
    ~UucpLock() { Release(); }
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;
    UucpLock(UucpLock&& other) noexcept;
    UucpLock& operator=(UucpLock&& other) noexcept;

    // Takes the locks of `device` (what this object held before is given back first).
    // False only when a live other process holds one: Holder() is then its pid, and
    // HolderLock() that lock file. True
    // also when the folder takes no lock file, or when this process holds the lock
    // already: Held() then tells that this object took none (and will remove none).
    bool Take(std::string_view device);

    // Removes the lock files that are still this process's own.
    void Release();

    bool Held() const { return !paths_.empty(); }
    pid_t Holder() const { return holder_; }
    const std::string& HolderLock() const { return holderLock_; }

private:
    pid_t TakeOne(const std::string& path);

    std::vector<std::string> paths_;
    pid_t holder_ = 0;
    std::string holderLock_;
};

}   // namespace common
