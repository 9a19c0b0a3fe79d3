// quorvel-mpi started through mpirun with 1 and 4 ranks on this machine,
// against "quorvel -batch" on the same run file: the stored results of the
// symbolic stage byte for byte, the Vegas result of a fixed seed, and a rank
// killed in the middle of the symbolic stage.  Skipped, saying so, where
// mpirun is not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// The files the symbolic stage leaves in tmp/.
const std::vector<std::string> stage_files = {"csproces.tp", "menuq.ch", "catalog.tp", "catalog.sum", "archive.bt"};

// The four-lepton process: 58 diagrams, 1711 squared ones.  Under the
// sanitizers its stage takes minutes on two cores, and e1,E1 -> W+,W-,A
// (190 squared diagrams, the same stages) stands in for it.
#if defined(__SANITIZE_ADDRESS__)
const std::string four_leptons = "model SM (Feynman gauge)\nprocess e1,E1 -> W+,W-,A\nenergy 200\n";
constexpr unsigned squared_diagrams = 190;
#else
const std::string four_leptons = "model SM (Feynman gauge)\nprocess e1,E1 -> e2,E2,e3,E3\nenergy 200\n";
constexpr unsigned squared_diagrams = 1711;
#endif
// e+e- -> mu+mu- gamma with the photon's energy and angles cut, from a
// fixed seed: five dimensions, errors of about 2 %.
const std::string radiative_muon_pairs =
    "model SM (Feynman gauge)\nprocess e1,E1 -> e2,E2,A\nenergy 200\n"
    "cuts\n  T3 | 10 |\n  A13 | 10 | 170\n  A14 | 10 | 170\nend\nseed 7\nvegas 5 20000\n";

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string mpirun_path() {
    const char* path = std::getenv("PATH");
    std::stringstream directories(path ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');)
        if (!directory.empty() && fs::exists(fs::path(directory) / "mpirun")) return (fs::path(directory) / "mpirun").string();
    return {};
}

// A working directory with the delivered models, a run file and quorvel.ini.
std::unique_ptr<ProgramFixture> work_directory(const std::string& name, const std::string& run_file, int threads) {
    auto fixture = std::make_unique<ProgramFixture>(name);
    fixture->copy_delivered_models();
    std::ofstream(fixture->workdir() / "job.run") << run_file;
    std::ofstream(fixture->workdir() / "quorvel.ini") << "threads " << threads << "\n";
    return fixture;
}

class MpiBatch : public ::testing::Test {
protected:
    void SetUp() override {
        mpirun = mpirun_path();
        if (mpirun.empty()) GTEST_SKIP() << "mpirun is not installed (Debian: openmpi-bin): quorvel-mpi is not tested";
    }

    // The four-lepton process by "quorvel -batch" on two threads, once a run of the tests.
    static const ProgramFixture& single_machine_four_leptons() {
        static const std::unique_ptr<ProgramFixture> single = [] {
            auto made = work_directory("mpi_single", four_leptons, 2);
            EXPECT_EQ(made->run({"-batch", "job.run"}).status, 0);
            return made;
        }();
        return *single;
    }

    // The program "mpirun --oversubscribe -np N quorvel-mpi job.run" in the directory.
    std::vector<std::string> job_words(ProgramFixture& fixture, int ranks, const std::string& mark = "") {
        fixture.program = mpirun;
        fixture.environment["PATH"] = std::getenv("PATH");
        // Open MPI refuses root without these; the sanitizers' leak check
        // would count Open MPI's own allocations.
        fixture.environment["OMPI_ALLOW_RUN_AS_ROOT"] = "1";
        fixture.environment["OMPI_ALLOW_RUN_AS_ROOT_CONFIRM"] = "1";
        fixture.environment["ASAN_OPTIONS"] = "detect_leaks=0";
        if (!mark.empty()) fixture.environment["QUORVEL_TEST_JOB"] = mark;
        // The other ranks' directories, inside the test's: a killed rank leaves its own.
        fs::create_directories(fixture.workdir() / "ranks");
        fixture.environment["TMPDIR"] = (fixture.workdir() / "ranks").string();
        return {"--oversubscribe", "-np", std::to_string(ranks), QUORVEL_MPI_BINARY, "job.run"};
    }

    ProgramRun run_job(ProgramFixture& fixture, int ranks) { return fixture.run(job_words(fixture, ranks)); }

    std::string mpirun;
};

// The stored results and the JSON document of a finished run.
void expect_same_stage_files(const ProgramFixture& job, const ProgramFixture& single, const std::string& story) {
    for (const std::string& name : stage_files)
        EXPECT_TRUE(file_text(job.workdir() / "tmp" / name) == file_text(single.workdir() / "tmp" / name))
            << story << ": tmp/" << name << " differs from the single-machine run's";
}

double json_number(const std::string& json, const std::string& key) {
    std::smatch match;
    const std::regex field("\"" + key + "\": ([-0-9.eE+]+)");
    if (!std::regex_search(json, match, field)) return NAN;
    return std::stod(match[1]);
}

TEST_F(MpiBatch, TheArchiveOfOneAndOfFourRanksIsTheSingleMachineArchive) {
    for (const int ranks : {1, 4}) {
        auto job = work_directory("mpi_ranks" + std::to_string(ranks), four_leptons, 2);
        const ProgramRun run = run_job(*job, ranks);
        ASSERT_EQ(run.status, 0) << ranks << " ranks: " << run.error_text;
        EXPECT_NE(run.error_text.find(std::to_string(squared_diagrams) + " calculated, 0 failed"), std::string::npos)
            << run.error_text;
        expect_same_stage_files(*job, single_machine_four_leptons(), std::to_string(ranks) + " ranks");
    }
}

// Four ranks of two threads sample the shares of one machine's eight
// threads, from the same streams, and add them in the same order: the same
// numbers to the last digit, every time.  One thread samples other points,
// which agree within the errors.
TEST_F(MpiBatch, VegasOfFourRanksIsReproducibleAndAgreesWithOneMachine) {
    auto first = work_directory("mpi_vegas1", radiative_muon_pairs, 2);
    auto second = work_directory("mpi_vegas2", radiative_muon_pairs, 2);
    for (ProgramFixture* job : {first.get(), second.get()}) {
        const ProgramRun run = run_job(*job, 4);
        ASSERT_EQ(run.status, 0) << run.error_text;
    }
    const std::string json = file_text(first->workdir() / "results" / "batch_1.json");
    EXPECT_EQ(json, file_text(second->workdir() / "results" / "batch_1.json")) << "two runs of the same job differ";

    auto eight = work_directory("mpi_vegas_eight", radiative_muon_pairs, 8);
    auto one = work_directory("mpi_vegas_one", radiative_muon_pairs, 1);
    for (ProgramFixture* single : {eight.get(), one.get()}) ASSERT_EQ(single->run({"-batch", "job.run"}).status, 0);
    const std::string eight_json = file_text(eight->workdir() / "results" / "batch_1.json");
    const std::string one_json = file_text(one->workdir() / "results" / "batch_1.json");
    for (const char* key : {"mean", "error", "chi_squared"})
        EXPECT_EQ(json_number(json, key), json_number(eight_json, key)) << key << " against one machine's 8 threads";

    const double mean = json_number(json, "mean"), error = json_number(json, "error");
    const double one_mean = json_number(one_json, "mean"), one_error = json_number(one_json, "error");
    EXPECT_GT(error, 0);
    EXPECT_LT(std::fabs(mean - one_mean), 3 * std::hypot(error, one_error))
        << "4 ranks " << mean << " +- " << error << ", one thread " << one_mean << " +- " << one_error;
}

// The process of a rank of the job marked by the test's variable.
pid_t rank_process(const std::string& mark, int rank) {
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string environment = file_text(entry.path() / "environ");
        if (environment.find("QUORVEL_TEST_JOB=" + mark + '\0') != std::string::npos &&
            environment.find("OMPI_COMM_WORLD_RANK=" + std::to_string(rank) + '\0') != std::string::npos)
            return static_cast<pid_t>(std::stol(entry.path().filename().string()));
    }
    return 0;
}

// Every stored result as (catalog record, its parts in the archive), in
// catalog order: what a reader takes, whatever bytes a killed write left
// between the records.
std::vector<std::string> stored_results(const fs::path& workdir) {
    const std::string catalog = file_text(workdir / "tmp" / "catalog.tp");
    const std::string sums = file_text(workdir / "tmp" / "catalog.sum");
    const std::string archive = file_text(workdir / "tmp" / "archive.bt");
    const auto u32 = [](const std::string& bytes, std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    std::vector<std::string> results;
    for (std::size_t k = 0; 20 * k + 20 <= catalog.size() && 8 * k + 8 <= sums.size(); ++k) {
        const std::uint32_t factor = u32(catalog, 20 * k + 8), length = u32(sums, 8 * k);
        if (factor + length > archive.size()) break;
        std::string result = catalog.substr(20 * k, 8) + archive.substr(factor, length);
        for (std::size_t part = 12; part <= 16; part += 4) result += std::to_string(u32(catalog, 20 * k + part) - factor);
        results.push_back(result);
    }
    return results;
}

// A rank killed while rank 0 stores: mpirun ends the job naming the rank,
// rank 0 says what stays, and the session of one machine resumes the
// calculation to the results of a run never killed.
TEST_F(MpiBatch, ARankThatDiesEndsTheJobAndLeavesAResumableCalculation) {
    const ProgramFixture& single = single_machine_four_leptons();
    auto job = work_directory("mpi_killed", four_leptons, 1);
    const std::string mark = "killed" + std::to_string(getpid());
    const pid_t started = job->start(job_words(*job, 4, mark));
    const fs::path catalog = job->workdir() / "tmp" / "catalog.tp";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool killed = false;
    while (!killed && std::chrono::steady_clock::now() < give_up) {
        std::error_code error;
        if (fs::exists(catalog) && fs::file_size(catalog, error) >= 20 * 100)
            if (const pid_t victim = rank_process(mark, 2)) killed = kill(victim, SIGKILL) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const ProgramRun ended = job->finish(started);
    ASSERT_TRUE(killed) << "rank 2 was not found while rank 0 stored: " << ended.error_text;
    EXPECT_NE(ended.status, 0);
    EXPECT_NE(ended.error_text.find("rank 2"), std::string::npos) << ended.error_text;
    EXPECT_NE(ended.error_text.find("quorvel-mpi: rank 0 was ended by mpirun"), std::string::npos) << ended.error_text;
    const std::size_t stored = stored_results(job->workdir()).size();
    EXPECT_LT(stored, squared_diagrams) << "the job ended after its last diagram";

    // The session resumes at the saved calculation stage: "Symbolic calculations".
    job->program = QUORVEL_BINARY;
    EXPECT_EQ(job->blind("]}").status, 101);
    EXPECT_EQ(stored_results(job->workdir()), stored_results(single.workdir()));
    for (const char* name : {"csproces.tp", "menuq.ch"})
        EXPECT_EQ(file_text(job->workdir() / "tmp" / name), file_text(single.workdir() / "tmp" / name)) << name;
}

}  // namespace
