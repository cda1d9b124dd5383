// CPU time of the WMI datasource on this platform's backend: one RefreshAll plus one GetValue of
// every metric of the shipped catalogue, on synthetic /proc and /sys trees with 100, 1000 and
// 10000 processes (files only; no process is started). Printed per value and with the growth
// against the 100-process tree. The system cycle binds every metric but the per-process ones
// (objects Process, Processes and Threads): no process's files need reading, so its cost should
// not grow with the process count. A first refresh (connect, every metric added, information
// classes read once) is measured the same way.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchReport.h"
#include "common/TextFile.h"
#include "datasources/wmi/MetricsConfig.h"
#include "datasources/wmi/WmiDatasource.h"
#include "datasources/wmi/provider/linux/LinuxWmiProvider.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A machine of two processors, one disk with two mounted partitions (and the other block devices
// a machine has), two interfaces, swap, and `processes` processes of one thread each (50 program
// names, so most names repeat).
struct TSyntheticMachine {
    explicit TSyntheticMachine(int processes) {
        std::string pattern = (fs::temp_directory_path() / "zt-bench-wmi-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        const fs::path r = root;
        Write(r / "proc/stat", "cpu  100 10 40 800 20 5 5 0\ncpu0 50 5 20 400 10 3 2 0\n"
                               "cpu1 50 5 20 400 10 2 3 0\nintr 100 1\nctxt 500\nbtime 1699800000\n");
        Write(r / "proc/interrupts", "  CPU0 CPU1\n  0: 10 20 IO-APIC timer\n");
        Write(r / "proc/meminfo", "MemTotal: 8388608 kB\nMemAvailable: 2097152 kB\nBuffers: 100 kB\n"
                                  "Cached: 1000 kB\nCommitted_AS: 5000 kB\nSwapTotal: 1048576 kB\n"
                                  "SwapFree: 524288 kB\n");
        Write(r / "proc/vmstat", "pgfault 100\npgmajfault 10\npswpin 0\npswpout 1\n");
        Write(r / "proc/loadavg", "0.1 0.1 0.1 1/" + std::to_string(processes) + " 300\n");
        Write(r / "proc/swaps", "Filename Type Size Used Priority\n/dev/sda3 partition 1048576 0 -2\n");
        Write(r / "proc/diskstats", "8 0 sda 100 0 800 20 50 0 400 10 0 30 40\n"
                                    "8 1 sda1 100 0 800 20 50 0 400 10 0 30 40\n"
                                    "8 2 sda2 100 0 800 20 50 0 400 10 0 30 40\n");
        Write(r / "proc/self/mountinfo", "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                         "21 20 0:5 / /proc rw - proc proc rw\n"
                                         "22 20 8:2 / /home rw - ext4 /dev/sda2 rw\n");
        // The block devices of a common machine: a disk with two partitions, a CD drive without
        // a medium and eight unused loop devices, each with the attributes the kernel gives it.
        for (const char* disk : {"sda", "sr0", "loop0", "loop1", "loop2", "loop3", "loop4", "loop5",
                                 "loop6", "loop7"}) {
            const fs::path folder = r / "sys/block" / disk;
            const bool real = disk[0] == 's' && disk[1] == 'd';
            Write(folder / "dev", real ? "8:0\n" : "7:0\n");
            Write(folder / "size", real ? "1000000\n" : "0\n");
            for (const char* attribute : {"removable", "ro", "queue/logical_block_size", "device/model",
                                          "device/vendor", "device/rev", "device/serial", "stat",
                                          "uevent", "capability", "range", "ext_range", "hidden"})
                Write(folder / attribute, "0\n");
        }
        Write(r / "sys/block/sda/sda1/partition", "1\n");
        Write(r / "sys/block/sda/sda2/partition", "2\n");
        fs::create_directories(r / "home");
        Write(r / "proc/net/dev", "h1\nh2\n  eth0: 1000 10 1 0 0 0 0 0 2000 20 2 0 0 0 0 0\n"
                                  "    lo: 500 5 0 0 0 0 0 0 500 5 0 0 0 0 0 0\n");
        Write(r / "proc/net/snmp", "Ip: Forwarding InReceives OutRequests ForwDatagrams ReasmReqds "
                                   "ReasmOKs FragCreates\nIp: 1 100 90 1 2 1 2\n"
                                   "Tcp: InSegs OutSegs RetransSegs CurrEstab\nTcp: 100 90 1 2\n"
                                   "Udp: InDatagrams OutDatagrams NoPorts\nUdp: 10 9 1\n");
        for (const char* name : {"eth0", "lo"}) {
            Write(r / "sys/class/net" / name / "ifindex", name[0] == 'e' ? "2\n" : "1\n");
            Write(r / "sys/class/net" / name / "flags", "0x1003\n");
        }
        Write(r / "sys/class/net/eth0/speed", "1000\n");
        Write(r / "etc/os-release", "PRETTY_NAME=\"Bench Linux\"\n");
        Write(r / "etc/passwd", "root:x:0:0:root:/root:/bin/sh\n");
        for (int cpu = 0; cpu < 2; ++cpu)
            Write(r / ("sys/devices/system/cpu/cpu" + std::to_string(cpu)) / "topology/physical_package_id",
                  "0\n");
        Write(r / "proc/cpuinfo", "processor\t: 0\nvendor_id\t: Bench\nmodel name\t: Bench CPU\n"
                                  "cpu MHz\t\t: 2000\ncpu family\t: 6\nflags\t\t: lm\n\n"
                                  "processor\t: 1\nvendor_id\t: Bench\nmodel name\t: Bench CPU\n");
        for (const char* level : {"1", "2", "3"}) {
            fs::path cache = r / "sys/devices/system/cpu/cpu0/cache" / (std::string("index") + level);
            Write(cache / "level", std::string(level) + "\n");
            Write(cache / "type", level[0] == '1' ? "Data\n" : "Unified\n");
            Write(cache / "size", "512K\n");
            Write(cache / "ways_of_associativity", "8\n");
            Write(cache / "coherency_line_size", "64\n");
            Write(cache / "shared_cpu_list", "0-1\n");
        }
        for (const char* cpu : {"cpu0", "cpu1"}) {
            Write(r / "sys/devices/system/cpu" / cpu / "topology/core_id", cpu[3] == '0' ? "0\n" : "1\n");
            Write(r / "sys/devices/system/cpu" / cpu / "cpufreq/cpuinfo_max_freq", "3000000\n");
        }
        for (const char* name : {"bios_vendor", "bios_version", "board_vendor", "board_name",
                                 "board_version", "board_serial", "product_serial", "sys_vendor",
                                 "product_name"})
            Write(r / "sys/class/dmi/id" / name, "Bench\n");
        Write(r / "sys/class/dmi/id/bios_date", "01/02/2020\n");
        for (const auto& [file, text] : std::map<std::string, std::string>{
                 {"type", "Battery\n"}, {"status", "Full\n"}, {"capacity", "100\n"},
                 {"technology", "Li-ion\n"}, {"voltage_min_design", "11100000\n"}})
            Write(r / "sys/class/power_supply/BAT0" / file, text);
        for (int i = 0; i < processes; ++i) {
            std::string pid = std::to_string(100 + i);
            std::string stat = pid + " (program" + std::to_string(i % 50) +
                               ") S 1 1 1 0 -1 0 500 0 20 0 150 50 0 0 20 0 1 0 1000 10485760 256\n";
            fs::path folder = r / "proc" / pid;
            Write(folder / "stat", stat);
            Write(folder / "task" / pid / "stat", stat);
            Write(folder / "status", "Name:\tprogram\nVmPeak:\t 20000 kB\nVmHWM:\t 5000 kB\nVmSwap:\t 0 kB\n");
            Write(folder / "io", "rchar: 1000\nwchar: 500\nsyscr: 10\nsyscw: 5\n");
            Write(folder / "cmdline", std::string("/usr/bin/program\0--flag\0", 24));
            for (const char* fd : {"0", "1", "2"})
                Write(folder / "fd" / fd, "");
        }
        host = std::make_shared<zt::linuxwmi::TLinuxHost>(root);
    }
    ~TSyntheticMachine() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    std::string root;
    std::shared_ptr<zt::linuxwmi::TLinuxHost> host;
};

using TMetric = zt::TCatalogMetricName;

bool PerProcess(const TMetric& metric) {
    return metric.Object == "Process" || metric.Object == "Processes" || metric.Object == "Threads";
}

// The catalogue's metrics; without the per-process ones for a system cycle.
std::vector<TMetric> CatalogMetrics(bool systemOnly) {
    std::string xml, error;
    if (!zt::ReadFileBytes(ZT_WMI_CATALOG, xml, &error))
        return {};
    std::vector<TMetric> metrics = zt::ListCatalogMetrics(xml);
    if (systemOnly)
        std::erase_if(metrics, PerProcess);
    return metrics;
}

// One connected datasource over a machine, every catalogue metric added and read once.
struct TBench {
    TBench(int processes, bool systemOnly) : machine(processes), metrics(CatalogMetrics(systemOnly)) {
        zt::TWmiServices services;
        services.IsLocalMachine = [](const std::string&) { return true; };
        services.Ping = [](const std::string&, int) { return zt::TPingResult::Reachable; };
        auto provider = std::make_shared<zt::TLinuxWmiProvider>(machine.host);
        services.LocalProvider = [provider](const zt::TWmiLogin&) { return provider; };
        services.CatalogFile = ZT_WMI_CATALOG;
        datasource = std::make_unique<zt::TWmiDatasource>(services);
    }

    // Connects, adds every metric, refreshes once and picks one instance per metric (the total
    // where the object has one, else its first instance).
    bool Start() {
        if (!datasource->Connect("B", "Server=localhost\r\nUser=\r\nPassword=\r\n"))
            return false;
        for (const auto& m : metrics)
            datasource->AddMetric("B", m.Dataset, m.Object, m.Id);
        if (!datasource->RefreshAll("B"))
            return false;
        instances.clear();
        for (const auto& m : metrics) {
            std::string instance;
            std::vector<std::string> names;
            if (m.HasInstances && datasource->GetAvailableInstances("B", m.Dataset, m.Object, names)) {
                instance = names.empty() ? "" : names.front();
                for (const auto& name : names)
                    if (name == "<Total>")
                        instance = name;
            }
            instances.push_back(instance);
        }
        return true;
    }

    // A rate over the processors' times is computed when read, from two samples at least one
    // tick of the kernel's clock apart (10 ms); the benchmark's cycles follow each other faster
    // and then give the rate's last value, as the datasource does for a console that asks
    // faster. One cycle after a pause gives every rate that value.
    void Settle() {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        Cycle();
        failed.clear();
    }

    // One refresh cycle: RefreshAll and one GetValue per metric; the number of values read.
    int Cycle() {
        datasource->RefreshAll("B");
        int read = 0;
        for (size_t i = 0; i < metrics.size(); ++i) {
            zt::TWmiValue value;
            if (datasource->GetValue("B", metrics[i].Dataset, metrics[i].Object, metrics[i].Id,
                                     instances[i], value))
                ++read;
            else
                failed = "no value for " + metrics[i].Object + ";" + metrics[i].Id + " (" + instances[i] + ")";
            benchmark::DoNotOptimize(value);
        }
        return read;
    }

    TSyntheticMachine machine;
    std::vector<TMetric> metrics;
    std::vector<std::string> instances;
    std::unique_ptr<zt::TWmiDatasource> datasource;
    std::string failed; // the last metric that gave no value
};

TBench& BenchFor(int processes, bool systemOnly = false) {
    static std::map<std::pair<int, bool>, std::unique_ptr<TBench>> benches;
    auto& bench = benches[{processes, systemOnly}];
    if (!bench) {
        bench = std::make_unique<TBench>(processes, systemOnly);
        bench->Start();
        bench->Settle();
    }
    return *bench;
}

void Cycles(benchmark::State& state, bool systemOnly) {
    TBench& bench = BenchFor(static_cast<int>(state.range(0)), systemOnly);
    int values = 0;
    for (auto _ : state)
        values = bench.Cycle();
    if (values != static_cast<int>(bench.metrics.size()))
        state.SkipWithError(bench.failed.c_str());
    state.counters["values"] = values;
    state.counters["per_value"] =
        benchmark::Counter(values, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RefreshCycle(benchmark::State& state) { Cycles(state, false); }
void SystemCycle(benchmark::State& state) { Cycles(state, true); }

void FirstRefresh(benchmark::State& state) {
    TBench& bench = BenchFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        bench.datasource->Disconnect("B");
        if (!bench.Start())
            state.SkipWithError("connect or first refresh failed");
    }
}

BENCHMARK(RefreshCycle)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(SystemCycle)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstRefresh)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The growth of each benchmark's CPU time per iteration with the number of processes.
void PrintGrowth(const std::vector<zt::bench::TRun>& runs) {
    const auto times = zt::bench::TimesByName(runs, zt::bench::TClock::Cpu);
    for (const char* name : {"RefreshCycle", "SystemCycle", "FirstRefresh"}) {
        auto base = times.find(std::string(name) + "/100");
        if (base == times.end() || base->second <= 0)
            continue;
        std::printf("\n%s CPU time against 100 processes:", name);
        for (const char* n : {"1000", "10000"}) {
            auto run = times.find(std::string(name) + "/" + n);
            if (run != times.end())
                std::printf("  %s processes x%.1f", n, run->second / base->second);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    // The datasource reads its settings store once; keep it away from the user's.
    std::string registry = (fs::temp_directory_path() / "zt-bench-wmi-registry.reg").string();
    ::setenv("ZENTHARION_REGISTRY", registry.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    zt::bench::RunAndPrintFigures(PrintGrowth);
    std::error_code ignored;
    fs::remove(registry, ignored);
    return 0;
}
