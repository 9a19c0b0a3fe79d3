// The menu engine: geometry, paging, moves, choosing, leaving, hot keys,
// help and the mouse.
#include "terminal/menus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "headless_fixture.h"
#include "terminal/dialogs.h"

namespace {

// Items of width w named "item 1", "item 2", ...
std::string numbered_items(int n, int w = 22) {
    // The table is one string: its first character holds the item width and the items follow
    // without separators, so each must fill exactly w characters. numbered_items(2, 8) gives the
    // character of value 8, then " item 1 " and " item 2 ", 17 characters in all.
    std::string items(1, static_cast<char>(w));
    for (int i = 1; i <= n; ++i) {
        std::string item = " item " + std::to_string(i);
        item.resize(static_cast<std::size_t>(w), ' ');
        items += item;
    }
    return items;
}

// A menu reads its keys while it runs, so a test queues keys, clicks and snapshots first and calls
// choose last. The checks then look at the snapshot for the open menu and at the live screen for
// what it left behind.
class MenuTest : public HeadlessScreen {
protected:
    // The position is passed by reference: it goes in as the starting item and comes back as the
    // chosen one, or as 0 when the menu is left without a choice.
    int choose(const std::string& items, int start, int x = 56, int y = 4, const std::string& title = "") {
        int position = start;
        menu_select(x, y, title, items, nullptr, saved, position);
        return position;
    }
    SavedRect saved;
};

TEST_F(MenuTest, ChosenItemCollapsesToABoxThatStaysUntilRestored) {
    const auto before = screen_text();
    snapshot_then(key::enter);
    EXPECT_EQ(choose(numbered_items(3), 2), 2);
    // With the frame's top edge on row 4, item n stands on row 4 + n: the marked item 2 on row 6,
    // the unmarked item 1 on row 5.
    EXPECT_EQ(colour(shot_colours, 57, 6), "0f");  // item 2 marked
    EXPECT_EQ(colour(shot_colours, 57, 5), "f8");
    EXPECT_EQ(cells(shot, 56, 4, 2), "+*");
    EXPECT_EQ(cells(56, 4, 24), "+----------------------+");
    EXPECT_EQ(cells(56, 5, 24), "| item 2               |");
    EXPECT_EQ(cells(56, 6, 24), "+----------------------+");
    // Row 7 held item 3 while the menu was open; blank now, it shows that the frame shrank to the
    // chosen item.
    EXPECT_EQ(cells(56, 7, 24), std::string(24, ' '));
    EXPECT_FALSE(saved.empty());
    restore_rect(saved);
    EXPECT_EQ(screen_text(), before);
}

TEST_F(MenuTest, LongMenuPagesByNineteen) {
    std::vector<std::string> second_page, second_colours;
    // Two states of the menu are compared and snapshot_then keeps one, so this answer copies page
    // 2 itself before returning the key that turns back to page 1.
    answers.push_back([&](MouseEvent&) {
        second_page = screen_text();
        second_colours = platform.canvas().colour_lines();
        return static_cast<int>(key::pgup);
    });
    snapshot_then(key::esc);
    EXPECT_EQ(choose(numbered_items(30), 25), 0);
    // item 25 is line 6 of page 2; the last page shows PgUp only; the frame runs over rows 4 .. 24
    EXPECT_EQ(colour(second_colours, 57, 4 + 6), "0f");
    EXPECT_EQ(cells(second_page, 57, 10, 8), " item 25");
    EXPECT_EQ(cells(second_page, 76, 4, 4), "PgUp");
    EXPECT_EQ(cells(second_page, 76, 24, 4), "---+");
    EXPECT_EQ(cells(second_page, 56, 24, 1), "+");
    // Page 2 holds items 20 to 30 on rows 5 to 15, so row 16 is the first that must be blank.
    EXPECT_EQ(cells(second_page, 57, 16, 8), "        ");
    // page 1: PgDn at the bottom, no PgUp, the line kept
    EXPECT_EQ(cells(shot, 76, 24, 4), "PgDn");
    EXPECT_EQ(cells(shot, 76, 4, 4), "---+");
    EXPECT_EQ(colour(shot_colours, 57, 4 + 6), "0f");
}

TEST_F(MenuTest, PagingMarksAndABeepOnTheLastPage) {
    keys({key::pgdn});
    // Page 2 is already the last, so this second PgDn gives the one beep counted below. The later
    // snapshot overwrites this one, and shot ends up showing page 1.
    snapshot_then(key::pgdn);
    keys({key::pgup});
    snapshot_then(key::enter);
    EXPECT_EQ(choose(numbered_items(30), 1), 1);
    EXPECT_EQ(platform.beeps, 1);
    EXPECT_EQ(cells(shot, 76, 24, 4), "PgDn");
    EXPECT_EQ(cells(shot, 76, 4, 4), "---+");
}

TEST_F(MenuTest, MovesWrapWithinThePageAndSidewaysMovesTurnIt) {
    struct Case {
        const char* story;
        int start;
        std::vector<int> moves;
        int chosen;
    };
    const std::vector<Case> cases = {
        {"down on the last item of a page wraps to its first", 19, {key::down}, 1},
        {"up on the first item wraps to the last of the page", 1, {key::up}, 19},
        {"right on the last item turns the page, keeping the line where it can", 19, {key::right}, 30},
        {"left on the first item of page 2 turns back", 20, {key::left}, 1},
        {"a script of two ] and } moves two down", 1, {key::right, key::right}, 3},
        {"a negative position counts as positive", -3, {}, 3},
        {"a position beyond every page starts on item 1", 40, {}, 1},
        {"digits without hot keys are ignored", 2, {'3'}, 2},
    };
    for (const Case& c : cases) {
        for (int k : c.moves) keys({k});
        keys({key::enter});
        EXPECT_EQ(choose(numbered_items(30), c.start), c.chosen) << c.story;
        // A choice leaves its box on the screen, so it is removed before the next case opens its
        // menu.
        restore_rect(saved);
    }
}

TEST_F(MenuTest, EscRemovesTheWholeMenuTitleIncluded) {
    goto_xy(50, 3);
    // These fifteen characters fill columns 50 to 64 and run under the title, which starts at
    // column 56. A title row merely blanked on leaving would therefore differ from the text taken
    // before.
    scr_print("under the title");
    const auto before = screen_text();
    snapshot_then(key::esc);
    EXPECT_EQ(choose(numbered_items(3), 1, 56, 4, "A title far longer than the menu is wide"), 0);
    // The title stands one row above the frame and is cut to the frame's 24 columns, the item
    // width of 22 plus two edges.
    EXPECT_EQ(cells(shot, 56, 3, 24), "A title far longer than ");
    EXPECT_EQ(colour(shot_colours, 56, 3), "e1");
    EXPECT_EQ(screen_text(), before);
    EXPECT_TRUE(saved.empty());
}

TEST_F(MenuTest, MenuWithoutItemsLeavesOnTheFirstKey) {
    keys({'x'});
    EXPECT_EQ(choose(std::string(1, 22), 1), 0);
}

TEST_F(MenuTest, MouseChoosesMovesAndCloses) {
    // Row 7 is item 3, since 7 - 4 = 3. The menu starts on item 1, so the first click can only
    // move there and the second one chooses.
    click(60, 7);   // item 3: a move
    click(60, 7);   // on the current item: choose
    EXPECT_EQ(choose(numbered_items(5), 1), 3);
    restore_rect(saved);
    click(57, 4);  // the close mark
    EXPECT_EQ(choose(numbered_items(5), 1), 0);
    click(10, 10);  // outside: ignored
    keys({key::enter});
    EXPECT_EQ(choose(numbered_items(5), 2), 2);
}

class HelpMenuTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // The process number in the name keeps test processes running at the same time from
        // deleting each other's help files.
        help = std::filesystem::temp_directory_path() / ("quorvel_menu_help_" + std::to_string(::getpid()));
        std::filesystem::remove_all(help);
        std::filesystem::create_directories(help);
        term.help_directory = help.string() + "/";
    }
    void TearDown() override {
        std::filesystem::remove_all(help);
        MenuTest::TearDown();
    }
    int choose_with_help(const std::string& help_name, int start) {
        int position = start;
        menu_help(56, 4, "", numbered_items(4), help_name, saved, position);
        return position;
    }
    std::filesystem::path help;
};

TEST_F(HelpMenuTest, DigitRunsTheSessionHotKeyWithThePosition) {
    int seen = 0;
    hot_key(3) = {"Model", [&](int position) { seen = position; }};
    // The key down is answered after the snapshot, so the digit that follows finds the menu on
    // item 2, the position the action must receive. Running the action does not close the menu;
    // Enter still has to choose.
    snapshot_then(key::down);
    keys({'3'});
    keys({key::enter});
    EXPECT_EQ(choose_with_help("", 1), 2);
    EXPECT_EQ(seen, 2);
    EXPECT_NE(shot[25].find(" F1-Help F2-Manual F3-Model"), std::string::npos);
}

TEST_F(HelpMenuTest, HotKeyWithoutNameIsNotShownButAnActionlessOneDoesNothing) {
    // The entry has a name but no action: the bottom row leaves it out, and its digit neither
    // moves the mark nor closes the menu.
    hot_key(7) = {"Delete", nullptr};
    snapshot_then('7');
    keys({key::enter});
    EXPECT_EQ(choose_with_help("", 1), 1);
    EXPECT_EQ(shot[25].find("Delete"), std::string::npos);
}

TEST_F(HelpMenuTest, HelpForTheCurrentItemReplacesTheStar) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the menu looks for it. The star in the name passed below becomes the current item's number,
    // here 2.
    std::ofstream(help / "s_out_2.txt") << "5 3 40\nHow output works.\n";
    keys({key::f1});
    snapshot_then(key::esc);  // the help window
    keys({key::esc});
    EXPECT_EQ(choose_with_help("s_out_*", 2), 0);
    EXPECT_NE(shot[3].find("How output works."), std::string::npos);
}

TEST_F(HelpMenuTest, MissingHelpSaysSo) {
    // An empty help name and a name with no file behind it must both end in the same message; the
    // blank closes it and Esc the menu.
    for (const char* name : {"", "s_none"}) {
        keys({key::f1});
        snapshot_then(' ');
        keys({key::esc});
        choose_with_help(name, 1);
        EXPECT_NE(shot[10].find("Help is absent"), std::string::npos) << name;
    }
}

}  // namespace

// No typed key is lost: keys typed while long work polls for the stop key,
// or while a box waits, reach the menu that follows in the order typed.
TEST_F(MenuTest, KeysTypedAheadReachTheNextMenu) {
    platform.queued = {key::down, key::down};
    EXPECT_FALSE(escape_pressed());  // long work looks for an interrupt and finds none
    keys({key::enter});
    // Both moves survived the poll: from item 1 two steps down give item 3.
    EXPECT_EQ(choose(numbered_items(5), 1), 3);

    platform.queued = {' ', key::down, key::enter};
    message_box(10, 10, " Done $");  // the blank closes it
    // The box used up the blank only, so one step down and Enter are left, which choose item 2.
    EXPECT_EQ(choose(numbered_items(5), 1), 2);
}
