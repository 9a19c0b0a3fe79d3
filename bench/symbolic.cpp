// Runs the whole symbolic calculation for a ladder of Standard Model
// processes in Feynman and unitary gauge and prints per process the squared
// diagrams, the seconds, the diagrams per second and the peak arena bytes of
// one diagram; then the speed-up of the stage on 1, 2, 4 and all cores.
//   build/bench/symbolic [--gauge feynman|unitary] [--process "G,G -> G G G G"]...
//                        [--keep DIRECTORY] [--one-core] [installation directory]
// --process limits the run to the named processes (as printed); --one-core
// leaves out the speed-up on several cores; --keep
// copies each process's archive and catalog into the directory, named by
// gauge and process, so that two builds can be compared byte for byte.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "base/memory.h"
#include "base/progress.h"
#include "bench/ladder.h"
#include "calculation/calculation.h"
#include "diagrams/process.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "model/particles.h"
#include "tests/support/unwatched_stages.h"

namespace fs = std::filesystem;

namespace {

struct Gauge {
    const char* name;
    int model;  // the number of the delivered model
};

const std::vector<Gauge> gauges = {{"feynman", 2}, {"unitary", 3}};

const std::vector<Collision> ladder = {
    {{"e1", "E1"}, {"e2", "E2"}},
    {{"u", "U"}, {"G", "G"}},
    {{"e1", "E1"}, {"W+", "W-"}},
    {{"e1", "E1"}, {"e2", "E2", "A"}},
    {{"e1", "E1"}, {"W+", "W-", "A"}},
    {{"u", "U"}, {"G", "G", "G"}},
    {{"e1", "E1"}, {"e2", "E2", "e3", "E3"}},
    {{"G", "G"}, {"G", "G", "G", "G"}},
    {{"G", "G"}, {"t", "T", "G", "G"}},
};

struct Options {
    std::vector<std::string> gauges;
    std::vector<std::string> processes;
    fs::path keep;
    bool one_core = false;
    std::string installation = QUORVEL_SHARE;
};

bool parse_options(int argc, char** argv, Options& options) {
    for (int k = 1; k < argc; ++k) {
        const std::string word = argv[k];
        const bool has_value = k + 1 < argc;
        if (word == "--gauge" && has_value) options.gauges.push_back(argv[++k]);
        else if (word == "--process" && has_value) options.processes.push_back(argv[++k]);
        else if (word == "--keep" && has_value) options.keep = argv[++k];
        else if (word == "--one-core") options.one_core = true;
        else if (word.starts_with("--")) return false;
        else options.installation = word;
    }
    return true;
}

bool chosen(const std::vector<std::string>& list, const std::string& name) {
    return list.empty() || std::find(list.begin(), list.end(), name) != list.end();
}

// "G,G -> G G G G" as a file name: "G_G-to-G_G_G_G".
std::string file_name(std::string process) {
    process.replace(process.find(" -> "), 4, "-to-");
    std::replace(process.begin(), process.end(), ',', '_');
    std::replace(process.begin(), process.end(), ' ', '_');
    return process;
}

std::size_t peak = 0, failed = 0;

// Calculates one process of the current model; false when it has no
// squared diagrams.
bool run_step(const Collision& step, const Gauge& gauge, const fs::path& work, const fs::path& keep) {
    set_collision(step, 1000);
    if (generate_unwatched(diagrams.process).diagrams == 0 || square_unwatched(diagrams.process).squared == 0)
        return false;
    fs::remove(work / "tmp" / "catalog.tp");
    fs::remove(work / "tmp" / "archive.bt");
    const std::size_t squared = fs::file_size(work / "tmp" / "csproces.tp") / SquaredRecord::size;
    peak = failed = 0;
    const auto start = std::chrono::steady_clock::now();
    StageProgress<CalculationReport> unwatched;
    calculate_all(diagrams.process, unwatched);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string name = step.name();
    std::printf("%-28s %-8s %9zu %7zu %10.3f %12.1f %14zu\n", name.c_str(), gauge.name, squared, failed, seconds,
                squared / seconds, peak);
    std::fflush(stdout);
    if (!keep.empty()) {
        const std::string stem = std::string(gauge.name) + "-" + file_name(name);
        fs::copy_file(work / "tmp" / "archive.bt", keep / (stem + ".archive.bt"), fs::copy_options::overwrite_existing);
        fs::copy_file(work / "tmp" / "catalog.tp", keep / (stem + ".catalog.tp"), fs::copy_options::overwrite_existing);
    }
    return true;
}

// The processor seconds of this process so far, of all its threads.
double processor_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The stage on 1, 2, 4 and all cores for two processes in Feynman gauge:
// seconds, the speed-up over one thread, the processor seconds of all
// threads, and whether the archive and the catalog are those of one thread
// byte for byte.
void print_speed_up(const Options& options, const fs::path& work) {
    const std::vector<Collision> measured = {{{"e1", "E1"}, {"e2", "E2", "e3", "E3"}}, {{"e1", "E1"}, {"W+", "W-", "A"}}};
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<unsigned> counts = {1, 2, 4, cores};
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    if (!chosen(options.gauges, "feynman") || !load_standard_model(options.installation, work.string() + "/", 2)) return;
    std::printf("\n%-28s %7s %10s %9s %10s %11s   on %u cores\n", "process (SM, Feynman)", "threads", "seconds",
                "speed-up", "cpu s", "same bytes", cores);
    const fs::path tmp = work / "tmp";
    for (const Collision& step : measured) {
        if (!chosen(options.processes, step.name())) continue;
        set_collision(step, 1000);
        if (generate_unwatched(diagrams.process).diagrams == 0 || square_unwatched(diagrams.process).squared == 0)
            continue;
        for (const char* name : {"csproces.tp", "menuq.ch"})
            fs::copy_file(tmp / name, tmp / (std::string(name) + ".squared"), fs::copy_options::overwrite_existing);
        double one_thread = 0;
        std::string serial_files;
        for (unsigned threads : counts) {
            for (const char* name : {"catalog.tp", "catalog.sum", "archive.bt"}) fs::remove(tmp / name);
            for (const char* name : {"csproces.tp", "menuq.ch"})
                fs::copy_file(tmp / (std::string(name) + ".squared"), tmp / name, fs::copy_options::overwrite_existing);
            const auto start = std::chrono::steady_clock::now();
            const double cpu_start = processor_seconds();
            StageProgress<CalculationReport> unwatched;
            calculate_all(diagrams.process, unwatched, threads);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double cpu = processor_seconds() - cpu_start;
            std::string stored;
            for (const char* name : {"archive.bt", "catalog.tp"}) {
                std::ifstream in(tmp / name, std::ios::binary);
                stored.append(std::istreambuf_iterator<char>(in), {});
            }
            if (threads == 1) {
                one_thread = seconds;
                serial_files = stored;
            }
            std::printf("%-28s %7u %10.3f %9.2f %10.3f %11s\n", step.name().c_str(), threads, seconds,
                        one_thread / seconds, cpu, stored == serial_files ? "yes" : "NO");
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::fprintf(stderr, "usage: symbolic [--gauge feynman|unitary] [--process NAME]... [--keep DIRECTORY] "
                             "[--one-core] [installation]\n");
        return 2;
    }
    if (!options.keep.empty()) fs::create_directories(options.keep);
    const fs::path work = fs::temp_directory_path() / ("quorvel_bench_symbolic_" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "tmp");
    calculation_observer.diagram_done = [&](int status, std::size_t in_use, std::size_t) {
        peak = std::max(peak, in_use);
        failed += status == diagram_status::failed;
    };
    std::printf("%-28s %-8s %9s %7s %10s %12s %14s\n", "process (SM)", "gauge", "squared", "failed", "seconds",
                "diagrams/s", "peak arena B");
    for (const Gauge& gauge : gauges) {
        if (!chosen(options.gauges, gauge.name)) continue;
        if (!load_standard_model(options.installation, work.string() + "/", gauge.model)) return 1;
        for (const Collision& step : ladder)
            if (chosen(options.processes, step.name())) run_step(step, gauge, work, options.keep);
    }
    if (!options.one_core) print_speed_up(options, work);
    fs::remove_all(work);
    return 0;
}
