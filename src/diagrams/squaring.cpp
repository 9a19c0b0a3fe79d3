// Squaring of tree diagrams: permutations, diagram symmetries, double classes.
#include "diagrams/squaring.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>

#include "base/memory.h"
#include "base/stage_error.h"
#include "base/work_paths.h"
#include "diagrams/subprocess_lines.h"

namespace {

// Pairs the kept tree diagrams of each subprocess and writes one record per distinct way of
// joining their outgoing lines. Leaves of different diagrams are first brought to one numbering,
// the outgoing positions of the subprocess's first kept diagram, so that joinings and diagram
// symmetries become permutations that can be multiplied and compared. Joinings related by the
// symmetries of the two diagrams share a class, and one member stands for it. The outer loop
// squares a subprocess in memory, then appends its records and a line giving their start index.
// Permutation values count from 1, vector indices from 0.
Permutation identity(int n) {
    Permutation p(static_cast<std::size_t>(n));
    std::iota(p.begin(), p.end(), 1);
    return p;
}

// (f o g)(x) = f(g(x)): first g, then f.
Permutation compose(const Permutation& f, const Permutation& g) {
    // The order of the factors matters: f = {2,1,3} and g = {1,3,2} give {2,3,1}, while the other
    // order gives {3,1,2}. The values of g must lie in 1..f.size().
    Permutation h(g.size());
    for (std::size_t i = 0; i < g.size(); ++i) h[i] = f[static_cast<std::size_t>(g[i] - 1)];
    return h;
}

// Needs each of 1..n exactly once in p, so that every slot of q is written: {2,3,1} gives {3,1,2}.
Permutation inverse(const Permutation& p) {
    Permutation q(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) q[static_cast<std::size_t>(p[i] - 1)] = static_cast<int>(i) + 1;
    return q;
}

// A branch of a vertex: its entries and the leaf numbers it covers.
struct Branch {
    std::vector<std::int16_t> encoding;
    int first_leaf;  // leaf number of its first leaf
    int leaves;
};

Branch cut_branch(const DiagramTree& tree, int start, int length, const std::vector<int>& leaves_before) {
    int end = branch_end(tree, start, length);
    // leaves_before counts the leaves ahead of each entry, so the branch's first leaf has the next
    // number. Positive entries are the leaves; the rest give the branch its structure and take no
    // number.
    Branch b{{tree.entries.begin() + start, tree.entries.begin() + end}, leaves_before[start] + 1, 0};
    b.leaves = static_cast<int>(std::count_if(b.encoding.begin(), b.encoding.end(), [](auto e) { return e > 0; }));
    return b;
}

// The permutation of leaf numbers 1..nout that swaps two equal branches.
Permutation swap_blocks(const Branch& x, const Branch& y, int nout) {
    // Equal encodings have equally many leaves, so x.leaves serves for both blocks and the k-th
    // leaf of one goes to the k-th of the other. Two-leaf branches starting at leaves 1 and 3 give
    // {3,4,1,2} for nout = 4. Such a swap is its own inverse, which double_classes relies on.
    Permutation g = identity(nout);
    for (int k = 0; k < x.leaves; ++k) {
        g[static_cast<std::size_t>(x.first_leaf + k - 1)] = y.first_leaf + k;
        g[static_cast<std::size_t>(y.first_leaf + k - 1)] = x.first_leaf + k;
    }
    return g;
}

// For each leaf i, the first unused reference position holding its particle.
Permutation leaf_map(const std::vector<int>& leaves, const std::vector<int>& reference) {
    // Both lists must hold the same particles equally often, since an unmatched leaf would keep 0,
    // which is no position. Leaves {5,7,5} against reference {5,5,7} give {1,3,2}: the used marks
    // send the second 5 to the second place.
    Permutation perm(leaves.size());
    std::vector<bool> used(reference.size(), false);
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        for (std::size_t r = 0; r < reference.size(); ++r) {
            if (used[r] || reference[r] != leaves[i]) continue;
            used[r] = true;
            perm[i] = static_cast<int>(r) + 1;
            break;
        }
    }
    return perm;
}

// Depth-first search: partial holds the images of the first positions, and each call adds one more
// from the unused positions with the same particle. partial and used are shared by all levels, so
// each choice is undone before the next is tried.
void extend_permutations(const std::vector<int>& reference, Permutation& partial, std::vector<bool>& used,
                         std::vector<Permutation>& list) {
    const std::size_t d = partial.size();
    if (d == reference.size()) {
        list.push_back(partial);
        return;
    }
    // Trying the highest position first produces the permutations in decreasing order;
    // permutation_list turns them round.
    for (std::size_t i = reference.size(); i-- > 0;) {
        if (used[i] || reference[i] != reference[d]) continue;
        used[i] = true;
        partial.push_back(static_cast<int>(i) + 1);
        extend_permutations(reference, partial, used, list);
        partial.pop_back();
        used[i] = false;
    }
}

// Returns list.size() when p does not stand at from or later, even if it stands earlier. Callers
// use this to pass over partners already dealt with.
std::size_t find_from(const std::vector<Permutation>& list, std::size_t from, const Permutation& p) {
    for (std::size_t k = from; k < list.size(); ++k)
        if (list[k] == p) return k;
    return list.size();
}

void relabel(std::vector<std::size_t>& labels, std::size_t from, std::size_t to) {
    for (std::size_t& label : labels)
        if (label == from) label = to;
}

// A diagram prepared for squaring with identical particles.
struct SymmetricDiagram {
    Permutation perm;                     // leaf -> reference position
    std::vector<Permutation> generators;  // in reference numbering
    int factor;
};

SymmetricDiagram prepare(const DiagramTree& tree, const TreeShape& shape, const std::vector<int>& reference) {
    SymmetricDiagram d;
    d.perm = leaf_map(outgoing_leaves(tree, shape), reference);
    DiagramSymmetry symmetry = diagram_symmetry(tree, shape);
    d.factor = symmetry.factor;
    // A symmetry g acts on the diagram's own leaves, so it is carried over by going from reference
    // position to leaf, applying g and coming back. Equal branches hold equal particles, so the
    // result still maps each position to one with the same particle and products with it stay
    // within the permutation list.
    const Permutation back = inverse(d.perm);
    for (const Permutation& g : symmetry.generators) d.generators.push_back(compose(d.perm, compose(g, back)));
    return d;
}

// Labels each permutation with its double class of B's and A's symmetries,
// given by the list position of the class's first member.
std::vector<std::size_t> double_classes(const std::vector<Permutation>& list, const SymmetricDiagram& a,
                                        const SymmetricDiagram& b) {
    std::vector<std::size_t> first(list.size());
    // Every permutation begins as a class of its own, labelled by its position.
    std::iota(first.begin(), first.end(), 0);
    for (const Permutation& g : a.generators)
        for (std::size_t j = 0; j < list.size(); ++j) {
            // A's symmetry acts before the joining, hence on the right. The search can start at j
            // because g undoes itself: a partner standing before j has already made the link from
            // its side.
            std::size_t k = find_from(list, j, compose(list[j], g));
            // Keeping the smaller label makes each label the position of the first member, so
            // first[j] == j picks out one representative per class.
            if (k < list.size() && first[k] != first[j])
                relabel(first, std::max(first[k], first[j]), std::min(first[k], first[j]));
        }
    std::vector<std::size_t> classes = first;
    for (const Permutation& h : b.generators)
        for (std::size_t j = 0; j < list.size(); ++j) {
            // One representative per class of A is enough: h after (p after g) equals (h after p)
            // after g, so h carries a whole class onto a whole class.
            if (first[j] != j) continue;
            std::size_t k = find_from(list, j, compose(h, list[j]));
            if (k < list.size() && classes[k] != classes[j]) relabel(classes, classes[k], classes[j]);
        }
    return classes;
}

void square_pair_with_identical(std::size_t ia, std::size_t ib, const std::vector<DiagramTree>& kept,
                                const std::vector<SymmetricDiagram>& prepared, const std::vector<Permutation>& list,
                                std::vector<SquaredRecord>& out) {
    const SymmetricDiagram &a = prepared[ia], &b = prepared[ib];
    const std::vector<std::size_t> classes = double_classes(list, a, b);
    const Permutation b_back = inverse(b.perm);
    for (std::size_t j = 0; j < list.size(); ++j) {
        // One record per class, written for the member whose position is the label.
        if (classes[j] != j) continue;
        SquaredRecord r{kept[ia], kept[ib]};
        if (ia == ib) {
            // With the same diagram on both sides, exchanging them turns a joining into its
            // inverse. For three identical particles and no symmetries, {2,3,1} finds {3,1,2}
            // later in another class and gets factor 2; {3,1,2} then finds its inverse only before
            // itself and is skipped. A class that holds its own inverse gets factor 1.
            std::size_t k = find_from(list, j, inverse(list[j]));
            if (k == list.size()) continue;
            r.interference = classes[k] == j ? 1 : 2;
        } else {
            r.interference = 2;
        }
        int members = static_cast<int>(std::count(classes.begin() + static_cast<long>(j), classes.end(), j));
        // The class size divides the product of the two symmetry orders, so the division is exact.
        // Two diagrams of factor 2 that both swap the same two identical particles have one class
        // of 2 members, hence weight 4 / 2 = 2.
        r.weight = a.factor * b.factor / members;
        // Follows leaf i + 1 of A to its reference position, through the joining, and back to a
        // leaf of B. With a.perm = {1,3,2}, joining {2,1,3} and B already in reference order, the
        // map is {2,3,1}.
        for (std::size_t i = 0; i < a.perm.size(); ++i)
            r.leg_map[i] = b_back[static_cast<std::size_t>(list[j][static_cast<std::size_t>(a.perm[i] - 1)] - 1)];
        out.push_back(r);
    }
}

// For outgoing particles that all differ: matching them by particle is then the one possible
// joining, and no classes are needed.
SquaredRecord plain_pair(const DiagramTree& a, const DiagramTree& b, bool diagonal, const TreeShape& shape) {
    SquaredRecord r{a, b};
    r.interference = diagonal ? 1 : 2;
    Permutation joined = leaf_map(outgoing_leaves(a, shape), outgoing_leaves(b, shape));
    std::copy(joined.begin(), joined.end(), r.leg_map.begin());
    return r;
}

}  // namespace

DiagramSymmetry diagram_symmetry(const DiagramTree& tree, const TreeShape& shape) {
    const int length = shape.length();
    const bool collision = shape.incoming == 2;
    std::vector<int> leaves_before(static_cast<std::size_t>(length) + 1);
    // Starting at -1 gives a collision's incoming leaf the number 0, so the outgoing leaves count
    // from 1 in both kinds of process.
    leaves_before[0] = collision ? -1 : 0;
    for (int i = 0; i < length; ++i) leaves_before[i + 1] = leaves_before[i] + (tree.entries[i] > 0);

    DiagramSymmetry symmetry;
    for (int at = 0; at < length; ++at) {
        // Negative entries are the inner vertices; entry 0 is treated as a vertex whatever its
        // sign.
        if (at != 0 && tree.entries[at] >= 0) continue;
        std::vector<Branch> branches;
        for (int start : vertex_branches(tree, at, length)) branches.push_back(cut_branch(tree, start, length, leaves_before));
        int pairs = 0;
        auto compare = [&](const Branch& x, const Branch& y) {
            if (x.encoding != y.encoding) return;
            ++pairs;
            symmetry.generators.push_back(swap_blocks(x, y, shape.outgoing));
        };
        if (branches.size() == 3) compare(branches[1], branches[2]);
        // A vertex on the way to a collision's incoming leaf holds that leaf in
        // its first branch, which is never equal to another.
        if (!(collision && leaves_before[at] == -1)) {
            compare(branches[0], branches[1]);
            // After two matches all three branches are equal, and the two swaps found already
            // generate all 6 orders. The third comparison is needed for a vertex whose first and
            // last branches alone are equal.
            if (pairs < 2 && branches.size() == 3) compare(branches[0], branches[2]);
        }
        symmetry.factor *= pairs == 1 ? 2 : pairs == 2 ? 6 : 1;
    }
    return symmetry;
}

std::vector<Permutation> permutation_list(const std::vector<int>& reference) {
    std::vector<Permutation> generated;
    Permutation partial;
    std::vector<bool> used(reference.size(), false);
    extend_permutations(reference, partial, used, generated);
    return {generated.rbegin(), generated.rend()};
}

std::vector<SquaredRecord> square_subprocess(const std::vector<DiagramTree>& kept, const TreeShape& shape) {
    std::vector<SquaredRecord> out;
    if (kept.empty()) return out;
    // Any fixed order would do for the classes, but squared_as_written repeats this choice, so
    // both must take the first kept diagram.
    const std::vector<int> reference = outgoing_leaves(kept.front(), shape);
    const std::vector<Permutation> list = permutation_list(reference);
    // A single permutation means that no two outgoing particles are identical.
    if (list.size() <= 1) {
        for (std::size_t ia = 0; ia < kept.size(); ++ia)
            for (std::size_t ib = ia; ib < kept.size(); ++ib) out.push_back(plain_pair(kept[ia], kept[ib], ia == ib, shape));
        return out;
    }
    std::vector<SymmetricDiagram> prepared;
    for (const DiagramTree& tree : kept) prepared.push_back(prepare(tree, shape, reference));
    for (std::size_t ia = 0; ia < kept.size(); ++ia)
        for (std::size_t ib = ia; ib < kept.size(); ++ib) square_pair_with_identical(ia, ib, kept, prepared, list, out);
    return out;
}

bool squared_as_written(const SquaredRecord& record, const DiagramTree& first, const TreeShape& shape) {
    // Squaring a pair depends on nothing but the two diagrams and the
    // subprocess's first one, so the pair squared alone gives its records.
    std::vector<DiagramTree> kept{first};
    // The order counts: first must stay in front to fix the numbering, and a goes before b because
    // pairs are formed with the earlier diagram as A.
    for (const DiagramTree& t : {record.a, record.b})
        if (std::find(kept.begin(), kept.end(), t) == kept.end()) kept.push_back(t);
    for (const SquaredRecord& r : square_subprocess(kept, shape))
        if (r.a == record.a && r.b == record.b && r.leg_map == record.leg_map)
            return r.interference == record.interference && r.weight == record.weight;
    return false;
}

namespace {

std::vector<DiagramTree> kept_diagrams(std::FILE* records, const SubprocessLine& line) {
    std::vector<DiagramTree> kept;
    Bytes bytes(DiagramRecord::size);
    std::fseek(records, line.first * static_cast<long>(DiagramRecord::size), SEEK_SET);
    // The subprocess's records include the deleted ones, so all of them are read and the status of
    // each decides. A short read ends the list with what was read so far.
    for (int i = 0; i < line.total(); ++i) {
        if (std::fread(bytes.data(), 1, bytes.size(), records) != bytes.size()) break;
        DiagramRecord record = DiagramRecord::decode(bytes);
        if (record.status == diagram_status::kept) kept.push_back(record.tree);
    }
    return kept;
}

// The diagram files read and the squared-diagram files written.
struct SquaringFiles {
    std::FILE* lines = nullptr;
    std::FILE* records = nullptr;
    std::FILE* squared_lines = nullptr;
    std::FILE* squared = nullptr;

    // DiskError naming the first file that cannot be opened.
    SquaringFiles() {
        const char* failed = nullptr;
        auto open = [&failed](const char* name, const char* mode) {
            std::FILE* file = std::fopen(tmp_file(name).c_str(), mode);
            if (!file && !failed) failed = name;
            return file;
        };
        lines = open("menup.ch", "rb");
        records = open("proces.tp", "rb");
        squared_lines = open("menuq.ch", "w+b");
        squared = open("csproces.tp", "wb");
        if (!failed) return;
        // A constructor that throws does not run its own destructor, so the files already opened
        // are closed here.
        close();
        throw DiskError(tmp_file(failed));
    }
    ~SquaringFiles() { close(); }
    void close() {
        for (std::FILE** f : {&lines, &records, &squared_lines, &squared}) {
            if (*f) std::fclose(*f);
            *f = nullptr;
        }
    }
};

}  // namespace

SquaringResult square_diagrams(const ProcessData& process, StageProgress<SquaringReport>& progress) {
    SquaringFiles files;
    write_line_header(files.squared_lines, LineFile::squared);
    SquaringReport report{SquaringReport::Event::started, "", 0};
    progress.report(report);

    const TreeShape shape{process.incoming, process.outgoing_count};
    long limit = 1000;
    int squared_lines = 0;
    for (int k = 1;; ++k) {
        std::optional<SubprocessLine> line = subprocess_line_read(files.lines, LineFile::feynman, k);
        if (!line) break;
        if (line->remaining > 0) {
            report.event = SquaringReport::Event::subprocess_begun;
            report.subprocess = line->name;
            progress.report(report);
            std::vector<SquaredRecord> records = square_subprocess(kept_diagrams(files.records, *line), shape);
            if (!records.empty()) {
                // Counts the subprocesses that gave records, so the number can fall behind k when
                // lines of the input are passed over.
                ++squared_lines;
                for (SquaredRecord& r : records) {
                    r.subprocess = squared_lines;
                    Bytes bytes = r.encode();
                    checked_fwrite(bytes.data(), 1, bytes.size(), files.squared);
                }
                // Written before report.squared grows, since that count is still the index of this
                // subprocess's first record. Records are appended without seeking, which keeps
                // count and index equal.
                subprocess_line_write(
                    files.squared_lines, LineFile::squared,
                    {squared_lines, line->name, 0, 0, static_cast<int>(records.size()), report.squared});
                report.squared += static_cast<long>(records.size());
            }
        }
        report.event = SquaringReport::Event::line_done;
        progress.report(report);
        // Looking ahead to line k + 1 avoids the question when nothing is left to do. The limit
        // rises one step per question: at 3500 diagrams it goes from 1000 to 2000, so the next
        // line asks again if another follows.
        if (report.squared > limit && subprocess_line_read(files.lines, LineFile::feynman, k + 1)) {
            if (!progress.go_on(report.squared)) break;
            limit += 1000;
        }
    }
    return {squared_lines, report.squared};
}
