// LaTeX as a real client of the capture: compile_latex_picture puts a file
// the capture wrote into a small document with axodraw2, runs pdflatex
// (axohelp and pdflatex once more when axodraw2 asks for its helper) and
// reads the first page back as gray pixels (at 72 dots per inch unless
// asked otherwise), so that a test can see where LaTeX really draws.  Also
// offers missing_latex_tools and PageImage.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct PageImage {
    int width = 0, height = 0;
    std::vector<unsigned char> gray;  // row by row, 0 black to 255 white
    double pixels_per_point = 0;      // of LaTeX's points, 72.27 to the inch

    bool dark(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height &&
               gray[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] < 128;
    }
    // Whether a pixel within reach of the one holding (x, y) is dark.
    bool dark_near(double x, double y, int reach = 1) const {
        const int cx = static_cast<int>(x), cy = static_cast<int>(y);
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (dark(cx + dx, cy + dy)) return true;
        return false;
    }
    // How many dark pixels the rectangle [x1, x2] by [y1, y2] holds.
    int dark_count(double x1, double y1, double x2, double y2) const {
        int count = 0;
        for (int y = static_cast<int>(std::min(y1, y2)); y <= static_cast<int>(std::max(y1, y2)); ++y)
            for (int x = static_cast<int>(std::min(x1, x2)); x <= static_cast<int>(std::max(x1, x2)); ++x)
                count += dark(x, y) ? 1 : 0;
        return count;
    }
    // The middle of the row holding the longest horizontal run of dark
    // pixels (and of the rows next to it that hold at least half as long a
    // run), and of the column likewise: where a picture's longest horizontal
    // and vertical lines lie, whatever LaTeX's margins are.
    double row_of_longest_run() const { return middle_of_longest_run(true); }
    double column_of_longest_run() const { return middle_of_longest_run(false); }

private:
    int longest_run_in(bool along_rows, int line) const {
        int best = 0, run = 0;
        for (int j = 0; j < (along_rows ? width : height); ++j) {
            run = (along_rows ? dark(j, line) : dark(line, j)) ? run + 1 : 0;
            best = std::max(best, run);
        }
        return best;
    }
    double middle_of_longest_run(bool along_rows) const {
        const int lines = along_rows ? height : width;
        int best = 0, best_run = 0;
        for (int i = 0; i < lines; ++i)
            if (const int run = longest_run_in(along_rows, i); run > best_run) best_run = run, best = i;
        int first = best, last = best;
        while (first > 0 && 2 * longest_run_in(along_rows, first - 1) >= best_run) --first;
        while (last + 1 < lines && 2 * longest_run_in(along_rows, last + 1) >= best_run) ++last;
        return (first + last + 1) / 2.0;
    }
};

struct CompiledPicture {
    bool compiled = false;
    std::string log;  // what LaTeX or the tools said, when a step failed
    PageImage page;
};

namespace latex_document_detail {

inline bool run_quietly(const std::string& command) { return std::system(command.c_str()) == 0; }

inline std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A binary PGM file ("P5", width, height, largest value below 256).
inline bool read_pgm(const std::filesystem::path& path, PageImage& page) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int largest = 0;
    auto next_number = [&in](int& value) {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        return static_cast<bool>(in >> value);
    };
    if (!(in >> magic) || magic != "P5" || !next_number(page.width) || !next_number(page.height) ||
        !next_number(largest) || largest <= 0 || largest > 255 || page.width <= 0 || page.height <= 0)
        return false;
    in.get();
    page.gray.resize(static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height));
    in.read(reinterpret_cast<char*>(page.gray.data()), static_cast<std::streamsize>(page.gray.size()));
    return in.gcount() == static_cast<std::streamsize>(page.gray.size());
}

}  // namespace latex_document_detail

// The tools and the package the compilation needs that this machine lacks,
// each after a blank; empty when all are there.
inline std::string missing_latex_tools() {
    using latex_document_detail::run_quietly;
    std::string missing;
    for (const char* tool : {"pdflatex", "axohelp", "pdftoppm"})
        if (!run_quietly(std::string("command -v ") + tool + " >/dev/null 2>&1")) missing += std::string(" ") + tool;
    if (!run_quietly("kpsewhich axodraw2.sty >/dev/null 2>&1")) missing += " axodraw2.sty";
    return missing;
}

// Compiles "\documentclass{article}\usepackage{axodraw2}\begin{document}
// \input{the picture}\end{document}" in a fresh temporary directory (removed
// afterwards) and renders its first page without smoothing, so that a line
// is whole pixels of ink.
inline CompiledPicture compile_latex_picture(const std::filesystem::path& picture, int dots_per_inch = 72) {
    using latex_document_detail::file_text;
    using latex_document_detail::run_quietly;
    static int runs = 0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("quorvel_latex_" + std::to_string(::getpid()) + "_" + std::to_string(++runs));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(picture, dir / "picture.tex");
    std::ofstream(dir / "document.tex")
        << "\\documentclass{article}\\usepackage{axodraw2}\\begin{document}\\input{picture}\\end{document}\n";

    CompiledPicture result;
    const std::string in_dir = "cd '" + dir.string() + "' && ";
    const std::string quiet = " >>steps.log 2>&1 </dev/null";
    const std::string pdflatex = in_dir + "pdflatex -interaction=nonstopmode -halt-on-error document.tex" + quiet;
    bool done = run_quietly(pdflatex);
    if (done && std::filesystem::exists(dir / "document.ax1"))
        done = run_quietly(in_dir + "axohelp document" + quiet) && run_quietly(pdflatex);
    if (done)
        done = run_quietly(in_dir + "pdftoppm -r " + std::to_string(dots_per_inch) +
                           " -gray -aa no -aaVector no -singlefile document.pdf page" + quiet) &&
               latex_document_detail::read_pgm(dir / "page.pgm", result.page);
    result.page.pixels_per_point = dots_per_inch / 72.27;
    result.compiled = done;
    if (!done) result.log = file_text(dir / "steps.log") + file_text(dir / "document.log");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
}
