// The shared part of the C and Fortran writers (see code_writer_base.h).
#include "output/code_writer_base.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "base/safe_file.h"
#include "base/stage_error.h"
#include "base/work_paths.h"
#include "diagrams/subprocess_lines.h"
#include "model/particles.h"

namespace {

// Splits at commas and trims blanks at both ends. Pieces that are empty or all blanks are dropped,
// so " e1, ,E1 " gives "e1" and "E1". A start just past the end still passes the loop test, but
// that last piece is empty and adds nothing.
std::vector<std::string> split_names(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string name = text.substr(start, comma - start);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty()) names.push_back(name);
        start = comma + 1;
    }
    return names;
}

// Reads four bytes with the lowest first, whatever the byte order of the host: 2, 1, 0, 0 gives
// 258. The shifts run on an unsigned value, and the sign appears only in the final cast.
std::int32_t int_at(const unsigned char* bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = v << 8 | bytes[offset + static_cast<std::size_t>(b)];
    return static_cast<std::int32_t>(v);
}

// Reads back the records that collect_denominators has just written through the same handle, hence
// the rewind before the first read. A trailing piece shorter than 80 bytes ends the loop and is
// ignored.
std::vector<DiagramDenominators> read_index(std::FILE* index) {
    std::vector<DiagramDenominators> records;
    std::rewind(index);
    std::array<unsigned char, 80> bytes{};
    while (std::fread(bytes.data(), 1, bytes.size(), index) == bytes.size()) {
        DiagramDenominators d;
        // The count sits at offset 4 and the entries start at 8 with 12 bytes each. Six of them
        // end at 8 + 6 * 12 = 80, so the clamp keeps a damaged count inside the buffer.
        const int count = std::clamp(int_at(bytes.data(), 4), 0, 6);
        for (int k = 0; k < count; ++k) {
            const std::size_t at = 8 + 12 * static_cast<std::size_t>(k);
            d.entries.push_back({int_at(bytes.data(), at), int_at(bytes.data(), at + 4), int_at(bytes.data(), at + 8)});
        }
        records.push_back(d);
    }
    return records;
}

// tmp/den.inf of the subprocess being written, removed with it.  A link
// placed at its name is refused, never written through.
class DenominatorIndex {
public:
    // path_ has to stay declared before file_, because members are initialised in declaration
    // order and the open uses the path.
    DenominatorIndex() : path_(tmp_file("den.inf")), file_(open_unlinked(path_, "w+b")) {
        if (!file_) throw DiskError(path_);
    }
    // Runs only for a completed constructor, so file_ is never null here.
    ~DenominatorIndex() {
        std::fclose(file_);
        std::remove(path_.c_str());
    }
    // A copy would close the same FILE twice and remove the file under its owner.
    DenominatorIndex(const DenominatorIndex&) = delete;
    DenominatorIndex& operator=(const DenominatorIndex&) = delete;
    std::FILE* file() const { return file_; }

private:
    std::string path_;
    std::FILE* file_;
};

}  // namespace

std::string numbered(const char* format, int k) {
    char name[64];
    std::snprintf(name, sizeof name, format, k);
    return name;
}

// Two passes over the parameters, first those without an expression, then those with one, each in
// table order. Position 0 is skipped because 0 stands for no parameter. With expressions at
// position 2 only, positions 1, 2, 3 give the order 1, 3, 2 and two independent slots.
ParameterSlots parameter_slots(const std::vector<Parameter>& parameters) {
    ParameterSlots slots;
    for (bool with_expression : {false, true})
        for (std::size_t k = 1; k < parameters.size(); ++k)
            if (parameters[k].expression.has_value() == with_expression) slots.order.push_back(k);
    slots.independent = static_cast<int>(std::count_if(slots.order.begin(), slots.order.end(),
                                                        [&](std::size_t k) { return !parameters[k].expression; }));
    return slots;
}

// Slots count from 1, so that 0 stays free for none. In the order 1, 3, 2 the parameter at
// position 2 has slot 3.
int slot_index(const ParameterSlots& slots, int parameter) {
    const auto at = std::find(slots.order.begin(), slots.order.end(), static_cast<std::size_t>(parameter));
    return at == slots.order.end() ? 0 : static_cast<int>(at - slots.order.begin()) + 1;
}

std::vector<SubprocessInfo> read_subprocesses(const std::vector<CatalogEntry>& catalog, const ParameterSlots& slots) {
    std::vector<SubprocessInfo> list;
    std::FILE* lines = std::fopen(tmp_file("menuq.ch").c_str(), "rb");
    // Without the subprocess file the list is empty, which a caller can't tell from a file without
    // lines.
    if (!lines) return list;
    for (int k = 1; auto line = subprocess_line_read(lines, LineFile::squared, k); ++k) {
        SubprocessInfo info;
        info.number = line->number;
        info.calculated = line->calculated;
        const std::size_t arrow = line->name.find("->");
        // Without an arrow both the search result and the length are npos, so the whole name is
        // split as one list.
        std::vector<std::string> names = split_names(line->name.substr(0, arrow));
        if (arrow != std::string::npos)
            for (const std::string& out : split_names(line->name.substr(arrow + 2))) names.push_back(out);
        for (const std::string& name : names) {
            info.names.push_back(name.substr(0, 3));
            // The lookup takes the full name; only the stored copy is cut. An unknown particle
            // gets mass slot 0, the same as a massless one.
            const int p = find_particle(name);
            info.masses.push_back(p ? slot_index(slots, parameter_position(particle(p).mass_name)) : 0);
        }
        for (const CatalogEntry& entry : catalog) info.stored += entry.record.subprocess == info.number;
        list.push_back(info);
    }
    std::fclose(lines);
    return list;
}

std::optional<std::vector<CatalogEntry>> read_results_catalog(const WriterInput& input) {
    std::optional<std::vector<CatalogEntry>> catalog;
    std::FILE* catalog_file = std::fopen(tmp_file("catalog.tp").c_str(), "rb");
    std::FILE* archive = std::fopen(tmp_file("archive.bt").c_str(), "rb");
    // Both files are needed. When one is missing the result stays empty, and the one that did open
    // is still closed below.
    if (catalog_file && archive)
        catalog = read_catalog(catalog_file, archive, result_limits(input.parameters, input.particles())).entries;
    if (catalog_file) std::fclose(catalog_file);
    if (archive) std::fclose(archive);
    return catalog;
}

int grouping_threshold(const std::vector<Parameter>& parameters) {
    // The vector includes position 0, so size - 1 is the position of the last parameter. With 11
    // elements the threshold is 10, or 9 when the last is "GG". The vector must not be empty.
    int threshold = static_cast<int>(parameters.size()) - 1;
    if (parameters.back().name == "GG") --threshold;
    return threshold;
}

bool write_code_files(const CodeFileHooks& hooks, const std::vector<SubprocessInfo>& subprocesses,
                      const WriterInput& input, StageProgress<CodeOutputReport>& panel,
                      StageProgress<WalkReport>& progress) {
    CodeOutputReport how_far{input.process.text};
    for (const SubprocessInfo& s : subprocesses)
        if (s.calculated != 0) how_far.total += static_cast<unsigned>(s.stored);
    panel.report(how_far);
    // After a stop the walk may still call the hooks below; this flag turns them into no-ops and
    // makes the result false.
    bool stopped = false;
    int diagram = 0;  // number of the last diagram written
    std::optional<DenominatorIndex> index;
    SubprocessDenominators denominators;
    std::vector<DiagramDenominators> records;
    std::size_t next_record = 0;
    ResultWalk walk{
        [&](const SubprocessParticles& p) {
            if (stopped) return;
            index.emplace();
            // The order matters: the collection fills the index file, read_index then loads it,
            // and next_record restarts with the new list before the first diagram of the
            // subprocess asks for its record.
            denominators = collect_denominators(result_limits(input.parameters, input.particles()), p.subprocess, index->file());
            records = read_index(index->file());
            next_record = 0;
            hooks.subprocess(p, denominators);
        },
        [&](const DiagramResult& d) {
            if (stopped || !index) return;
            if (panel.stop_requested()) {
                stopped = true;
                return;
            }
            // Records are matched by position: the third diagram of a subprocess takes its third
            // record. When the records run out, the diagram gets an empty list of denominators.
            const DiagramDenominators dens = next_record < records.size() ? records[next_record] : DiagramDenominators{};
            ++next_record;
            how_far.current = static_cast<unsigned>(++diagram);
            panel.report(how_far);
            hooks.diagram(diagram, d, dens, denominators);
        },
        [&](const SubprocessParticles&) { index.reset(); }};
    const int walked = for_each_result(walk, input, progress);
    return walked && !stopped;
}
