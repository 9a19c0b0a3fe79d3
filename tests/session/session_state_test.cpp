// The session state record at byte level: every field at its offset, the
// defaults without a file, and records that cannot be trusted.
#include "session/session_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "file_damage.h"
#include "work_directory.h"
#include "diagrams/process.h"
#include "session/session.h"
#include "terminal/headless_platform.h"
#include "terminal/terminal_state.h"

namespace fs = std::filesystem;

namespace {

// encode_session, decode_session, save_session and load_session work on the globals session and
// diagrams and take no process as argument. A test therefore fills the globals, encodes or saves,
// resets them and loads again to see what the record really carried.
class SessionStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals outlive a test within the same test program, so what one test filled in must
        // not reach the next.
        session = Session{};
        diagrams = DiagramsState{};
        term = TerminalState{};
        term.blind = true;  // message boxes do not wait
    }

    // The values are mostly different from each other and from the defaults, so that a field
    // stored at another's offset, or not restored, shows up.
    void fill_process() {
        ProcessData& p = diagrams.process;
        session.model = 3;
        p.text = "p,p -> W+,W-";
        p.incoming = 2;
        p.in[0] = {"p", 3, {}};
        p.in[0].partons = {1, 2, 7};
        p.in[1] = p.in[0];
        p.outgoing[0] = {11, 1};
        p.outgoing[1] = {12, 2};
        p.exclusions[0] = {5, 2};
        p.outgoing_count = 3;
        p.inclusive_count = 1;
        p.energy = 14000.5;
        p.energy_margin = 13839.0;
        p.parton_texts = {"u,U,G", "d,D"};
        p.energy_text = "14000.5";
        p.exclusion_text = "Z>1";
        p.feynman_subprocesses = 17;
        p.squared_subprocesses = 15;
    }
    WorkDirectory work{"state"};
    // Members are initialised in the order of their declaration, so dir has to stay below work.
    fs::path dir = work.path();
};

TEST_F(SessionStateTest, FieldsLieAtTheirOffsets) {
    fill_process();
    Bytes r = encode_session(6);
    ASSERT_EQ(r.size(), 1280u);
    EXPECT_EQ(get_int32(r, 0), 3);
    EXPECT_EQ(get_text(r, 4, 8), "p");
    EXPECT_EQ(get_int32(r, 12), 3);
    // A beam takes 92 bytes: the name at 4, the parton count at 12 and the partons from 16, the
    // third one at 16 + 8. The second beam therefore starts at 4 + 92 = 96.
    EXPECT_EQ(get_int32(r, 16 + 8), 7);
    EXPECT_EQ(get_text(r, 96, 8), "p");
    EXPECT_EQ(get_int32(r, 188), 11);
    // Outgoing entries are pairs of 32-bit numbers, eight bytes each: 188 + 12 is the second
    // number of the second pair, and 188 + 16 opens the third, which was not filled and must be
    // zero.
    EXPECT_EQ(get_int32(r, 188 + 12), 2);
    EXPECT_EQ(get_int32(r, 188 + 16), 0);
    EXPECT_EQ(get_int32(r, 508), 5);
    EXPECT_EQ(get_int32(r, 512), 2);
    EXPECT_EQ(get_int32(r, 828), 2);
    EXPECT_EQ(get_int32(r, 832), 3);
    EXPECT_EQ(get_int32(r, 836), 1);
    EXPECT_EQ(get_double(r, 840), 14000.5);
    EXPECT_EQ(get_double(r, 848), 13839.0);
    EXPECT_EQ(get_text(r, 856, 81), "p,p -> W+,W-");
    EXPECT_EQ(get_text(r, 937, 81), "u,U,G");
    EXPECT_EQ(get_text(r, 1018, 81), "d,D");
    EXPECT_EQ(get_text(r, 1099, 81), "14000.5");
    // The text slots follow one another in steps of 81 bytes from 856. This last one has 84, which
    // brings the next number to 1264, a multiple of four.
    EXPECT_EQ(get_text(r, 1180, 84), "Z>1");
    EXPECT_EQ(get_int32(r, 1264), 17);
    EXPECT_EQ(get_int32(r, 1268), 15);
    EXPECT_EQ(get_int32(r, 1272), 6);
    for (std::size_t i = 1276; i < 1280; ++i) EXPECT_EQ(r[i], 0) << i;
    // unused bytes of a text slot are zero
    for (std::size_t i = 856 + 12; i < 937; ++i) ASSERT_EQ(r[i], 0) << i;
    // little-endian: the low byte first
    EXPECT_EQ(r[1264], 17);
    // 17 fits in one byte, so a record written high byte first would have it at 1267 instead.
    EXPECT_EQ(r[1265], 0);
}

TEST_F(SessionStateTest, SavedFileReadsBackTheSame) {
    fill_process();
    save_session(2);
    ASSERT_EQ(fs::file_size(dir / "tmp" / "safe"), 1280u);
    // Taken before the reset, because encode_session reads the globals that the next two lines
    // wipe.
    const Bytes written = encode_session(2);
    diagrams = DiagramsState{};
    session.model = 0;
    EXPECT_EQ(load_session(), 2);
    // Encoding the loaded state again compares every field the record holds in one step.
    EXPECT_EQ(encode_session(2), written);
    EXPECT_EQ(diagrams.process.in[1].partons[2], 7);
}

TEST_F(SessionStateTest, NoFileGivesTheDefaults) {
    // Values other than the defaults are planted first, so a load that merely left the globals
    // alone would fail.
    diagrams.process.text = "something else";
    diagrams.process.energy_text = "1000";
    session.model = 4;
    EXPECT_EQ(load_session(), 0);
    EXPECT_EQ(diagrams.process.text, "e1,E1 -> e2,E2");
    EXPECT_EQ(diagrams.process.energy_text, "90");
    EXPECT_EQ(session.model, 1);
}

TEST_F(SessionStateTest, UntrustedRecordsAreNeverHalfRead) {
    fill_process();
    Bytes good = encode_session(6);
    struct Case {
        const char* story;
        Bytes record;
    };
    // Each copy is spoilt in one number only, so a refusal can be traced to it: 1272 is the stage,
    // 832 the outgoing count and 4 + 8 the parton count of the first beam.
    Bytes wrong_stage = good, wrong_count = good, wrong_beam = good;
    put_int32(wrong_stage, 1272, 12);
    put_int32(wrong_count, 832, -5);
    put_int32(wrong_beam, 4 + 8, 99);
    const std::vector<Case> cases = {
        {"a short file", Bytes(good.begin(), good.begin() + 1000)},
        {"a stage no run writes", wrong_stage},
        {"a negative particle count", wrong_count},
        {"a beam with 99 partons", wrong_beam},
        {"a longer file", [&] { Bytes b = good; b.push_back(0); return b; }()},
    };
    for (const Case& c : cases) {
        // Opening the file truncates it, so no case keeps bytes of a longer one before it.
        std::ofstream(dir / "tmp" / "safe", std::ios::binary)
            .write(reinterpret_cast<const char*>(c.record.data()), static_cast<std::streamsize>(c.record.size()));
        diagrams = DiagramsState{};
        // The record says 2 incoming particles and the defaults do not touch this field, so a 1
        // afterwards shows that nothing was copied before the refusal.
        diagrams.process.incoming = 1;
        EXPECT_EQ(load_session(), 0) << c.story;
        EXPECT_EQ(diagrams.process.text, "e1,E1 -> e2,E2") << c.story;
        EXPECT_EQ(diagrams.process.incoming, 1) << c.story << ": nothing taken from the record";
    }
}

// Seeded damage of a saved record at many offsets: a record taken is one
// this program could have written (it reads back as itself), and anything
// else is refused without a field taken.
TEST_F(SessionStateTest, DamagedRecordsAreRefusedOrReadAsRecords) {
    fill_process();
    const Bytes good = encode_session(6);
    int refused = 0;
    for (const file_damage::Damage& d : file_damage::damages(good.size(), 77, 2000)) {
        const Bytes damaged = file_damage::damaged(good, d);
        diagrams = DiagramsState{};
        diagrams.process.incoming = 1;
        const std::optional<int> stage = decode_session(damaged);
        if (!stage) {
            EXPECT_EQ(diagrams.process.incoming, 1) << file_damage::describe(d);
            ++refused;
            continue;
        }
        EXPECT_GE(*stage, 0);
        EXPECT_LE(*stage, 9);
        // The stable form is tested, not equality with the damaged bytes: an accepted record may
        // encode differently, but that encoding has to read back as itself.
        const Bytes again = encode_session(*stage);
        // This decode also reloads the globals from again, which is what the next line encodes;
        // the order of the two checks matters.
        EXPECT_EQ(decode_session(again), stage) << file_damage::describe(d);
        EXPECT_EQ(encode_session(*stage), again) << file_damage::describe(d);
    }
    // Keeps the test from passing with a decoder that accepts nearly everything.
    EXPECT_GT(refused, 500);
}

TEST_F(SessionStateTest, StateThatCannotBeWrittenIsSaidNamingTheFile) {
    HeadlessPlatform platform;
    std::string shown;
    // Called when the message box waits for a key: it collects the rows on the screen and answers
    // with a space, so that save_session can return.
    platform.on_wait = [&](MouseEvent&) {
        for (const std::string& row : platform.canvas().text_lines()) shown += row + "\n";
        return int{' '};
    };
    // SetUp made the terminal blind, where boxes do not wait; on_wait would then never run and
    // shown would stay empty.
    term.blind = false;
    term.configuration_read = true;
    term.platform = &platform;
    term.geometry = platform.open_canvas("test");
    scr_clear(0, 7);
    // Without its directory the state file cannot be created, which forces the failure.
    fs::remove_all(dir / "tmp");
    save_session(0);
    EXPECT_NE(shown.find("could not be saved in " + dir.string() + "/tmp/safe"), std::string::npos) << shown;
    // The global must not keep pointing at platform, which ends with this test.
    term = TerminalState{};
}

// A link placed at tmp/safe is replaced by the record, never written through.
TEST_F(SessionStateTest, SavingReplacesALinkAtTheStateFile) {
    const fs::path elsewhere = dir / "elsewhere";
    std::ofstream(elsewhere) << "not the program's\n";
    fs::create_symlink(elsewhere, dir / "tmp" / "safe");
    save_session(6);
    // symlink_status looks at the entry itself; a plain is_regular_file on the path would follow a
    // link and be true for its target as well.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "tmp" / "safe")));
    EXPECT_EQ(fs::file_size(dir / "tmp" / "safe"), session_record_size);
    // The 17 characters and the newline written above, so the link's target is untouched.
    EXPECT_EQ(fs::file_size(elsewhere), 18u);
}

}  // namespace
