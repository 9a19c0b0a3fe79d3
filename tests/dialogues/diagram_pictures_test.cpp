// Pictures of Standard-Model diagrams seen through the display list, the
// browser's pages, and the LaTeX file of a subprocess compiled with LaTeX.
#include "dialogues/diagram_pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "headless_fixture.h"
#include "latex_document.h"
#include "unwatched_stages.h"
#include "work_directory.h"
#include "base/work_paths.h"
#include "dialogues/picture_browser.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "model/particles.h"

namespace {

// Diagrams are generated for real, drawn at a fixed corner and read back from the display list,
// where the lines, arrow strokes and labels are compared with the diagram record they came from.
// The fixture loads and parses the model first and makes the work directory afterwards, because
// generation needs both. The browser and LaTeX tests queue their answers before the call that
// waits for them, and the answer itself records what the screen showed at that moment. The model,
// the diagrams and the display list are global, so one test's state would reach the next if it
// were not reset.
constexpr int unitary_standard_model = 3;
// Unequal and not zero, so a picture that ignored its corner or swapped the axes would miss the
// edges that check_picture expects.
constexpr int corner_x = 10, corner_y = 30;

// The defaulted comparison lets a point be a map key. Two line ends count as meeting only if their
// pixels are exactly equal.
struct Point {
    int x, y;
    auto operator<=>(const Point&) const = default;
};

struct DrawnLine {
    Point a, b;
    int style;
    double length() const { return std::hypot(b.x - a.x, b.y - a.y); }
    // Integer division can put this half a pixel off the true middle, which is near enough for
    // finding labels. The arrow check works out its own middle in floating point.
    Point middle() const { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
};

// What one picture put into the display list: its particle lines, the
// short strokes of arrowheads, and its labels.
struct DrawnPicture {
    std::vector<DrawnLine> lines, strokes;
    std::vector<DisplayObject> labels;
};

DrawnPicture drawn_picture() {
    DrawnPicture p;
    for (const DisplayObject& o : display_list()) {
        if (o.kind == DisplayKind::line) {
            // The style sits above the low four bits of the attribute, so an attribute of 47 gives
            // style 2. Length alone tells a stroke from a particle line: below 8 pixels it is a
            // stroke, at 8 or more a particle line.
            DrawnLine l{{o.box.x1, o.box.y1}, {o.box.x2, o.box.y2}, o.attribute / 16};
            (l.length() < 8 ? p.strokes : p.lines).push_back(l);
        } else if (o.kind == DisplayKind::graphics_text) {
            p.labels.push_back(o);
        }
    }
    return p;
}

// Zero inside the box or on its border, otherwise the straight distance to the nearest edge or
// corner. For a box of x 10 to 20 and y 30 to 40, the point 23,44 gives dx 3 and dy 4, hence 5.
double distance_to_box(Point m, const PixelRect& box) {
    const double dx = std::max({box.x1 - m.x, 0, m.x - box.x2}), dy = std::max({box.y1 - m.y, 0, m.y - box.y2});
    return std::hypot(dx, dy);
}

// The line style and arrow every label's particle must have.
struct LineConvention {
    int style;
    bool arrow;
};
// Keyed by the label's text as drawn. A label without an entry is still checked for its place, but
// not for style or arrow.
const std::map<std::string, LineConvention> conventions = {
    {"A", {line_style::dashed, false}}, {"Z", {line_style::dashed, false}}, {"G", {line_style::dashed, false}},
    {"W+", {line_style::dashed, true}}, {"H", {line_style::dotted, false}}, {"e1", {line_style::solid, true}},
    {"e2", {line_style::solid, true}},  {"u", {line_style::solid, true}}};

class DiagramPictures : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        model = ModelState{};
        diagrams = DiagramsState{};
        // The prefix names the share directory while the model tables are loaded and parsed. The
        // work directory comes after that, and generate reads its records from there.
        work_paths.work_prefix = std::string(QUORVEL_SHARE) + "/";
        load_model_tables(unitary_standard_model);
        // A fatal failure in SetUp skips the test body, but TearDown still runs, with work_
        // possibly empty.
        ASSERT_EQ(parse_model(unitary_standard_model, true), 1) << model.error_text;
        work_.emplace("pictures");
        dir = work_->path();
    }
    void TearDown() override {
        work_.reset();
        model = ModelState{};
        diagrams = DiagramsState{};
        HeadlessScreen::TearDown();
    }

    // Runs the generation and reads the diagrams back from the file it wrote, so the pictures are
    // drawn from stored records. The order of the file is kept.
    std::vector<DiagramRecord> generate(const std::vector<std::string>& in, const std::vector<std::string>& out) {
        set_plain_process(in, out, 500);
        EXPECT_GT(generate_unwatched(diagrams.process).diagrams, 0);
        std::ifstream file(dir / "tmp" / "proces.tp", std::ios::binary);
        std::vector<DiagramRecord> records;
        Bytes bytes(DiagramRecord::size);
        // Records have a fixed size. A short read at the end makes the stream false, so an
        // incomplete record is dropped, and a file that did not open gives an empty list.
        while (file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
            records.push_back(DiagramRecord::decode(bytes));
        return records;
    }

    // Every line starts and ends on a vertex (where three or four lines
    // meet) or on the picture's left or right edge; the vertices are as
    // many as the tree has; each label sits by the middle of its own line,
    // whose style and arrow are those of the particle named.
    // The names whose lines were checked go into checked.
    void check_picture(const DiagramRecord& record, std::set<std::string>& checked) {
        // drawn_picture walks the whole display list, so anything left there by the picture before
        // would be counted with this one.
        scr_clear(0, 15);
        draw_diagram(record, corner_x, corner_y);
        const DrawnPicture p = drawn_picture();
        const CellGeometry g = cell_geometry(diagrams.process.outgoing_count);
        // Counts how many line ends fall on each pixel. A two-to-two tree with one inner line has
        // 5 lines and 10 ends: four single ends on the edges and two vertices of three.
        std::map<Point, int> ends;
        for (const DrawnLine& l : p.lines) ++ends[l.a], ++ends[l.b];
        int vertices = 0;
        for (const auto& [point, count] : ends) {
            // The edges are recognised by x alone, and points on them are not counted as vertices.
            const bool on_edge = point.x == corner_x || point.x == corner_x + g.feynman_width;
            EXPECT_TRUE(on_edge || count == 3 || count == 4) << point.x << "," << point.y << " ends " << count;
            vertices += !on_edge;
            EXPECT_GE(point.y, corner_y);
            EXPECT_LE(point.y, corner_y + g.height);
        }
        const TreeShape shape{diagrams.process.incoming, diagrams.process.outgoing_count};
        // The first vertex is counted in advance, and each negative entry after position 0 adds
        // one. Entries with the signs -, +, -, +, + therefore give 2. A zero entry adds nothing.
        int expected_vertices = 1;
        for (int pos = 1; pos < shape.length(); ++pos) expected_vertices += record.tree.entries[static_cast<std::size_t>(pos)] < 0;
        EXPECT_EQ(vertices, expected_vertices);
        // A fatal assertion leaves this helper only, so the caller has to ask HasFatalFailure
        // before going on.
        ASSERT_EQ(p.labels.size(), p.lines.size());
        for (const DisplayObject& label : p.labels) {
            std::vector<const DrawnLine*> near;
            for (const DrawnLine& l : p.lines)
                if (distance_to_box(l.middle(), label.box) <= 4) near.push_back(&l);
            ASSERT_FALSE(near.empty()) << label.text << " stands by no line's middle";
            // In a crowded picture a label may stand by two middles; the
            // style is checked where it names one line only.
            const auto convention = conventions.find(label.text);
            if (near.size() > 1 || convention == conventions.end()) continue;
            const DrawnLine* own = near.front();
            checked.insert(label.text);
            EXPECT_EQ(own->style, convention->second.style) << label.text;
            // An arrowhead's strokes start at its tip, 2 pixels from the
            // middle along the line, one way or the other.
            const double length = own->length(), mx = (own->a.x + own->b.x) / 2.0, my = (own->a.y + own->b.y) / 2.0;
            // The unit vector along the line. The length cannot be zero, since drawn_picture keeps
            // shorter lines than 8 pixels among the strokes.
            const double ux = (own->b.x - own->a.x) / length, uy = (own->b.y - own->a.y) / length;
            bool arrow = false;
            // Both directions are tried because the arrow may point either way. On a line from 0,0
            // to 40,0 the tip is looked for at x 18 and x 22, and the 1.5 pixels of tolerance
            // absorb rounding to whole pixels.
            for (const DrawnLine& s : p.strokes)
                for (int sign : {-1, 1})
                    arrow |= std::hypot(s.a.x - (mx + sign * 2 * ux), s.a.y - (my + sign * 2 * uy)) <= 1.5;
            EXPECT_EQ(arrow, convention->second.arrow) << label.text;
        }
    }

    std::filesystem::path dir;

private:
    // Optional, so that it can be made late in SetUp and removed in TearDown before the base class
    // cleans up.
    std::optional<WorkDirectory> work_;
};

struct PictureCase {
    std::vector<std::string> in, out;
    std::set<std::string> names;  // particles whose lines some picture must show clearly
};

TEST_F(DiagramPictures, LinesMeetAtVerticesAndLabelsSitOnTheirLines) {
    const std::vector<PictureCase> cases = {
        {{"e1", "E1"}, {"e2", "E2"}, {"A", "Z", "H", "e1"}},
        {{"e1", "A"}, {"e1", "A"}, {"A", "e1"}},
        {{"u", "U"}, {"G", "G"}, {"G", "u"}},
        {{"e1", "E1"}, {"W+", "W-", "A", "A"}, {"W+", "A"}},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.in[0] + "," + c.in[1] + " -> " + c.out[0] + ",...");
        // Collected over all pictures of the process, because in a single crowded picture a label
        // may be too ambiguous to check.
        std::set<std::string> checked;
        bool four_vertex = false;
        for (const DiagramRecord& record : generate(c.in, c.out)) {
            check_picture(record, checked);
            if (HasFatalFailure()) return;
            // A zero entry is taken as the mark of a vertex where four lines meet. It is demanded
            // below only of the process with four outgoing particles.
            for (std::int16_t e : record.tree.entries) four_vertex |= e == 0;
        }
        for (const std::string& name : c.names) EXPECT_TRUE(checked.count(name)) << name;
        if (c.out.size() == 4) {
            EXPECT_TRUE(four_vertex) << "no diagram with a four-boson vertex";
        }
    }
}

// What the browser showed at one wait: the counter and the pictures drawn.
struct BrowserView {
    std::string counter;
    std::vector<int> drawn;
};

TEST_F(DiagramPictures, BrowserPagesOfTwentyFivePicturesOnThreeByTwo) {
    const int cell_width = 180, cell_height = 150;
    const BrowserLayout layout = browser_layout(cell_width, cell_height);
    ASSERT_EQ(layout.columns, 3);
    ASSERT_EQ(layout.rows, 2);
    std::vector<int> drawn;
    std::vector<BrowserView> views;
    auto look_then = [&](int code) {
        // The answer runs long after look_then has returned, so the key code is captured by value,
        // while the two lists are shared by reference.
        answers.push_back([&, code](MouseEvent&) {
            BrowserView v{"", drawn};
            for (const DisplayObject& o : display_list())
                if (o.kind == DisplayKind::graphics_text && std::regex_match(o.text, std::regex("\\d+/\\d+ "))) v.counter = o.text;
            views.push_back(v);
            // Cleared after the copy, so the next view holds just the pictures drawn since this
            // wait.
            drawn.clear();
            return code;
        });
    };
    // Pages of 3 by 2 hold six pictures and start at 1, 7, 13, 19 and 25. The fifth page-down is
    // pressed on the last page and must leave the browser there.
    for (int page = 0; page < 5; ++page) look_then(key::pgdn);
    look_then(key::home);
    look_then(key::end);
    look_then('#');
    // These keys answer the number question and record no view. 30 lies past the last picture, so
    // the browser is expected to stop at 25.
    keys({'3', '0', key::enter});
    look_then(key::esc);
    PictureBrowser browser{25, cell_width, cell_height, [&](int index, int, int) { drawn.push_back(index); }, "Latex", nullptr,
                           "s_diag_v"};
    EXPECT_EQ(picture_browser(browser), 25);
    ASSERT_EQ(views.size(), 9u);
    // View i shows the result of the key before it: views 0 to 4 are the pages, view 5 follows the
    // page-down at the end, and views 6, 7 and 8 follow home, end and the number.
    const std::vector<int> page_starts = {1, 7, 13, 19, 25, 25, 1, 25, 25};
    const std::vector<std::string> counters = {"1/25 ", "7/25 ", "13/25 ", "19/25 ", "25/25 ", "25/25 ", "1/25 ", "25/25 ", "25/25 "};
    for (std::size_t i = 0; i < views.size(); ++i) {
        ASSERT_FALSE(views[i].drawn.empty()) << i;
        EXPECT_EQ(views[i].drawn.front(), page_starts[i]) << i;
        EXPECT_EQ(views[i].counter, counters[i]) << i;
    }
    EXPECT_EQ(views[4].drawn, std::vector<int>{25});
}

TEST_F(DiagramPictures, LatexFileNumbersThePicturesKeptAndCompiles) {
    std::vector<DiagramRecord> records = generate({"e1", "E1"}, {"e1", "E1"});
    ASSERT_GE(records.size(), 5u);
    // Diagrams 2 and 4 are deleted, which leaves 1, 3 and 5 to be written.
    const std::vector<std::uint8_t> statuses = {0, diagram_status::deleted, 0, diagram_status::deleted, 0};
    snapshot_then(key::esc);  // the box naming the file
    // The callbacks receive diagram numbers from 1, hence the i - 1 for the vectors.
    write_latex_pictures({"e1,E1 -> e1,E1", false, 5,
                          [&](int i, int x, int y) { draw_diagram(records[static_cast<std::size_t>(i - 1)], x, y); },
                          [&](int i) { return statuses[static_cast<std::size_t>(i - 1)]; }});
    const std::filesystem::path file = dir / "results" / "fd_1.tex";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // Returns the first capture group of every match, in the order of the text.
    auto all_matches = [&text](const std::regex& pattern) {
        std::vector<std::string> found;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
            found.push_back((*it)[1]);
        return found;
    };
    const std::vector<std::string> comments = all_matches(std::regex("%  diagram # (\\d+)\n"));
    const std::vector<std::string> numbers = all_matches(std::regex("\\{diagr\\.(\\d+)\\}"));
    // The comment lines keep the diagram's own number, while the captions count the pictures kept,
    // so diagram 5 is captioned 3.
    EXPECT_EQ(comments, (std::vector<std::string>{"1", "3", "5"}));
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_NE(text.find("diagrams for process e1,E1 -> e1,E1"), std::string::npos);
    bool told = false;
    for (const std::string& row : shot) told |= row.find("LaTeX output is written in file") != std::string::npos;
    EXPECT_TRUE(told);
    // Skipped only here, so the text of the file is checked even on a machine without LaTeX.
    if (const std::string missing = missing_latex_tools(); !missing.empty()) GTEST_SKIP() << "missing:" << missing;
    const CompiledPicture compiled = compile_latex_picture(file);
    ASSERT_TRUE(compiled.compiled) << compiled.log;
    // A blank page would also compile, so some ink is required. The last column and row are
    // passed, hence the - 1.
    EXPECT_GT(compiled.page.dark_count(0, 0, compiled.page.width - 1, compiled.page.height - 1), 200);
}

}  // namespace
