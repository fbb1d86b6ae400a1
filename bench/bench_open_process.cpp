// Opening a statement as a person meets it: each iteration starts open_statement as a fresh
// process (cold: new address space, nothing allocated yet) that opens one generated file the
// way the window does and releases it. The time is the whole process, start to exit: its CPU
// time (user and system, what the measurement reports, steady on a shared machine) and its
// wall time (counter wall_MB_per_s, which waits for other processes on a busy machine).
// The file itself is in the page cache (one unmeasured run first), as a file just saved is.
//
// Counters: MB_per_s (file size over the mean process CPU time), peak_MB (the process's peak
// resident memory), kept_MB (private memory the kept transactions hold), start_MB (resident
// before the file is opened), peak_over_file ((peak - start - kept) / file size: what opening
// costs beyond the transactions it keeps). A summary at the end gives the 100 MB time over the 10
// MB time per format. Pin it to one core: taskset -c 3 bench_open_process
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/GeneratedStatement.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TOpenCase {
    const char* name;
    const char* format;  // generator format
    const char* extra;   // further generator arguments
    const char* ext;
    long transactions10;  // about 10 MB; the 100 MB file has ten times as many
};

constexpr TOpenCase kCases[] = {
    {"ofx-sgml", "ofx-sgml", "", ".ofx", 56300},
    {"ofx-one-line", "ofx-sgml", "--newline none", ".ofx", 59200},
    {"ofx-xml", "ofx-xml", "", ".ofx", 42500},
    {"ofx-invest", "ofx-invest-sgml", "", ".ofx", 31700},
    {"qif-bank", "qif-bank", "", ".qif", 100300},
};

// The window's benchmarks open some of the same files by the same names.
fs::path Statement(const TOpenCase& c, int megabytes) {
    const long n = c.transactions10 * (megabytes / 10);
    return GeneratedStatement(
        "open-" + std::string(c.name) + "-" + std::to_string(megabytes) + "mb" + c.ext,
        std::string("--format ") + c.format + " -n " + std::to_string(n) + " --seed open " +
            c.extra);
}

struct TRun {
    double seconds = 0;     // wall time, start to exit
    double cpuSeconds = 0;  // user and system time of the process
    long peakKb = 0;
    long transactions = -1;
    double keptBytes = 0;
    double startBytes = 0;  // resident before the file is opened: the program and its libraries
};

// Runs open_statement on file as a fresh process; its standard output goes through a pipe.
TRun RunOnce(const fs::path& file) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = TARNWICK_OPEN_STATEMENT;
    std::string argument = file.string();
    char* argv[] = {program.data(), argument.data(), nullptr};
    TRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return {};
    }
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    run.peakKb = usage.ru_maxrss;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    long kept = 0;
    long startBytes = 0;
    if (std::sscanf(text.c_str(), "transactions=%ld kept_bytes=%ld start_bytes=%ld",
                    &run.transactions, &kept, &startBytes) != 3)
        run.transactions = -1;
    run.keptBytes = static_cast<double>(kept);
    run.startBytes = static_cast<double>(startBytes);
    return run;
}

std::map<std::string, double>& MeanSeconds() {
    static std::map<std::string, double> means;
    return means;
}

void BM_OpenStatementProcess(benchmark::State& state, const TOpenCase& c, int megabytes) {
    const fs::path file = Statement(c, megabytes);
    const double bytes = static_cast<double>(fs::file_size(file));
    RunOnce(file);  // brings the file into the page cache; not measured
    double total = 0;
    double totalWall = 0;
    long peakKb = 0;
    TRun last;
    for (auto _ : state) {
        last = RunOnce(file);
        if (last.transactions < 0) {
            state.SkipWithError("open_statement failed");
            return;
        }
        state.SetIterationTime(last.cpuSeconds);
        total += last.cpuSeconds;
        totalWall += last.seconds;
        peakKb = std::max(peakKb, last.peakKb);
    }
    const double mean = total / static_cast<double>(state.iterations());
    MeanSeconds()[std::string(c.name) + "/" + std::to_string(megabytes)] = mean;
    const double peak = static_cast<double>(peakKb) * 1024;
    state.counters["MB_per_s"] = bytes / 1e6 / mean;
    state.counters["wall_MB_per_s"] =
        bytes / 1e6 / (totalWall / static_cast<double>(state.iterations()));
    state.counters["file_MB"] = bytes / 1e6;
    state.counters["transactions"] = static_cast<double>(last.transactions);
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["kept_MB"] = last.keptBytes / 1e6;
    state.counters["start_MB"] = last.startBytes / 1e6;
    state.counters["peak_over_file"] = (peak - last.startBytes - last.keptBytes) / bytes;
}

void RegisterAll() {
    for (const TOpenCase& c : kCases) {
        for (const int megabytes : {10, 100}) {
            benchmark::RegisterBenchmark((std::string("BM_OpenStatementProcess/") + c.name + "/" +
                                          std::to_string(megabytes) + "MB")
                                             .c_str(),
                                         [&c, megabytes](benchmark::State& state) {
                                             BM_OpenStatementProcess(state, c, megabytes);
                                         })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(megabytes == 10 ? 10 : 5);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // 100 MB against 10 MB, for every format both sizes ran.
    for (const TOpenCase& c : kCases) {
        const auto& means = MeanSeconds();
        const auto small = means.find(std::string(c.name) + "/10");
        const auto large = means.find(std::string(c.name) + "/100");
        if (small != means.end() && large != means.end())
            std::printf("%-14s 100 MB takes %.2fx the time of 10 MB\n", c.name,
                        large->second / small->second);
    }
    return 0;
}
