// "Generate events" of the Vegas menu in the real program: refused before
// an integration, then after one a complete Les Houches file in results/
// with the number of events the closing box names, also when Ctrl+E stops
// the generation at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "run_program.h"

namespace {

// The delivered QED, e1,E1 -> e2,E2 at 90 GeV calculated, the numerical
// session's "Vegas" (its ninth item); in the Vegas menu "Generate events"
// is the eighth item, "Start integration" the first, whose box a key
// closes.  In the events menu "Start generation" is the first item.
const std::string to_vegas = "x}}}}}}]}]}" "]]]]]]]]}";
const std::string to_events = "]]]]]]]}";
const std::string integrate = "}{";

std::string text_of(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

long count_of(const std::string& text, const std::string& part)
{
    long count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The number of events the closing box names ("  17 events in").
long boxed_events(const ProgramRun& run)
{
    for (const std::string& row : run.screen)
        if (const std::size_t at = row.find(" events"); at != std::string::npos) {
            std::size_t start = at;
            while (start > 0 && std::isdigit(static_cast<unsigned char>(row[start - 1]))) --start;
            if (start < at) return std::stol(row.substr(start, at - start));
        }
    return -1;
}

TEST(EventDialogue, EventsNeedAnIntegrationAndEndInACompleteFile)
{
    ProgramFixture program("EventDialogue");
    program.copy_delivered_models();
    const std::filesystem::path file = program.workdir() / "results" / "events.lhe";
    const ProgramRun refused = program.headless(to_vegas + to_events);
    EXPECT_TRUE(screen_has(refused, "Start integration first")) << refused.error_text;
    EXPECT_FALSE(std::filesystem::exists(file));
    struct Case {
        const char* story;
        std::string keys;  // from the events menu's first item
        bool stopped;
    };
    const Case cases[] = {
        {"the whole run", "}", false},
        {"Ctrl+E at once", "}\x05", true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(program.workdir() / "tmp");
        std::filesystem::remove_all(program.workdir() / "results");
        std::filesystem::create_directories(program.workdir() / "tmp");
        std::filesystem::create_directories(program.workdir() / "results");
        const ProgramRun run = program.headless(to_vegas + integrate + to_events + c.keys);
        const std::string text = text_of(file);
        EXPECT_EQ(screen_has(run, "(stopped)"), c.stopped) << c.story;
        EXPECT_EQ(count_of(text, "<event>"), boxed_events(run)) << c.story;
        EXPECT_EQ(c.stopped, boxed_events(run) < 10000) << c.story;
        EXPECT_TRUE(text.ends_with("</LesHouchesEvents>\n")) << c.story;
    }
}

}  // namespace
