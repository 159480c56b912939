/*
 * Resolves port names in two stages: the name is parsed for a COM number, and a number is looked
 * up as a symlink in the user's configuration folder before the ttyS rule applies. The folder is
 * worked out from the environment at each call, with an empty string meaning "no folder" all the
 * way up. Nothing is cached, so a changed link counts from the next call. Making a link runs the
 * same lookup first and leaves a name that already resolves to the target untouched.
 */
#include "platform/common/com_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace common {

namespace {

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over as if unset, and HOME gets its turn.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    return {};
}

}   // namespace

unsigned ComNumber(std::string_view name) {
    if (name.size() < 4) return 0;
    if (std::tolower(static_cast<unsigned char>(name[0])) != 'c' ||
        std::tolower(static_cast<unsigned char>(name[1])) != 'o' ||
        std::tolower(static_cast<unsigned char>(name[2])) != 'm')
        return 0;
    // The length check above leaves at least one character here, so back() is valid; "COM:"
    // becomes empty only after the colon is cut.
    std::string_view digits = name.substr(3);
    if (digits.back() == ':') digits.remove_suffix(1);
    // Refusing a leading zero rules out COM0, which would give n - 1 below zero, and keeps one
    // spelling per port: "COM01" is treated as a plain /dev name.
    if (digits.empty() || digits.front() == '0') return 0;
    unsigned n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The end check refuses "COM1x", and a number too large for unsigned sets ec.
    if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
    return n;
}

std::string DosDevicesFolder() {
    const std::string config = ConfigHome();
    return config.empty() ? std::string() : config + "/velmora/dosdevices";
}

std::string ComLinkPath(unsigned n) {
    const std::string dir = DosDevicesFolder();
    return dir.empty() ? std::string() : dir + "/com" + std::to_string(n);
}

std::optional<std::string> DevicePath(std::string_view name) {
    if (unsigned n = ComNumber(name)) {
        const std::string dir = DosDevicesFolder();
        if (!dir.empty()) {
            const std::string link = ComLinkPath(n);
            struct stat st {};
            // lstat looks at the link itself, so a link whose device is unplugged still decides
            // the path instead of falling back to ttyS.
            if (lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
                // The spare 256 bytes leave room for a link replaced by a longer one between lstat
                // and readlink.
                std::string target(static_cast<size_t>(st.st_size) + 256, '\0');
                ssize_t len = readlink(link.c_str(), target.data(), target.size());
                if (len <= 0) return std::nullopt;
                target.resize(static_cast<size_t>(len));
                // A relative target counts from the link's own folder, as the kernel would follow
                // it.
                return target.front() == '/' ? target : dir + "/" + target;
            }
        }
        return "/dev/ttyS" + std::to_string(n - 1);
    }
    if (name.empty() || name.find('/') != std::string_view::npos ||
        name.find("..") != std::string_view::npos)
        return std::nullopt;
    return "/dev/" + std::string(name);
}

bool MakeComLink(unsigned n, const std::string& target, std::string* why) {
    const std::string link = ComLinkPath(n);
    if (n == 0 || link.empty()) {
        *why = "there is no dosdevices folder (neither HOME nor XDG_CONFIG_HOME is set)";
        return false;
    }
    // Already so, by a link or by the ttyS rule.
    if (DevicePath("COM" + std::to_string(n)) == target) return true;
    std::error_code error;
    std::filesystem::create_directories(DosDevicesFolder(), error);
    if (error) {
        *why = DosDevicesFolder() + ": " + error.message();
        return false;
    }
    // symlink fails with EEXIST when anything already has that name, which is what keeps an
    // existing link from being replaced.
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        *why = link + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}   // namespace common
