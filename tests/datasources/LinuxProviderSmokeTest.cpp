// The Linux backend on the real machine. These tests check what must hold whatever the machine
// is doing (they run one at a time, so their own load is the only load they cause), never values
// read again from the same files. Network traffic stays on the loopback interface.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "LinuxFixture.h"
#include "common/TextFile.h"
#include "datasources/wmi/LocalProvider.h"
#include "datasources/wmi/WmiDatasource.h"
#include "datasources/wmi/provider/linux/ProcFiles.h"
#include "tests/datasources/WmiTestCatalog.h"
#include "tests/support/TempProgramFolder.h"

using namespace zt;
using namespace zt::test;

namespace {

class LinuxProviderSmoke : public ::testing::Test {
protected:
    std::vector<TWmiObject> Query(const std::string& wql) { return ExecWql(provider, wql); }

    const TWmiObject* OwnProcess(const std::vector<TWmiObject>& processes) {
        return FindBy(processes, "IDProcess", std::to_string(::getpid()));
    }

    TLinuxWmiProvider provider;
};

// This process's processor time so far, in seconds.
double OwnCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The kernel counts processor time in clock ticks: allow two ticks either side.
constexpr double kTickSlack = 0.05;

// Measured against the process's own processor clock, not against wall time: whatever else the
// machine runs, the time counted must be the time this process spent.
TEST_F(LinuxProviderSmoke, ABusyProcessShowsItsProcessorTime) {
    const std::string wql = "SELECT Name, IDProcess, PercentProcessorTime" + kTiming +
                            " FROM Win32_PerfRawData_PerfProc_Process";
    const double cpuBeforeQuery = OwnCpuSeconds();
    auto before = Query(wql);
    const double cpuAfterQuery = OwnCpuSeconds();
    std::atomic<bool> stop{false};
    auto spin = [&] {
        volatile uint64_t n = 0;
        while (!stop.load(std::memory_order_relaxed))
            n = n + 1;
    };
    std::thread a(spin), b(spin);
    while (OwnCpuSeconds() - cpuAfterQuery < 1.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    a.join();
    b.join();
    const double cpuBeforeSecondQuery = OwnCpuSeconds();
    auto after = Query(wql);
    const double cpuAfterSecondQuery = OwnCpuSeconds();
    const TWmiObject* was = OwnProcess(before);
    const TWmiObject* is = OwnProcess(after);
    ASSERT_TRUE(was && is) << "this test's process is not listed";
    const double counted = TTwoSamples{*was, *is}.Delta("PercentProcessorTime") / 1e7; // 100 ns units
    EXPECT_GE(counted, cpuBeforeSecondQuery - cpuAfterQuery - kTickSlack) << "two spinning threads";
    EXPECT_LE(counted, cpuAfterSecondQuery - cpuBeforeQuery + kTickSlack);
}

TEST_F(LinuxProviderSmoke, ProcessorTotalsStayShares) {
    const std::string wql =
        "SELECT Name, PercentProcessorTime, PercentUserTime" + kTiming + " FROM Win32_PerfRawData_PerfOS_Processor";
    const double startBeforeQuery = WallSeconds();
    auto before = Query(wql);
    const double startAfterQuery = WallSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double endBeforeQuery = WallSeconds();
    auto after = Query(wql);
    const double endAfterQuery = WallSeconds();
    auto cs = Query("SELECT Name, NumberOfLogicalProcessors FROM Win32_ComputerSystem");
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(after.size(), Number(cs[0], "NumberOfLogicalProcessors") + 1);
    ASSERT_EQ(Text(after.back(), "Name"), "_Total");
    TTwoSamples total{before.back(), after.back()};
    // The samples' own clock spans the time between the two reads, however long the sleep took.
    EXPECT_GE(total.Seconds(), endBeforeQuery - startAfterQuery - 0.01);
    EXPECT_LE(total.Seconds(), endAfterQuery - startBeforeQuery + 0.01);
    // Tick counts and the clock are separate measures: allow a little either side.
    EXPECT_GE(total.InverseTimer("PercentProcessorTime"), -5.0);
    EXPECT_LE(total.InverseTimer("PercentProcessorTime"), 105.0);
    EXPECT_LE(total.Timer("PercentUserTime"), 105.0);
}

TEST_F(LinuxProviderSmoke, LoopbackTrafficIsCounted) {
    const std::string lo = "SELECT Name, BytesSentPerSec, BytesReceivedPerSec, PacketsSentPerSec" +
                           kTiming + " FROM Win32_PerfRawData_Tcpip_NetworkInterface";
    const std::string tcp = "SELECT Name, SegmentsSentPerSec, SegmentsReceivedPerSec FROM "
                            "Win32_PerfRawData_Tcpip_TCP";
    const std::string ip = "SELECT Name, DatagramsSentPerSec FROM Win32_PerfRawData_Tcpip_IP";
    auto loBefore = Query(lo), tcpBefore = Query(tcp), ipBefore = Query(ip);

    // One connection over 127.0.0.1 that carries 1 MB.
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const size_t total = 1 << 20;
    std::thread sender([&] {
        int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            std::vector<char> chunk(65536, 'x');
            for (size_t sent = 0; sent < total;) {
                ssize_t n = ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
        }
        ::close(client);
    });
    int peer = ::accept(server, nullptr, nullptr);
    size_t received = 0;
    std::vector<char> buffer(65536);
    while (peer >= 0) {
        ssize_t n = ::recv(peer, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        received += static_cast<size_t>(n);
    }
    sender.join();
    ::close(peer);
    ::close(server);
    ASSERT_EQ(received, total);

    auto loAfter = Query(lo), tcpAfter = Query(tcp), ipAfter = Query(ip);
    const TWmiObject* a = FindBy(loBefore, "Name", "lo");
    const TWmiObject* b = FindBy(loAfter, "Name", "lo");
    ASSERT_TRUE(a && b) << "no interface \"lo\"";
    TTwoSamples loopback{*a, *b};
    EXPECT_GE(loopback.Delta("BytesSentPerSec"), double(total));
    EXPECT_GE(loopback.Delta("BytesReceivedPerSec"), double(total));
    EXPECT_GT(loopback.Delta("PacketsSentPerSec"), 0);
    EXPECT_GT(TTwoSamples({tcpBefore.at(0), tcpAfter.at(0)}).Delta("SegmentsSentPerSec"), 0);
    EXPECT_GT(TTwoSamples({tcpBefore.at(0), tcpAfter.at(0)}).Delta("SegmentsReceivedPerSec"), 0);
    EXPECT_GT(TTwoSamples({ipBefore.at(0), ipAfter.at(0)}).Delta("DatagramsSentPerSec"), 0);
}

TEST_F(LinuxProviderSmoke, AChildComesAndGoes) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string handle = std::to_string(child);
    const std::string wql = "SELECT Handle, Name, ParentProcessId FROM Win32_Process";
    auto running = Query(wql);
    const TWmiObject* found = FindBy(running, "Handle", handle);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(found) << "the child is not listed";
    EXPECT_EQ(Number(*found, "ParentProcessId"), ::getpid());
    auto ended = Query(wql);
    EXPECT_FALSE(FindBy(ended, "Handle", handle));
    EXPECT_TRUE(FindBy(ended, "Handle", std::to_string(::getpid())));
}

// A child that runs prepare, tells so through a pipe and waits until it is killed: its pid once
// prepare is done, -1 when it failed.
template <class Prepare>
pid_t ChildThatWaits(Prepare prepare) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const char done = 1;
        if (!prepare() || ::write(ready[1], &done, 1) != 1)
            ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char done = 0;
    const bool prepared = child > 0 && ::read(ready[0], &done, 1) == 1;
    ::close(ready[0]);
    return prepared ? child : -1;
}

// Descriptors are counted without listing them where procfs allows: the count must be the
// listing's. A child holds a known set (its inherited ones and ten more) while both are read.
TEST_F(LinuxProviderSmoke, AProcessesOpenFilesAreCountedAsListed) {
    const pid_t child = ChildThatWaits([] {
        for (int i = 0; i < 5; ++i) {
            int extra[2];
            if (::pipe(extra) != 0)
                return false;
        }
        return true;
    });
    ASSERT_GT(child, 0);
    const linuxwmi::TLinuxHost host;
    const std::string folder = "/proc/" + std::to_string(child) + "/fd";
    const std::optional<size_t> counted = host.CountOpenFiles(folder), listed = host.CountEntries(folder);
    auto processes = Query("SELECT Name, IDProcess, HandleCount FROM Win32_PerfRawData_PerfProc_Process");
    const TWmiObject* shown = FindBy(processes, "IDProcess", std::to_string(child));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(listed.has_value());
    EXPECT_GE(*listed, 10u);
    EXPECT_EQ(counted, listed);
    ASSERT_TRUE(shown) << "the child is not listed";
    EXPECT_EQ(Number(*shown, "HandleCount"), double(*listed));
}

// A child that names itself with the bytes given (PR_SET_NAME: the kernel keeps 15 of them,
// whatever the characters) and waits until it is killed; its pid once the name is set.
pid_t NamedChild(const std::string& name) {
    return ChildThatWaits([&name] { return ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0) == 0; });
}

// A process name is whatever bytes its program set, cut by the kernel at 15 bytes: the WMI
// datasource names it in valid UTF-8 (U+FFFD for each broken piece), the same at every refresh,
// so that the name a user chose (kept as text, which only holds valid UTF-8) answers again.
TEST(LinuxProviderNames, AProcessNameOfAnyBytesIsNamedInValidUtf8AtEveryRefresh) {
    const std::string e = "\xC3\xA9", r = "\xEF\xBF\xBD"; // é, U+FFFD
    struct TCase {
        std::string Set, Named;
    };
    const TCase cases[] = {
        {"zt" + e + e + e + e + e + e + e, "zt" + e + e + e + e + e + e + r}, // the 7th é cut in two
        {"zt\xFF\xFEname", "zt" + r + r + "name"},
        {"zt\nline\x80", "zt\nline" + r},
    };
    test::TempProgramFolder folder;
    folder.WriteFile("Datasources/WMI/Metrics.cfg", test::kWmiTestCatalog);
    TWmiServices services;
    services.IsLocalMachine = [](const std::string&) { return true; };
    services.Ping = [](const std::string&, int) { return TPingResult::Reachable; };
    services.LocalProvider = LocalProviderFactory();
    services.CatalogFile = folder.File("Datasources/WMI/Metrics.cfg");
    TWmiDatasource datasource(services);
    ASSERT_TRUE(datasource.Connect("C", "Server=localhost\r\nUser=\r\nPassword=\r\n"))
        << datasource.GetLastConnectionError();
    const char* const perf = "Windows System Performance";
    datasource.AddMetric("C", perf, "Process", "ThreadCount");
    for (const TCase& c : cases) {
        const pid_t child = NamedChild(c.Set);
        ASSERT_GT(child, 0);
        std::vector<std::string> instances;
        TWmiValue threads;
        bool listed = false, answered = true;
        for (int refresh = 0; refresh < 2; ++refresh) {
            ASSERT_TRUE(datasource.RefreshAll("C")) << datasource.GetLastError("C");
            ASSERT_TRUE(datasource.GetAvailableInstances("C", perf, "Process", instances));
            listed = std::find(instances.begin(), instances.end(), c.Named) != instances.end();
            answered = answered && datasource.GetValue("C", perf, "Process", "ThreadCount", c.Named, threads);
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(listed) << testing::PrintToString(c.Named);
        EXPECT_TRUE(answered) << testing::PrintToString(c.Named);
        for (const std::string& name : instances)
            EXPECT_TRUE(IsValidUtf8(name)) << testing::PrintToString(name);
    }
}

TEST_F(LinuxProviderSmoke, MachineFactsAgree) {
    auto memory = Query("SELECT Name, AvailableBytes FROM Win32_PerfRawData_PerfOS_Memory");
    auto cs = Query("SELECT Name, TotalPhysicalMemory FROM Win32_ComputerSystem");
    ASSERT_EQ(memory.size(), 1u);
    EXPECT_GT(Number(memory[0], "AvailableBytes"), 0);
    EXPECT_LE(Number(memory[0], "AvailableBytes"), Number(cs.at(0), "TotalPhysicalMemory"));
    // The system has been up at least as long as this test's process.
    auto system = Query("SELECT Name, SystemUpTime" + kTiming + " FROM Win32_PerfRawData_PerfOS_System");
    auto processes = Query("SELECT Name, IDProcess, ElapsedTime" + kTiming +
                           " FROM Win32_PerfRawData_PerfProc_Process");
    const TWmiObject* own = OwnProcess(processes);
    ASSERT_TRUE(own);
    EXPECT_GE(Elapsed(system.at(0), "SystemUpTime") + 1, Elapsed(*own, "ElapsedTime"));
    EXPECT_GE(Elapsed(*own, "ElapsedTime"), -1.0);
}

// The logical disk holding the folder: the longest mount point above it, or nullptr.
const TWmiObject* DiskOf(const std::vector<TWmiObject>& disks, const std::string& folder) {
    const TWmiObject* best = nullptr;
    size_t bestLength = 0;
    for (const auto& disk : disks) {
        std::string mount = Text(disk, "DeviceID");
        bool above = mount == "/" || folder == mount || folder.rfind(mount + "/", 0) == 0;
        if (above && mount.size() >= bestLength) {
            best = &disk;
            bestLength = mount.size();
        }
    }
    return best;
}

TEST_F(LinuxProviderSmoke, WritesShowOnTheTestFoldersDisk) {
    std::string folder = std::filesystem::canonical(std::filesystem::temp_directory_path()).string();
    auto disks = Query("SELECT DeviceID, Size, FreeSpace, FileSystem FROM Win32_LogicalDisk");
    const TWmiObject* disk = DiskOf(disks, folder);
    // The mount that holds the folder must itself be the disk: a tmpfs or overlay mount below a
    // disk's mount point hides the disk.
    std::string mountOfFolder;
    {
        auto text = linuxwmi::TLinuxHost().ReadFile("/proc/self/mountinfo");
        size_t best = 0;
        for (const auto& mount : linuxwmi::ParseMountInfo(text.value_or(""))) {
            const std::string& m = mount.MountPoint;
            if ((m == "/" || folder == m || folder.rfind(m + "/", 0) == 0) && m.size() >= best) {
                best = m.size();
                mountOfFolder = m;
            }
        }
    }
    if (!disk || Text(*disk, "DeviceID") != mountOfFolder)
        GTEST_SKIP() << "The test folder " << folder << " is not on a block device ("
                     << mountOfFolder << "); no disk checks.";
    std::string name = Text(*disk, "DeviceID");
    EXPECT_GT(Number(*disk, "Size"), 0);
    EXPECT_LE(Number(*disk, "FreeSpace"), Number(*disk, "Size"));

    const std::string wql = "SELECT Name, DiskWritesPerSec, DiskWriteBytesPerSec, FreeMegabytes" +
                            kTiming + " FROM Win32_PerfRawData_PerfDisk_LogicalDisk";
    auto before = Query(wql);
    std::string file = folder + "/zt-smoke-" + std::to_string(::getpid());
    const size_t size = 4 << 20;
    {
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        std::vector<char> block(size, 'z');
        ASSERT_EQ(::write(fd, block.data(), block.size()), ssize_t(size));
        ASSERT_EQ(::fsync(fd), 0);
        ::close(fd);
    }
    auto after = Query(wql);
    std::filesystem::remove(file);
    const TWmiObject* a = FindBy(before, "Name", name);
    const TWmiObject* b = FindBy(after, "Name", name);
    ASSERT_TRUE(a && b) << "no performance row for " << name;
    TTwoSamples writes{*a, *b};
    EXPECT_GT(writes.Delta("DiskWritesPerSec"), 0);
    EXPECT_GE(writes.Delta("DiskWriteBytesPerSec"), double(size));
    EXPECT_TRUE(FindBy(after, "Name", "_Total"));
}

} // namespace
