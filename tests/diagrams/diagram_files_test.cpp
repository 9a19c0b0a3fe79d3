// The diagram files checked before a stage uses them: files as generation
// and squaring write them pass; a seeded fuzz damages each file at many
// offsets and lengths, and every reader either reports the damage naming
// the file or reads exactly what was written; a regression case or two.
#include "diagrams/diagram_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "file_damage.h"
#include "work_directory.h"
#include "base/stage_error.h"
#include "diagrams/decode.h"
#include "diagrams/diagram_tree.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "unwatched_stages.h"

namespace {

// Runs the file checkers over real stage output and over damaged copies of it. The fixture
// generates and squares one small QED process in a working directory and keeps the bytes of the
// four files in memory. read_checked turns a pair of files into a FileReading, and the fuzz test
// compares readings taken after damage with readings taken before it. These names and the saved
// bytes share one order, the Feynman pair at 0 and 1 and the squared pair at 2 and 3, and the
// tests index by it.
const char* const file_names[] = {"menup.ch", "proces.tp", "menuq.ch", "csproces.tp"};

// Pairs what a check returned with the records in normalised form, so that a damaged file is
// judged by what a reader gets from it and not by its raw bytes.
struct FileReading {
    std::vector<SubprocessLine> lines;
    std::vector<Bytes> records;  // as decoded and encoded again
    bool operator==(const FileReading&) const = default;
};

// Differing sizes return first, which keeps the indexing of b by a's positions within range.
bool same_lines(const std::vector<SubprocessLine>& a, const std::vector<SubprocessLine>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].number != b[k].number || a[k].name != b[k].name || a[k].deleted != b[k].deleted ||
            a[k].calculated != b[k].calculated || a[k].remaining != b[k].remaining || a[k].first != b[k].first)
            return false;
    return true;
}

class DiagramFilesCheck : public ::testing::Test {
protected:
    void SetUp() override {
        model = ModelState{};
        diagrams = DiagramsState{};
        work = std::make_unique<WorkDirectory>("diagram_files_check");
        // QED from the installation, the diagram files in the working directory.
        work_paths.work_prefix = std::string(QUORVEL_SHARE) + "/";
        // The prefix decides where files are looked up, so the tables load while it names the
        // installation; it moves to the working directory before generation writes anything.
        load_model_tables(1);
        work_paths.work_prefix = work->path().string() + "/";
        ASSERT_EQ(parse_model(1, true), 1) << model.error_text;
        set_plain_process({"e1", "E1"}, {"e2", "E2", "A"}, 90);
        // Generation runs before squaring, which builds on its diagrams. Asking for more than one
        // of each gives the fuzz several records to hit.
        ASSERT_GT(generate_unwatched(diagrams.process).diagrams, 1);
        ASSERT_GT(square_unwatched(diagrams.process).squared, 1);
        // Saved only after both stages have finished, in the order of file_names; every damage and
        // every restore starts from these copies.
        for (const char* name : file_names) written.push_back(file_damage::read_bytes(work->tmp(name)));
    }
    void TearDown() override {
        work.reset();
        model = ModelState{};
        diagrams = DiagramsState{};
    }

    // For the process of SetUp this is 2 incoming and 3 outgoing particles.
    TreeShape shape() const { return {diagrams.process.incoming, diagrams.process.outgoing_count}; }

    // The checked files, their records decoded and encoded again; a squared
    // record's status byte, which a calculation may set to any known value,
    // is left out.
    FileReading read_checked(bool squared) const {
        FileReading reading;
        // A check that finds damage throws DamagedFile here, so the records below are decoded only
        // from files that passed.
        reading.lines = squared ? check_squared_files(diagrams.process) : check_feynman_files(diagrams.process);
        const Bytes bytes = file_damage::read_bytes(work->tmp(squared ? "csproces.tp" : "proces.tp"));
        const std::size_t size = squared ? SquaredRecord::size : DiagramRecord::size;
        // The bound keeps an incomplete record at the end of the file from being decoded.
        for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
            const Bytes record(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
            if (!squared) {
                reading.records.push_back(DiagramRecord::decode(record).encode());
                continue;
            }
            SquaredRecord r = SquaredRecord::decode(record);
            // Set to one fixed value before encoding, so damage that only turns one accepted
            // status into another still compares as unchanged.
            r.status = 0;
            reading.records.push_back(r.encode());
        }
        return reading;
    }

    // The readers that do not check a whole file, on whatever is there:
    // they must neither crash nor read outside a record.
    void run_other_readers() const {
        for (LineFile kind : {LineFile::feynman, LineFile::squared}) {
            std::FILE* file = std::fopen(tmp_file(line_file_name(kind)).c_str(), "rb");
            // Lines count from 1 and the intact files hold one, so 0 asks before the first line
            // and 2 and 3 ask past the last.
            for (int k = 0; k <= 3; ++k)
                if (auto line = subprocess_line_read(file, kind, k)) subprocess_name_fits(line->name, diagrams.process);
            if (file) std::fclose(file);
        }
        const Bytes squared = file_damage::read_bytes(work->tmp("csproces.tp"));
        for (std::size_t at = 0; at + SquaredRecord::size <= squared.size(); at += SquaredRecord::size) {
            const SquaredRecord r = SquaredRecord::decode(
                Bytes(squared.begin() + static_cast<long>(at), squared.begin() + static_cast<long>(at + SquaredRecord::size)));
            // The fit test guards the decoder: only a record that fits the process shape is
            // decoded, since its entries serve to find vertices and legs.
            if (squared_record_fits(r, shape())) decode_squared(r, shape());
        }
        const Bytes feynman = file_damage::read_bytes(work->tmp("proces.tp"));
        for (std::size_t at = 0; at + DiagramRecord::size <= feynman.size(); at += DiagramRecord::size) {
            const DiagramRecord r = DiagramRecord::decode(
                Bytes(feynman.begin() + static_cast<long>(at), feynman.begin() + static_cast<long>(at + DiagramRecord::size)));
            if (diagram_record_fits(r, shape())) decode_tree(r.tree, shape());
        }
    }

    std::unique_ptr<WorkDirectory> work;
    std::vector<Bytes> written;
};

TEST_F(DiagramFilesCheck, FilesAsWrittenPassWithTheirLines) {
    EXPECT_EQ(check_feynman_files(diagrams.process).size(), 1u);
    const std::vector<SubprocessLine> lines = check_squared_files(diagrams.process);
    ASSERT_EQ(lines.size(), 1u);
    // With one subprocess and nothing deleted, the remaining count must account for every record,
    // so count times record size is the whole of csproces.tp.
    EXPECT_EQ(lines[0].remaining * SquaredRecord::size, written[3].size());
}

TEST_F(DiagramFilesCheck, EveryDamageIsReportedNamingItsFileOrReadAsWritten) {
    // Both readings are taken while all four files are intact; they are the reference for
    // everything below.
    const FileReading feynman = read_checked(false), squared = read_checked(true);
    int reported = 0, unchanged = 0;
    for (std::size_t f = 0; f < std::size(file_names); ++f) {
        const bool is_squared = f >= 2;
        for (const file_damage::Damage& d : file_damage::damages(written[f].size(), 1000 + f, 400)) {
            const std::string story = std::string(file_names[f]) + ": " + file_damage::describe(d);
            // Damage is applied to the saved bytes, not to the file on disk, so damages never pile
            // up and each story describes the whole difference.
            file_damage::write_bytes(work->tmp(file_names[f]), file_damage::damaged(written[f], d));
            try {
                const FileReading read = read_checked(is_squared);
                EXPECT_TRUE(same_lines(read.lines, (is_squared ? squared : feynman).lines)) << story;
                EXPECT_EQ(read.records, (is_squared ? squared : feynman).records) << story;
                ++unchanged;
            } catch (const DamagedFile& damage) {
                // Only DamagedFile is caught; any other exception from a reader fails the test.
                EXPECT_NE(damage.file.find("/tmp/"), std::string::npos) << story << ": " << damage.what();
                ++reported;
            }
            run_other_readers();
        }
        // Puts the intact file back, so that the next round has just one damaged file.
        file_damage::write_bytes(work->tmp(file_names[f]), written[f]);
    }
    // Guards against a fuzz that proves nothing: both outcomes must really occur.
    EXPECT_GT(reported, 1000);
    EXPECT_GT(unchanged, 0) << "damages of bytes no reader reads, such as reserved ones";
}

// Regression: a "-" put into the process text of menuq.ch ("e1-E1 -> ...")
// left the numerical session without incoming particles.
TEST_F(DiagramFilesCheck, SubprocessNamesMustNameTheProcessesParticles) {
    struct Case {
        const char* name;
        bool fits;
    };
    // Against e1,E1 -> e2,E2,A the refused names have, in turn, a wrong separator, a missing
    // photon, an unknown particle, three incoming particles, no arrow, no text at all and too many
    // outgoing particles.
    const Case cases[] = {
        {"e1,E1 -> e2,E2,A            ", true},  {"e1-E1 -> e2,E2,A            ", false},
        {"e1,E1 -> e2,E2              ", false}, {"e1,E1 -> e2,E2,X9           ", false},
        {"e1,E1,A -> e2,E2            ", false}, {"e1,E1 - e2,E2,A             ", false},
        {"                           ", false}, {"e1,E1 -> e2,E2,A,A,A,A,A,A,A", false},
    };
    for (const Case& c : cases) EXPECT_EQ(subprocess_name_fits(c.name, diagrams.process), c.fits) << c.name;
}

}  // namespace
