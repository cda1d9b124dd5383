// Runs inside a fresh user + network namespace (started through "unshare --user --map-root-user
// --net"): sets the namespace up as its first argument says, pings each host and prints
// "ok", a line break, then one digit for IcmpEchoPossible and one per host (the TPingResult).
// Any other first line is the reason the namespace could not be set up.
//   argv[1]: four letters, upper case meaning yes: L lo up, D datagram sockets allowed for our
//            group, R raw sockets allowed (CAP_NET_RAW kept), I echo requests ignored by the kernel
//   argv[2]: time-out in ms; then the hosts
#include "common/Ping.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool WriteFile(const char* path, const std::string& text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

bool BringLoopbackUp() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return ok;
}

// Drops every capability of this thread (the one that pings), CAP_NET_RAW among them.
bool DropAllCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    return syscall(SYS_capset, &header, data) == 0;
}

// An empty text when the namespace is as asked, else why not.
std::string SetUp(const std::string& flags) {
    if (flags.size() != 4)
        return "bad flags";
    if (flags[0] == 'L' && !BringLoopbackUp())
        return "cannot bring lo up";
    // A fresh namespace starts with the range closed ("1 0"); only our own group can be let in.
    if (flags[1] == 'D' && !WriteFile("/proc/sys/net/ipv4/ping_group_range", "0 0"))
        return "cannot set ping_group_range";
    const char* ignore = flags[3] == 'I' ? "1" : "0";
    if (!WriteFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", ignore))
        return "cannot set icmp_echo_ignore_all";
    // Older kernels lack the IPv6 switch; the test leaves ::1 out of such runs.
    WriteFile("/proc/sys/net/ipv6/icmp/echo_ignore_all", ignore);
    if (flags[2] == 'r' && !DropAllCapabilities())
        return "cannot drop capabilities";
    return "";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::puts("usage: flags timeout hosts...");
        return 2;
    }
    std::string why = SetUp(argv[1]);
    if (!why.empty()) {
        std::printf("%s\n", why.c_str());
        return 1;
    }
    int timeoutMs = std::atoi(argv[2]);
    std::string report = "ok\n";
    report += zt::IcmpEchoPossible() ? '1' : '0';
    for (int i = 3; i < argc; ++i)
        report += char('0' + int(zt::Ping(argv[i], timeoutMs)));
    std::fputs(report.c_str(), stdout);
    return 0;
}
