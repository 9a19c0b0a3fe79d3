// The real program refuses a delivered model with a bad value when the user
// chooses it and asks for "Enter Process": the box names table, line and
// field, and no process is asked for.  Each once went on to a calculation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_program.h"

namespace {

struct BadModelFile {
    const char* file;
    const char* written;   // a piece of the delivered file
    const char* changed;   // what it becomes, of the same width
    const char* where;     // the first line of the box
    const char* message;   // its second line
};

void replace_in_file(const std::filesystem::path& path, const std::string& written, const std::string& changed) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    std::string content = text.str();
    const std::size_t at = content.find(written);
    ASSERT_NE(at, std::string::npos) << written << " is not in " << path;
    content.replace(at, written.size(), changed);
    std::ofstream(path, std::ios::trunc) << content;
}

TEST(BadModelDialogue, EnterProcessShowsTheTableErrorInstead) {
    const BadModelFile cases[] = {
        {"vars1.mdl", "Mmu    |0.1056583755", "Mmu    |0,1056583755", "Error in table 'Variables' line 4 field 'Value'",
         "wrong number '0,1056583755'"},
        {"prtcls1.mdl", "|Mmu   |", "|MX    |", "Error in table 'Particles' line 3 field 'mass'", "unknown variable MX"},
        {"func1.mdl", "|sqrt(4*Pi/alfinv)", "|sqrt(4*          ", "Error in table 'Constraints' line 1 field 'Expression'",
         "position 8: Syntax error"},
    };
    for (const BadModelFile& c : cases) {
        ProgramFixture program(std::string("bad_model_") + c.file);
        program.copy_delivered_models();
        replace_in_file(program.workdir() / "models" / c.file, c.written, c.changed);
        ProgramRun run = program.headless("x}}");
        EXPECT_TRUE(screen_has(run, c.where)) << c.file;
        EXPECT_TRUE(screen_has(run, c.message)) << c.file;
        EXPECT_FALSE(screen_has(run, "List of particles")) << c.file;
    }
}

}  // namespace
