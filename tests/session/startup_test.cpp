// The program as a whole, started the way a user starts it: the missing
// installation, the configuration file, the greeting, the first menu, the
// manual, quitting, and the blind and headless ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

TEST(Startup, MissingInstallationVariableIsReported) {
    ProgramFixture program("no_quorvel");
    // Only the environment passed to the program changes; the test's own stays as it is.
    program.environment.erase("QUORVEL");
    ProgramRun run = program.run({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.error_text, " Environment variable QUORVEL is not defined.\n");
}

TEST(Startup, GreetingWaitsForAKeyThenTheModelMenuOpens) {
    ProgramFixture program("greeting");
    ProgramRun greeting = program.headless("");
    EXPECT_EQ(greeting.status, 101);
    // The colour check below indexes rows directly, so a screen of another height ends the test
    // here.
    ASSERT_EQ(greeting.screen.size(), 26u);
    EXPECT_TRUE(screen_has(greeting, "Quorvel version 33.22    (02.11.99)"));
    EXPECT_TRUE(screen_has(greeting, "a package for computation in high energy physics"));

    ProgramRun menu = program.headless("x");
    EXPECT_EQ(menu.status, 101);
    EXPECT_EQ(screen_cells(menu, 23, 4, 8), "Abstract");
    // Two digits per cell, counted from 0: row 4 and column 23 of the check above become index 3
    // and offset 22 * 2.
    EXPECT_EQ(menu.colours[3].substr(22 * 2, 2), "47");
    EXPECT_EQ(screen_cells(menu, 1, 6, 51), "     Quorvel package is created for calculation of ");
    EXPECT_EQ(screen_cells(menu, 1, 15, 53), "+" + std::string(51, '-') + "+");
    // The frame is 24 cells wide and starts at column 56, which leaves columns 57 to 78 for the 22
    // cells of an item.
    EXPECT_EQ(screen_cells(menu, 56, 4, 24), "+*---------------------+");
    EXPECT_EQ(screen_cells(menu, 57, 5, 22), " CREATE NEW MODEL     ");
    EXPECT_TRUE(screen_has(menu, " F1-Help F2-Manual F6-Results F9-Quit"));
}

TEST(Startup, ManualOpensFromTheMenuAndClosesAgain) {
    ProgramFixture program("manual");
    // After the x for the greeting, the digit stands for a function key: 2 is F2, the manual.
    ProgramRun manual = program.headless("x2");
    EXPECT_TRUE(screen_has(manual, "QUORVEL: THE SCREEN AND THE KEYS"));
    EXPECT_EQ(screen_cells(manual, 3, 2, 2), "+*");
    EXPECT_EQ(screen_cells(manual, 74, 26, 4), "PgDn");

    // Esc closes the manual, and the menu it covered has to be drawn again.
    ProgramRun closed = program.headless("x2{");
    EXPECT_FALSE(screen_has(closed, "QUORVEL: THE SCREEN AND THE KEYS"));
    EXPECT_EQ(screen_cells(closed, 57, 5, 22), " CREATE NEW MODEL     ");
}

TEST(Startup, MissingHelpFileIsSaidInABox) {
    ProgramFixture program("no_help");
    fs::path bare = program.workdir() / "installation";
    // The installation exists but its help directory is empty, so the program gets as far as the
    // menu and fails only when F1 asks for the text.
    fs::create_directories(bare / "help");
    program.environment["QUORVEL"] = bare.string();
    ProgramRun run = program.headless("x1");
    EXPECT_TRUE(screen_has(run, "Help is absent"));
}

TEST(Startup, QuittingEndsWithStatusZero) {
    ProgramFixture program("quit");
    EXPECT_EQ(program.headless("x9y").status, 0);
    // The keys end at the question, which leaves it on the last screen.
    ProgramRun asked = program.headless("x9");
    EXPECT_TRUE(screen_has(asked, " Quit session?"));
    // The first Esc is answered no and returns to the menu; the second is answered yes and quits.
    EXPECT_EQ(program.headless("x{n{y").status, 0);
    EXPECT_EQ(program.blind("{").status, 0);  // blind questions are answered yes
}

TEST(Startup, UsedUpBlindScriptEndsWithStatus101) {
    ProgramFixture program("blind");
    EXPECT_EQ(program.blind("]]").status, 101);
    // The option without any script behaves like a script already used up.
    EXPECT_EQ(program.run({"-blind"}).status, 101);
}

TEST(Startup, UnknownFontStopsBeforeTheScreenOpens) {
    ProgramFixture program("font");
    std::ofstream(program.workdir() / "quorvel.ini") << "font NO_SUCH_FONT\n";
    ProgramRun run = program.headless("x");
    EXPECT_EQ(run.status, 0);
    // The whole error text is compared, so a second message would fail the test too.
    EXPECT_EQ(run.error_text, " Unknown font.\n");
}

TEST(Startup, UnreadableConfigurationIsReportedAndDefaultsAreUsed) {
    ProgramFixture program("unreadable");
    // A directory under the file's name cannot be read as a file by any user, whereas removed
    // permissions would not stop a superuser.
    fs::create_directories(program.workdir() / "quorvel.ini");
    ProgramRun run = program.headless("x");
    EXPECT_EQ(run.status, 101);
    EXPECT_NE(run.error_text.find("quorvel.ini cannot be read"), std::string::npos);
    EXPECT_EQ(screen_cells(run, 23, 4, 8), "Abstract");
}

TEST(Startup, MonochromeConfigurationShowsBlackAndWhite) {
    ProgramFixture program("mono");
    std::ofstream(program.workdir() / "quorvel.ini") << "# plain screen\ncolors off\n";
    ProgramRun run = program.headless("x");
    // Goes through the colours cell by cell, two digits each, and accepts only pairs made of 0 and
    // f. The check is fatal, so a coloured screen gives one failure instead of one per cell.
    for (const std::string& row : run.colours)
        for (std::size_t i = 0; i < row.size(); i += 2) {
            std::string pair = row.substr(i, 2);
            ASSERT_TRUE(pair == "0f" || pair == "f0" || pair == "00" || pair == "ff") << pair;
        }
}

}  // namespace
