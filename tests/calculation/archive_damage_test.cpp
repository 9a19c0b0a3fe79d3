// The stored results under damage: processes calculated in the test, their
// squared matrix elements at fixed points, then catalog.tp, archive.bt and
// catalog.sum damaged at many seeded offsets and lengths and read again by
// the interpreter, the REDUCE writer's walk and the denominator index.
// Never a crash, never a different result without a report of the damage.
// Also a catalog holding every record twice, and one record failing its
// checksum, calculated again after it was marked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "client_support.h"
#include "file_damage.h"
#include "result_evaluator.h"
#include "result_seal.h"
#include "calculation/archive.h"
#include "numeric/interpreter.h"
#include "output/algebra_writers.h"

namespace {

using client_test::CalculatedProcess;
namespace fs = std::filesystem;

constexpr int delivered_qed = 1;
constexpr int standard_model = 2;

// What the readers make of the stored results.
struct Reading {
    bool damage_reported = false;
    std::vector<double> values;  // the squared matrix element at the points, when loaded
    std::string reduce;          // symb1.red, when written
    file_damage::Bytes index;    // den.inf of subprocess 1
};

class StoredResultDamage : public CalculatedProcess {
protected:
    void TearDown() override {
        interpreter = InterpreterState{};
        CalculatedProcess::TearDown();
    }

    fs::path tmp() const { return dir / "tmp"; }
    ResultLimits limits() const {
        return result_limits(model.parameters, diagrams.process.incoming + diagrams.process.outgoing_count);
    }

    std::vector<double> values_at_points() {
        std::vector<double> values;
        for (const std::vector<FourVector>& p : points) {
            int status = 0;
            values.push_back(squared_matrix_element(1, p, status, going_on));
            if (status != 0) values.back() = -1;
        }
        return values;
    }

    Reading read_all() {
        Reading r;
        const LoadResult loaded = load_results(diagrams.process, model.parameters);
        r.damage_reported = loaded != LoadResult::loaded || !interpreter.damage.sound() ||
                            !check_stored_results(limits()).sound();
        if (loaded == LoadResult::loaded) r.values = values_at_points();
        interpreter = InterpreterState{};
        fs::remove(dir / "results" / "symb1.red");
        if (write_reduce(writer_input(), walk) == 1) r.reduce = result("symb1.red");
        if (std::FILE* index = std::tmpfile()) {
            collect_denominators(limits(), 1, index);
            std::rewind(index);
            r.index.resize(4096);
            r.index.resize(std::fread(r.index.data(), 1, r.index.size(), index));
            std::fclose(index);
        }
        return r;
    }

    // Fixed points of e1,E1 -> e2,E2 at 60 GeV, away from the collinear peaks.
    void choose_points() {
        physics::PhaseSpacePoints random(20261225);
        const double m = *find_parameter_value("Me"), M = *find_parameter_value("Mmu");
        points.clear();
        for (int k = 0; k < 3; ++k) {
            std::vector<FourVector> p;
            for (const auto& q : random.collision(60, {m, m, M, M})) p.push_back({q[0], q[1], q[2], q[3]});
            points.push_back(p);
        }
    }

    void expect_same(const Reading& damaged, const Reading& whole, const std::string& where) {
        EXPECT_EQ(damaged.values, whole.values) << where;
        EXPECT_EQ(damaged.reduce, whole.reduce) << where;
        EXPECT_EQ(damaged.index, whole.index) << where;
    }

    std::vector<std::vector<FourVector>> points;
    Progress going_on;
};

// One byte or a run changed, the file cut or a run repeated, in each of the
// three files: the readers report the damage or give what they gave before.
// With the checksums made anew after the damage the other checks of the
// readers stand alone: then nothing may crash or read out of bounds.
TEST_F(StoredResultDamage, DamagedFilesAreReportedOrReadAsBefore) {
    struct Case {
        int model;
        int damages;
    };
    for (const Case& c : {Case{delivered_qed, 300}, Case{standard_model, 100}}) {
        calculate(c.model, {"e1", "E1"}, {"e2", "E2"}, 60);
        choose_points();
        const Reading whole = read_all();
        ASSERT_FALSE(whole.damage_reported);
        ASSERT_FALSE(whole.values.empty());
        ASSERT_FALSE(whole.reduce.empty());
        std::uint32_t seed = 1;
        for (const char* name : {"catalog.tp", "archive.bt", "catalog.sum"}) {
            const fs::path path = tmp() / name;
            const file_damage::Bytes original = file_damage::read_bytes(path);
            const file_damage::Bytes sums = file_damage::read_bytes(tmp() / "catalog.sum");
            for (const file_damage::Damage& d : file_damage::damages(original.size(), seed++, c.damages)) {
                const std::string where = std::string(name) + ": " + file_damage::describe(d);
                file_damage::write_bytes(path, file_damage::damaged(original, d));
                const Reading damaged = read_all();
                if (!damaged.damage_reported) expect_same(damaged, whole, where);
                if (std::string(name) != "catalog.sum") {
                    result_seal::reseal(tmp());
                    read_all();
                    file_damage::write_bytes(tmp() / "catalog.sum", sums);
                }
                file_damage::write_bytes(path, original);
            }
        }
        expect_same(read_all(), whole, "the files restored");
    }
}

// Every record and its checksum twice: each diagram counts once, and the
// doubling is reported.
TEST_F(StoredResultDamage, ACatalogHoldingEveryRecordTwiceGivesTheResultOnceAndIsReported) {
    calculate(standard_model, {"e1", "E1"}, {"e2", "E2"}, 60);
    choose_points();
    const Reading whole = read_all();
    for (const char* name : {"catalog.tp", "catalog.sum"}) {
        file_damage::Bytes bytes = file_damage::read_bytes(tmp() / name);
        const file_damage::Bytes once = bytes;
        bytes.insert(bytes.end(), once.begin(), once.end());
        file_damage::write_bytes(tmp() / name, bytes);
    }
    const CatalogCheck check = check_stored_results(limits());
    const int stored = static_cast<int>(fs::file_size(tmp() / "catalog.tp") / catalog_record_size / 2);
    EXPECT_GT(stored, 1);
    EXPECT_EQ(check.duplicated, stored);
    EXPECT_EQ(check.failed + check.misplaced + check.missing, 0);
    const Reading doubled = read_all();
    EXPECT_TRUE(doubled.damage_reported);
    expect_same(doubled, whole, "every record twice");
}

// A record whose parts no longer match their checksum is left out and its
// diagram reported missing; once marked, the symbolic calculation does it
// again and the result is whole.
TEST_F(StoredResultDamage, ARecordFailingItsChecksumIsCalculatedAgainAfterItIsMarked) {
    calculate(standard_model, {"e1", "E1"}, {"e2", "E2"}, 60);
    choose_points();
    const Reading whole = read_all();
    const file_damage::Bytes catalog = file_damage::read_bytes(tmp() / "catalog.tp");
    ASSERT_GE(catalog.size(), 2 * catalog_record_size);
    file_damage::Bytes archive = file_damage::read_bytes(tmp() / "archive.bt");
    // A byte inside the numerator part of the second record.
    const auto numerator = static_cast<std::size_t>(get_int32(catalog, catalog_record_size + 12));
    archive[numerator + 30] ^= 0x40;
    file_damage::write_bytes(tmp() / "archive.bt", archive);

    const CatalogCheck check = check_stored_results(limits());
    EXPECT_EQ(check.failed, 1);
    EXPECT_EQ(check.missing, 1);
    const Reading damaged = read_all();
    EXPECT_TRUE(damaged.damage_reported);
    EXPECT_NE(damaged.values, whole.values);

    EXPECT_EQ(forget_damaged_results(limits()), 1);
    EXPECT_EQ(load_results(diagrams.process, model.parameters), LoadResult::diagrams_remaining);
    StageProgress<CalculationReport> calculation;
    calculate_all(diagrams.process, calculation);
    EXPECT_TRUE(check_stored_results(limits()).sound());
    const Reading again = read_all();
    EXPECT_FALSE(again.damage_reported);
    // The diagram comes last in the sum now: equal up to rounding.
    ASSERT_EQ(again.values.size(), whole.values.size());
    for (std::size_t k = 0; k < whole.values.size(); ++k)
        EXPECT_NEAR(again.values[k], whole.values[k], 1e-12 * std::fabs(whole.values[k])) << "point " << k;
}

}  // namespace
