// Checking the diagram files of tmp/ line by line and record by record.
#include "diagrams/diagram_files.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/records.h"
#include "base/stage_error.h"
#include "base/work_paths.h"
#include "diagrams/diagram_tree.h"
#include "diagrams/squaring.h"
#include "model/particles.h"

namespace {

// Verifies that a line file and its record file in tmp/ agree with each other and with the
// process, throwing DamagedFile at a mismatch. Both public checks go through check_files, which
// takes the record size and decoder from a RecordKind, so one loop serves Feynman and squared
// records. It tests the record file's length, then reads the records in sequence, comparing shape,
// subprocess number and particles with the line they belong to and tallying their status bytes. A
// subprocess name that may have been cut gets a looser test.
constexpr std::size_t name_columns = 27;

std::vector<std::string> words_of(const std::string& text) {
    // The added comma flushes the last word, so even an empty text gives one (empty) word. Callers
    // rely on this when they take element 0 or subtract one from the size.
    std::vector<std::string> words;
    std::string word;
    for (char c : text + ",") {
        if (c != ',') {
            word += c;
            continue;
        }
        words.push_back(word);
        word.clear();
    }
    return words;
}

// The names of a subprocess name, "a,b -> c,d,..." padded with blanks; a
// name that reaches its last column may have been cut.  Nothing when it has
// no arrow or a blank inside a list.  Each list has at least one word.
struct NameWords {
    std::vector<std::string> in, out;
    bool cut = false;
};

std::optional<NameWords> name_words(const std::string& name) {
    const std::size_t end = name.find_last_not_of(' ');
    if (end == std::string::npos) return std::nullopt;
    // Trimming also removes the blank after an arrow with nothing behind it, so such a name fails
    // the arrow search below.
    const std::string text = name.substr(0, end + 1);
    const std::size_t arrow = text.find(" -> ");
    if (arrow == std::string::npos) return std::nullopt;
    const std::string in = text.substr(0, arrow), out = text.substr(arrow + 4);
    if (in.find(' ') != std::string::npos || out.find(' ') != std::string::npos) return std::nullopt;
    // end is a 0-based index, so end + 1 is the trimmed length: 26 characters count as whole, 27
    // as possibly cut.
    return NameWords{words_of(in), words_of(out), end + 1 >= name_columns};
}

// Looks at the first checked names only, which lets a caller leave out a last word that may be
// cut; checked must not exceed the list's size.
bool particles_known(const std::vector<std::string>& names, std::size_t checked) {
    for (std::size_t k = 0; k < checked; ++k)
        if (!find_particle(names[k])) return false;
    return true;
}

// A file of tmp/ opened for reading, closed however the check ends.
struct ReadFile {
    // path is declared before file and so is initialised first, which the fopen call needs. file
    // is null when opening fails.
    explicit ReadFile(const std::string& name) : path(tmp_file(name)), file(std::fopen(path.c_str(), "rb")) {}
    ~ReadFile() {
        if (file) std::fclose(file);
    }
    // A copy would close the same FILE twice.
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;
    // Leaves the position at the end of the file, so a reader must seek back to the start; file
    // must not be null.
    long size() const {
        std::fseek(file, 0, SEEK_END);
        return std::ftell(file);
    }
    std::string path;
    std::FILE* file;
};

// A record as the check sees it: whether it fits the shape, its status
// byte, its subprocess number and its trees.
struct CheckedRecord {
    bool fits = false;
    int status = 0;
    int subprocess = 0;
    std::vector<DiagramTree> trees;
    // Set for squared records only; its presence switches on the squared_as_written test.
    std::optional<SquaredRecord> squared;
};

// What the check of one kind of file needs to know of its records.
struct RecordKind {
    LineFile lines;
    const char* file;
    // The length of the buffer handed to check, so it has to be the size of the record type that
    // check decodes.
    std::size_t size;
    CheckedRecord (*check)(const Bytes& bytes, const TreeShape& shape);
};

CheckedRecord feynman_record(const Bytes& bytes, const TreeShape& shape) {
    const DiagramRecord r = DiagramRecord::decode(bytes);
    return {diagram_record_fits(r, shape), r.status, r.subprocess, {r.tree}, std::nullopt};
}

CheckedRecord squared_record(const Bytes& bytes, const TreeShape& shape) {
    const SquaredRecord r = SquaredRecord::decode(bytes);
    return {squared_record_fits(r, shape), r.status, r.subprocess, {r.a, r.b}, r};
}

// The particles a subprocess name lists: root line, in a collision the
// crossed second incoming particle, and the outgoing ones sorted; nothing
// for a name that may have been cut.
struct NamedParticles {
    int root = 0, crossed = 0;
    std::vector<int> outgoing;
};

// Call it only for a name that passed subprocess_name_fits, because the results of find_particle
// are used here without a test.
std::optional<NamedParticles> named_particles(const std::string& name) {
    const std::optional<NameWords> words = name_words(name);
    if (!words || words->cut) return std::nullopt;
    NamedParticles named;
    named.root = find_particle(words->in[0]);
    // The tree keeps the second incoming particle as a leaf leaving the diagram, hence the
    // antiparticle. In a decay crossed stays 0.
    if (words->in.size() == 2) named.crossed = particle(find_particle(words->in[1])).anti;
    for (const std::string& word : words->out) named.outgoing.push_back(find_particle(word));
    std::sort(named.outgoing.begin(), named.outgoing.end());
    return named;
}

// Whether a tree joins the particles its subprocess's name lists.
bool tree_joins(const DiagramTree& tree, const TreeShape& shape, const NamedParticles& named) {
    if (-tree.entries[0] != named.root) return false;
    // The first positive entry is the first leaf, which in a collision is the incoming one. The
    // search result is dereferenced directly, so the tree must have a leaf.
    if (shape.incoming == 2 &&
        *std::find_if(tree.entries.begin(), tree.entries.end(), [](auto e) { return e > 0; }) != named.crossed)
        return false;
    std::vector<int> leaves = outgoing_leaves(tree, shape);
    std::sort(leaves.begin(), leaves.end());
    // Comparing sorted lists ignores leaf order but still counts repeated particles.
    return leaves == named.outgoing;
}

// The counts of a line as its records' status bytes give them.
struct Counts {
    int deleted = 0, calculated = 0, remaining = 0;
    void add(int status) {
        // A zero diagram counts as calculated, and a status that matches none of the three named
        // ones counts as remaining.
        if (status == diagram_status::deleted) ++deleted;
        else if (status == diagram_status::calculated || status == diagram_status::zero) ++calculated;
        else ++remaining;
    }
};

std::vector<SubprocessLine> check_files(const ProcessData& process, const RecordKind& kind) {
    ReadFile lines_file(line_file_name(kind.lines));
    const std::vector<SubprocessLine> lines = read_line_file(lines_file.file, kind.lines, lines_file.path);
    if (kind.lines == LineFile::squared && static_cast<int>(lines.size()) != process.squared_subprocesses)
        throw DamagedFile(lines_file.path, "it has " + std::to_string(lines.size()) + " lines where squaring wrote " +
                                               std::to_string(process.squared_subprocesses));
    ReadFile records(kind.file);
    if (!records.file) throw DamagedFile(records.path, "the file is missing");
    // first is the 0-based number of a line's first record, so a last line with first 10 and 5
    // records means 15 in the file. Surplus bytes are refused as well as missing ones.
    const long expected = lines.back().first + lines.back().total();
    if (records.size() != expected * static_cast<long>(kind.size))
        throw DamagedFile(records.path, "it does not hold the " + std::to_string(expected) + " records that " +
                                            lines_file.path + " lists");
    const TreeShape shape{process.incoming, process.outgoing_count};
    Bytes bytes(kind.size);
    // size() left the position at the end. From here the records are read straight through, in the
    // order of the lines.
    std::fseek(records.file, 0, SEEK_SET);
    for (const SubprocessLine& line : lines) {
        const std::string in_line = " (line " + std::to_string(line.number) + ")";
        if (!subprocess_name_fits(line.name, process))
            throw DamagedFile(lines_file.path, "the subprocess " + line.name + in_line + " is not one of the process");
        const std::optional<NamedParticles> named = named_particles(line.name);
        Counts counts;
        DiagramTree first;
        for (int k = 0; k < line.total(); ++k) {
            if (std::fread(bytes.data(), 1, bytes.size(), records.file) != bytes.size())
                throw DamagedFile(records.path, "it cannot be read");
            const CheckedRecord record = kind.check(bytes, shape);
            // The first tree of the line's first record serves as the reference for
            // squared_as_written on all records of that line.
            if (k == 0) first = record.trees.front();
            auto joins = [&](const DiagramTree& t) { return tree_joins(t, shape, *named); };
            // The order of the tests matters: tree_joins runs only on a record that fits the
            // shape, and named is dereferenced only when it holds a value. A possibly cut name
            // skips the particle comparison.
            const bool sound = record.fits && record.subprocess == line.number &&
                               (!named || std::all_of(record.trees.begin(), record.trees.end(), joins)) &&
                               (!record.squared || squared_as_written(*record.squared, first, shape));
            if (!sound)
                throw DamagedFile(records.path,
                                  "record " + std::to_string(line.first + k + 1) + " is not a diagram of" + in_line);
            counts.add(record.status);
        }
        // For Feynman files the line's deleted and remaining counts must each equal the tally from
        // the status bytes.
        const bool agree = kind.lines == LineFile::squared
                               ? counts.deleted + counts.calculated + counts.remaining == line.total()
                               : counts.deleted == line.deleted && counts.remaining == line.remaining;
        if (!agree) throw DamagedFile(lines_file.path, "the counts of" + in_line + " are not those of its diagrams");
    }
    return lines;
}

}  // namespace

bool subprocess_name_fits(const std::string& name, const ProcessData& process) {
    const std::optional<NameWords> words = name_words(name);
    if (!words || static_cast<int>(words->in.size()) != process.incoming || !particles_known(words->in, words->in.size()))
        return false;
    const std::size_t out = words->out.size();
    // A cut name may lack particles and its last word may be incomplete, so fewer words are
    // accepted and the last goes unchecked: with four outgoing particles, three words pass if the
    // first two are known.
    if (words->cut) return static_cast<int>(out) <= process.outgoing_count && particles_known(words->out, out - 1);
    return static_cast<int>(out) == process.outgoing_count && particles_known(words->out, out);
}

std::vector<SubprocessLine> check_feynman_files(const ProcessData& process) {
    return check_files(process, {LineFile::feynman, "proces.tp", DiagramRecord::size, feynman_record});
}

// Each record brings two trees, and both must join the named particles. The number of lines must
// also equal process.squared_subprocesses.
std::vector<SubprocessLine> check_squared_files(const ProcessData& process) {
    return check_files(process, {LineFile::squared, "csproces.tp", SquaredRecord::size, squared_record});
}
