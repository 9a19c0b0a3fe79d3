// Files written whole or not at all: a write that fails leaves the old file
// and no temporary, a link at the target is replaced and not written
// through, a set of files goes into place together or not at all, and the
// files of tmp are opened without following links.
#include "base/safe_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/stage_error.h"
#include "base/table.h"
#include "work_directory.h"

namespace fs = std::filesystem;

namespace {

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// While it lives, no file may grow beyond so many bytes: a write past the
// limit fails as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

class SafeFileTest : public ::testing::Test {
protected:
    std::string target(const std::string& name) const { return work.results(name).string(); }
    // The names in results, temporaries included.
    std::vector<std::string> results() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work.path() / "results")) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    static void write(SafeFile& file, const std::string& text) { std::fputs(text.c_str(), file.file()); }
    WorkDirectory work{"safe_file"};
};

TEST_F(SafeFileTest, TheFileAppearsOnlyWhenCommitted) {
    SafeFile file(target("sum1.frm"));
    write(file, "Local F = 1;\n");
    EXPECT_FALSE(fs::exists(target("sum1.frm")));
    file.commit();
    EXPECT_EQ(text_of(target("sum1.frm")), "Local F = 1;\n");
    EXPECT_EQ(results(), std::vector<std::string>{"sum1.frm"});
}

// A sum1.frm of 61,440 of 213,683 bytes was left when the disk filled.
TEST_F(SafeFileTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    std::ofstream(target("sum1.frm")) << "the old result\n";
    try {
        SafeFile file(target("sum1.frm"));
        {
            const FileSizeLimit full(4096);
            write(file, std::string(20000, 'x'));
            file.commit();
        }
        FAIL() << "the failed write was not reported";
    } catch (const DiskError& error) {
        EXPECT_EQ(error.file, target("sum1.frm"));
    }
    EXPECT_EQ(text_of(target("sum1.frm")), "the old result\n");
    EXPECT_EQ(results(), std::vector<std::string>{"sum1.frm"});
}

TEST_F(SafeFileTest, AFileThatIsNeverCommittedLeavesNothing) {
    {
        SafeFile file(target("symb1.red"));
        write(file, "numerator:=1$\n");
    }
    EXPECT_TRUE(results().empty());
    EXPECT_THROW(SafeFile(work.path().string() + "/no/such/directory/cf1.c"), DiskError);
}

TEST_F(SafeFileTest, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
    const fs::path elsewhere = work.path() / "elsewhere.txt";
    std::ofstream(elsewhere) << "not ours\n";
    fs::create_symlink(elsewhere, target("cservice.c"));
    SafeFile file(target("cservice.c"));
    write(file, "int gwidth=0;\n");
    file.commit();
    EXPECT_EQ(text_of(elsewhere), "not ours\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target("cservice.c"))));
    EXPECT_EQ(text_of(target("cservice.c")), "int gwidth=0;\n");
}

TEST_F(SafeFileTest, ASetGoesIntoPlaceTogetherOrNotAtAll) {
    {
        SafeFileSet set;
        write(set.add(target("cservice.c")), "service\n");
        write(set.add(target("csqme.c")), "dispatcher\n");
        EXPECT_TRUE(results().size() == 2 && results()[0][0] == '.') << "only temporaries before the commit";
    }
    EXPECT_TRUE(results().empty());
    SafeFileSet set;
    write(set.add(target("cservice.c")), "service\n");
    write(set.add(target("csqme.c")), "dispatcher\n");
    set.commit();
    EXPECT_EQ(results(), (std::vector<std::string>{"cservice.c", "csqme.c"}));
}

// A rename that fails part way (here: a directory holds the name) takes the
// files this commit renamed with it, so no partial set stays to be compiled.
TEST_F(SafeFileTest, ASetWhoseCommitFailsPartWayLeavesNoneOfItsFiles) {
    fs::create_directories(work.results("cf2.c") / "inside");
    SafeFileSet set;
    for (const char* name : {"cservice.c", "cf1.c", "cf2.c", "cf3.c"}) write(set.add(target(name)), name);
    try {
        set.commit();
        FAIL() << "the failed rename was not reported";
    } catch (const DiskError& error) {
        EXPECT_EQ(error.file, target("cf2.c"));
    }
    EXPECT_EQ(results(), std::vector<std::string>{"cf2.c"});
}

TEST_F(SafeFileTest, TheFilesOfTmpAreOpenedWithoutFollowingLinks) {
    const fs::path elsewhere = work.path() / "elsewhere.txt";
    std::ofstream(elsewhere) << "not ours\n";
    fs::create_symlink(elsewhere, work.tmp("den.inf"));
    for (const char* mode : {"rb", "r+b", "wb", "w+b", "ab"}) {
        errno = 0;
        EXPECT_EQ(open_unlinked(work.tmp("den.inf"), mode), nullptr) << mode;
        EXPECT_EQ(errno, ELOOP) << mode;
    }
    EXPECT_EQ(text_of(elsewhere), "not ours\n");
    std::FILE* file = open_unlinked(work.tmp("den.ok"), "w+b");
    ASSERT_NE(file, nullptr);
    std::fputs("x", file);
    std::fclose(file);
    EXPECT_EQ(text_of(work.tmp("den.ok")), "x");
}

TEST_F(SafeFileTest, AModelTableIsNeverLeftHalfWritten) {
    const std::string path = target("vars1.mdl");
    Table table{"QED", "Variables", "Name |Value   |", {}};
    for (int k = 0; k < 2000; ++k) table.rows.push_back("e    |0.31333  ");
    ASSERT_TRUE(save_table(table, path));
    const std::string whole = text_of(path);
    table.rows.push_back("Mm   |0.1057   ");
    {
        const FileSizeLimit full(4096);
        EXPECT_FALSE(save_table(table, path));
    }
    EXPECT_EQ(text_of(path), whole);
    EXPECT_EQ(results(), std::vector<std::string>{"vars1.mdl"});
}

}  // namespace
