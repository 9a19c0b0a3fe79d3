// Whole-subprocess deletion and restoration through the status bytes, and
// the subprocess menus with their F7/F8 keys.
#include "dialogues/subprocess_menus.h"

#include <gtest/gtest.h>

#include <fstream>

#include "diagram_files_fixture.h"
#include "headless_fixture.h"
#include "unwatched_stages.h"
#include "dialogues/status_panels.h"
#include "terminal/menus.h"

namespace {

// The trees differ only in their third entry, so a distinct exchanged value gives each diagram of
// a subprocess its own tree.
DiagramTree some_tree(std::int16_t exchanged) {
    DiagramTree t;
    // Unary minus promotes the 16-bit value to int, and the braces refuse a narrowing conversion,
    // hence the cast back.
    t.entries = {-1, 1, static_cast<std::int16_t>(-exchanged), 3, 4};
    return t;
}

// Tests write a generation to disk, act on it through the dialogues, then read the result back
// from the files under tmp: line() gives a subprocess's counters and statuses() the raw status
// bytes, so the two records can be checked against each other.
class SubprocessMenus : public DiagramFilesOn<HeadlessScreen> {
protected:
    // Subprocesses count from 1. The file is opened afresh on each call, so the counters are those
    // on disk after the last action.
    std::optional<SubprocessLine> line(LineFile kind, int k) const {
        std::FILE* f = std::fopen((dir / "tmp" / line_file_name(kind)).c_str(), "rb");
        auto l = subprocess_line_read(f, kind, k);
        std::fclose(f);
        return l;
    }
    std::vector<int> statuses(const char* file, std::size_t size, std::size_t offset) const {
        std::ifstream in(dir / "tmp" / file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<int> s;
        // Records have a fixed size and offset is the place of the status byte within one: size 24
        // and offset 18 read bytes 18, 42, 66 and so on. The unsigned cast makes a deleted mark
        // read as 255 where char is signed.
        for (std::size_t at = offset; at < bytes.size(); at += size) s.push_back(static_cast<unsigned char>(bytes[at]));
        return s;
    }
    // Two subprocesses: 3 and 2 diagrams.
    void write_two_subprocesses() {
        // The third diagram starts out deleted, so subprocess 1 has a deleted count of 1 before
        // any test acts.
        write_generation({{{some_tree(5), 0}, {some_tree(6), 0}, {some_tree(7), diagram_status::deleted}},
                          {{some_tree(5), 0}, {some_tree(6), 0}}});
    }
};

TEST_F(SubprocessMenus, DeleteThenRestoreLeavesEveryDiagramKept) {
    write_two_subprocesses();
    apply_to_subprocess(LineFile::feynman, 1, 'D');
    // The last two bytes belong to subprocess 2 and must stay 0.
    EXPECT_EQ(statuses("proces.tp", 24, 18), (std::vector<int>{255, 255, 255, 0, 0}));
    EXPECT_EQ(line(LineFile::feynman, 1)->deleted, 3);
    EXPECT_EQ(line(LineFile::feynman, 1)->remaining, 0);
    apply_to_subprocess(LineFile::feynman, 1, 'R');
    // Restoring does not remember earlier states: the third diagram, deleted before the test
    // began, comes back too.
    EXPECT_EQ(statuses("proces.tp", 24, 18), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(line(LineFile::feynman, 1)->deleted, 0);
    EXPECT_EQ(line(LineFile::feynman, 1)->remaining, 3);
    EXPECT_EQ(line(LineFile::feynman, 2)->remaining, 2);
}

TEST_F(SubprocessMenus, CalculatedSquaredDiagramsCannotBeDeleted) {
    write_generation({{{some_tree(5), 0}, {some_tree(6), 0}}});
    ASSERT_GT(square_unwatched(diagrams.process).squared, 0);
    // the second squared diagram is calculated, the third failed
    std::FILE* f = std::fopen((dir / "tmp" / "csproces.tp").c_str(), "r+b");
    // Record indices start at 0, so the second record's status byte is at 76 + 68 = 144 and the
    // third's at 220.
    std::fseek(f, 76 + 68, SEEK_SET);
    std::fputc(1, f);
    std::fseek(f, 2 * 76 + 68, SEEK_SET);
    std::fputc(254, f);
    std::fclose(f);
    apply_to_subprocess(LineFile::squared, 1, 'D');
    // Deletion takes the untouched and the failed diagram but passes over the calculated one, so
    // the counters split the three as 2 + 1 + 0.
    EXPECT_EQ(statuses("csproces.tp", 76, 68), (std::vector<int>{255, 1, 255}));
    auto l = line(LineFile::squared, 1);
    EXPECT_EQ(l->deleted, 2);
    EXPECT_EQ(l->calculated, 1);
    EXPECT_EQ(l->remaining, 0);
    apply_to_subprocess(LineFile::squared, 1, 'R');
    // The failed diagram returns as 0, not as its former 254.
    EXPECT_EQ(statuses("csproces.tp", 76, 68), (std::vector<int>{0, 1, 0}));
}

TEST_F(SubprocessMenus, F7DeletesTheHighlightedSubprocessAndTheMenuShowsIt) {
    write_two_subprocesses();
    diagrams.current_subprocess = 1;
    // Keys are queued before the menu runs. Down moves the highlight from subprocess 1 to 2, so
    // the deletion must follow the highlight and not the initial current_subprocess.
    keys({key::down, '7'});
    snapshot_then(key::esc);  // the menu shown again after the deletion
    feynman_menu(true);
    EXPECT_EQ(line(LineFile::feynman, 2)->deleted, 2);
    // This is the one diagram deleted from the start; the key added none here.
    EXPECT_EQ(line(LineFile::feynman, 1)->deleted, 1);
    EXPECT_EQ(cells(shot, 10, 12, 45).substr(0, 4), "   1");
    // shot is indexed from 0 while cells() counts rows from 1, so this is row 13, just below the
    // row read above.
    EXPECT_NE(shot[12].find("|    2|    0|"), std::string::npos) << shot[12];
    EXPECT_NE(shot[9].find("NN        Subprocess              Del   Rest "), std::string::npos);
    EXPECT_FALSE(hot_key(7).usable());
}

TEST_F(SubprocessMenus, SingleSubprocessSkipsTheMenu) {
    write_generation({{{some_tree(5), 0}}});
    snapshot_then(key::esc);  // the browser opened at once
    feynman_menu(false);
    // No key chose it: the sole subprocess becomes current by itself.
    EXPECT_EQ(diagrams.current_subprocess, 1);
    EXPECT_EQ(shot[10].find("NN        Subprocess"), std::string::npos);
    EXPECT_NE(shot[0].find("Latex"), std::string::npos) << shot[0];
}

TEST_F(SubprocessMenus, FeynmanPanelCountsConstructedAndDeleted) {
    write_generation({{{some_tree(5), diagram_status::deleted}, {some_tree(6), diagram_status::deleted},
                       {some_tree(7), diagram_status::deleted}, {some_tree(8), 0}, {some_tree(9), 0},
                       {some_tree(10), 0}, {some_tree(11), 0}, {some_tree(12), 0}, {some_tree(13), 0},
                       {some_tree(14), 0}}});
    show_feynman_panel();
    // The constructed total includes the deleted diagrams: 3 deleted and 7 kept give 10.
    EXPECT_EQ(cells(1, 6, 53), "10    diagrams in  1   subprocesses  are constructed.");
    EXPECT_EQ(cells(1, 7, 28), "3     diagrams  are deleted.");
    EXPECT_EQ(cells(15, 5, 18), " Feynman diagrams ");
}

}  // namespace
