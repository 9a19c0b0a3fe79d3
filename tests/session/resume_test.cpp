// A symbolic calculation killed with SIGKILL at several moments and started
// again: the resumed run goes on from the stored diagrams and ends with the
// archive of a run never killed, every diagram stored once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "run_program.h"
#include "base/records.h"
#include "base/work_paths.h"
#include "calculation/archive.h"
#include "model/model_state.h"
#include "model/model_tables.h"

namespace fs = std::filesystem;

namespace {

// QED, e+e- -> e+e- mu+mu- at 90 GeV: 12 diagrams, 78 squared ones, squared
// and left at the calculation menu.
const std::string to_calculation_menu = "x}}e1,E1 -> e1,E1,e2,E2}90}}}";
// "Symbolic calculations" from the calculation menu, and from the squaring menu.
const std::string calculate = "]}";
const std::string square_and_calculate = "}]}";
constexpr std::uintmax_t catalog_record = 20;

Bytes file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

int saved_stage(const fs::path& workdir) {
    const Bytes safe = file_bytes(workdir / "tmp" / "safe");
    return safe.size() == 1280 ? get_int32(safe, 1272) : -1;
}

std::uintmax_t size_or_zero(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

// A stored result in comparable form: its symbol names and its polynomials.
struct ComparableResult {
    std::vector<std::string> factor_symbols, numerator_symbols;
    StoredPolynomial factor_numerator, factor_denominator, numerator;
    DenominatorList denominators;
    bool operator==(const ComparableResult&) const = default;
};

std::vector<std::string> names_of(const SymbolTable& table) {
    std::vector<std::string> names;
    for (const Symbol& s : table.symbols) names.emplace_back(s.name);
    return names;
}

// What a working directory's archive holds, read as every reader reads it.
struct StoredArchive {
    std::map<std::pair<int, int>, ComparableResult> results;  // by (subprocess, diagram)
    CatalogCheck check;
    std::uintmax_t catalog_records = 0;
    Bytes statuses;  // the status byte of every squared diagram
    Bytes lines;     // menuq.ch as it is
};

StoredArchive read_archive(const fs::path& workdir) {
    const WorkPaths saved = work_paths;
    work_paths.work_prefix = workdir.string() + "/";
    model = ModelState{};
    load_model_tables(1);
    EXPECT_EQ(parse_model(1, true), 1) << model.error_text;
    const ResultLimits limits = result_limits(model.parameters, 6);

    StoredArchive stored;
    std::FILE* catalog = std::fopen(tmp_file("catalog.tp").c_str(), "rb");
    std::FILE* archive = std::fopen(tmp_file("archive.bt").c_str(), "rb");
    EXPECT_TRUE(catalog && archive);
    if (catalog && archive) {
        const CatalogReading reading = read_catalog(catalog, archive, limits);
        stored.check = reading.check;
        for (const CatalogEntry& entry : reading.entries) {
            StoredResult r;
            EXPECT_TRUE(read_stored_result(archive, entry.record, limits, r));
            stored.results[{entry.record.subprocess, entry.record.diagram}] = {
                names_of(r.factor_table), names_of(r.numerator_table), r.factor_numerator,
                r.factor_denominator,     r.numerator,                r.denominators};
        }
    }
    if (catalog) std::fclose(catalog);
    if (archive) std::fclose(archive);
    stored.catalog_records = size_or_zero(workdir / "tmp" / "catalog.tp") / catalog_record;
    const Bytes squared = file_bytes(workdir / "tmp" / "csproces.tp");
    for (std::size_t at = 68; at < squared.size(); at += 76) stored.statuses.push_back(squared[at]);
    stored.lines = file_bytes(workdir / "tmp" / "menuq.ch");
    work_paths = saved;
    model = ModelState{};
    return stored;
}

class KilledCalculation : public ::testing::Test {
protected:
    // A fresh working directory with the delivered models.
    ProgramFixture& workdir(const std::string& name) {
        ProgramFixture& made = *fixtures.emplace_back(std::make_unique<ProgramFixture>(name));
        made.copy_delivered_models();
        return made;
    }

    // Starts the calculation from wherever the saved stage stands and kills
    // the program once the catalog holds at least `records` records (at
    // once when records is 0); false when it ended first.
    static bool kill_after(ProgramFixture& program, std::uintmax_t records, const std::string& keys) {
        const fs::path catalog = program.workdir() / "tmp" / "catalog.tp";
        const pid_t child = program.start({"-blind", keys});
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            if (size_or_zero(catalog) >= records * catalog_record) {
                kill(child, SIGKILL);
                return program.finish(child).status == -1;
            }
            int raw = 0;
            if (waitpid(child, &raw, WNOHANG) == child) return false;
            if (std::chrono::steady_clock::now() > give_up) {
                kill(child, SIGKILL);
                program.finish(child);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    // Runs again with the keys that lead from the saved stage to the end of
    // the calculation, which leaves the program in the output menu.
    static void resume_to_the_end(ProgramFixture& program) {
        const int stage = saved_stage(program.workdir());
        const std::string keys = stage == 6 ? calculate : stage == 2 ? square_and_calculate
                                                                     : to_calculation_menu + calculate;
        EXPECT_EQ(program.blind(keys).status, 101) << "resumed at stage " << stage;
    }

    static void expect_same_archive(const StoredArchive& resumed, const StoredArchive& whole, const std::string& story) {
        EXPECT_TRUE(resumed.check.sound()) << story << ": records failed " << resumed.check.failed << ", doubled "
                                           << resumed.check.duplicated << ", missing " << resumed.check.missing;
        EXPECT_EQ(resumed.catalog_records, whole.catalog_records) << story << ": a record lost or stored twice";
        EXPECT_EQ(resumed.statuses, whole.statuses) << story;
        EXPECT_EQ(resumed.lines, whole.lines) << story << ": the counts of menuq.ch";
        ASSERT_EQ(resumed.results.size(), whole.results.size()) << story;
        for (const auto& [place, result] : whole.results) {
            auto found = resumed.results.find(place);
            ASSERT_NE(found, resumed.results.end()) << story << ": diagram " << place.second << " lost";
            EXPECT_TRUE(found->second == result) << story << ": diagram " << place.second << " differs";
        }
    }

    std::vector<std::unique_ptr<ProgramFixture>> fixtures;
};

TEST_F(KilledCalculation, ResumedRunsStoreWhatAnUninterruptedRunStores) {
    ProgramFixture& whole = workdir("whole");
    ASSERT_EQ(whole.blind(to_calculation_menu + calculate).status, 101);
    const StoredArchive expected = read_archive(whole.workdir());
    ASSERT_EQ(expected.statuses.size(), 78u);
    ASSERT_GT(expected.results.size(), 10u);
    ASSERT_TRUE(expected.check.sound());

    // Killed once at each of several moments, from before the first stored
    // record to near the last one.
    for (std::uintmax_t records : {0u, 1u, 9u, 23u, 41u, 60u}) {
        ProgramFixture& killed = workdir("killed_" + std::to_string(records));
        const bool was_killed = kill_after(killed, records, to_calculation_menu + calculate);
        EXPECT_TRUE(was_killed) << "the calculation ended before " << records << " records";
        if (records > 0 && was_killed) {
            EXPECT_EQ(saved_stage(killed.workdir()), 6) << "the calculation's stage is saved before it starts";
        }
        resume_to_the_end(killed);
        expect_same_archive(read_archive(killed.workdir()), expected, "killed after " + std::to_string(records));
    }
}

TEST_F(KilledCalculation, RunKilledAgainAndAgainLosesAndDoublesNothing) {
    ProgramFixture& whole = workdir("whole_again");
    ASSERT_EQ(whole.blind(to_calculation_menu + calculate).status, 101);
    const StoredArchive expected = read_archive(whole.workdir());

    ProgramFixture& killed = workdir("killed_again");
    ASSERT_TRUE(kill_after(killed, 5, to_calculation_menu + calculate));
    for (std::uintmax_t records : {12u, 13u, 30u, 31u, 55u}) {
        ASSERT_EQ(saved_stage(killed.workdir()), 6);
        EXPECT_TRUE(kill_after(killed, records, calculate)) << records;
    }
    resume_to_the_end(killed);
    expect_same_archive(read_archive(killed.workdir()), expected, "killed six times");
}

}  // namespace
