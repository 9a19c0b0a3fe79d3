// Growing tree diagrams from the vertex partner lists, crossing, grouping
// into subprocesses, and the diagram files.
#include "diagrams/generation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "base/memory.h"
#include "base/stage_error.h"
#include "base/work_paths.h"
#include "diagrams/subprocess_lines.h"
#include "model/particles.h"

namespace {

using Entries = std::vector<std::int16_t>;

// What is known of the subtrees hanging from a line of one particle with a
// given number of leaves.
struct SubtreeEntry {
    // unknown means that build has not settled this line yet, none that no subtree fits it. For a
    // single leaf the state can be some while list stays empty.
    enum class State { unknown, none, some } state = State::unknown;
    std::vector<Entries> list;  // the branches below the line, for each admissible subtree
};

struct Branch {
    int particle;
    int leaves;
    // Points into the generator's table_; a std::map does not move its elements, so the pointer
    // holds while further entries are added.
    const SubtreeEntry* entry = nullptr;
};

// The generator of one parton combination.
class Generator {
public:
    // accept gets every complete tree (the root line first); false stops generation.
    Generator(const ProcessData& process, int root, std::vector<ParticleCount> outgoing,
              std::function<bool(const Entries&)> accept)
        : process_(process), root_(root), outgoing_(std::move(outgoing)), accept_(std::move(accept)) {
        leaves_ = process.outgoing_count + (process.incoming == 2 ? 1 : 0);
    }

    void run() { build(root_, leaves_); }
    bool stopped() const { return stopped_; }

private:
    void build(int x, int c);
    void try_split(int x, int c, const std::array<int, 3>& triple, int s, int j, bool& found);
    void combine(int c, const std::vector<Branch>& branches, bool four, SubtreeEntry* entry, bool& found);
    bool check_tree(const Entries& entries, int c) const;
    int named_left(int p) const {
        for (const ParticleCount& pair : outgoing_)
            if (pair.particle == p) return pair.number;
        return 0;
    }

    const ProcessData& process_;
    int root_;
    std::vector<ParticleCount> outgoing_;
    std::function<bool(const Entries&)> accept_;
    int leaves_ = 0;
    std::map<std::pair<int, int>, SubtreeEntry> table_;
    bool stopped_ = false;
};

// Goes through the ways to share c leaves among the partners of x. The branches of a split have
// fewer leaves than c, so the recursion ends and cannot come back to the entry being filled.
// Smaller subtrees are kept in table_; at full size the trees go to accept_ instead.
void Generator::build(int x, int c) {
    SubtreeEntry& entry = table_[{x, c}];
    if (c == 1) {
        // A first, cheap cut: the particle is named as outgoing or its mass alone fits the energy
        // margin. check_tree later adds up the masses and counts the unnamed leaves.
        bool may_end = named_left(x) > 0 || process_.energy_margin - particle(x).mass >= 0.00001;
        entry.state = may_end ? SubtreeEntry::State::some : SubtreeEntry::State::none;
        return;
    }
    bool found = false;
    for (const PartnerTriple& triple : particle(x).partners) {
        const bool four = triple[2] != 0;
        if (four && c < 3) continue;
        // s is the third branch's number of leaves, j the second's, and the first gets c - s - j.
        // s = 0 stands for a three-particle vertex, by which try_split tells the two kinds apart.
        const int s_first = four ? 1 : 0, s_last = four ? c - 2 : 0;
        for (int s = s_first; s <= s_last; ++s) {
            // Equal first and second partners would give mirrored splits, so the second takes at
            // least as many leaves as the first: for c = 5 and s = 0, j runs from 3 to 4, giving 2
            // + 3 and 1 + 4.
            const int j_min = triple[0] == triple[1] ? (c - s + 1) / 2 : 1;
            int j_max = c - s - 1;
            // The same for equal second and third partners: the third takes at least as many
            // leaves as the second. With three equal partners and c = 5 just 1 + 2 + 2 and 1 + 1 +
            // 3 remain.
            if (four && triple[1] == triple[2] && s < c - s - 1) j_max = s;
            for (int j = j_min; j <= j_max; ++j) {
                try_split(x, c, triple, s, j, found);
                if (stopped_) return;
            }
        }
    }
    if (c < leaves_) entry.state = found ? SubtreeEntry::State::some : SubtreeEntry::State::none;
}

void Generator::try_split(int x, int c, const std::array<int, 3>& triple, int s, int j, bool& found) {
    const bool four = s > 0;
    std::vector<Branch> branches{{triple[0], c - j - s}, {triple[1], j}};
    if (four) branches.push_back({triple[2], s});
    // Branches with fewer leaves come first in the stored tree, and are looked up before larger
    // ones are built. The sort is stable, so equal partners side by side with equal leaves stay
    // neighbours, as combine needs to spot them.
    std::stable_sort(branches.begin(), branches.end(), [](const Branch& a, const Branch& b) { return a.leaves < b.leaves; });
    for (Branch& b : branches) {
        auto at = table_.find({b.particle, b.leaves});
        // A pair of particle and leaf count is built on first use and its list reused by later
        // splits. A branch without any subtree rules out the whole split.
        if (at == table_.end() || at->second.state == SubtreeEntry::State::unknown) {
            build(b.particle, b.leaves);
            at = table_.find({b.particle, b.leaves});
        }
        if (at->second.state == SubtreeEntry::State::none) return;
        b.entry = &at->second;
    }
    combine(c, branches, four, c < leaves_ ? &table_[{x, c}] : nullptr, found);
}

// Every combination of one subtree per branch; two neighbouring branches
// drawing from the same list take each unordered pair once.
void Generator::combine(int c, const std::vector<Branch>& branches, bool four, SubtreeEntry* entry, bool& found) {
    // A leaf can be filled in one way although its list is empty; taking list.size() would give no
    // combinations at all.
    auto size = [](const Branch& b) { return b.leaves == 1 ? std::size_t{1} : b.entry->list.size(); };
    auto same = [](const Branch& a, const Branch& b) { return a.particle == b.particle && a.leaves == b.leaves; };
    const std::size_t n3 = four ? size(branches[2]) : 1;
    for (std::size_t i3 = 0; i3 < n3; ++i3) {
        // For equal neighbours the inner index stops at the outer one: a list of 3 subtrees gives
        // 6 pairs instead of 9, and a subtree may still pair with itself.
        const std::size_t n2 = four && same(branches[1], branches[2]) ? i3 + 1 : size(branches[1]);
        for (std::size_t i2 = 0; i2 < n2; ++i2) {
            const std::size_t n1 = same(branches[0], branches[1]) ? i2 + 1 : size(branches[0]);
            for (std::size_t i1 = 0; i1 < n1; ++i1) {
                const std::size_t chosen[3] = {i1, i2, i3};
                Entries entries;
                for (std::size_t b = 0; b < branches.size(); ++b) {
                    const Branch& br = branches[b];
                    if (br.leaves == 1) {
                        entries.push_back(static_cast<std::int16_t>(br.particle));
                    } else {
                        entries.push_back(static_cast<std::int16_t>(-br.particle));
                        const Entries& sub = br.entry->list[chosen[b]];
                        entries.insert(entries.end(), sub.begin(), sub.end());
                    }
                    if (four && b == 0) entries.push_back(0);
                }
                if (!check_tree(entries, c)) continue;
                // Stored lists leave out the line's own entry. It is added with its minus sign
                // when the subtree becomes a branch of a larger tree, or as -root_ for a complete
                // one.
                if (entry) {
                    entry->list.push_back(entries);
                    found = true;
                } else {
                    entries.insert(entries.begin(), static_cast<std::int16_t>(-root_));
                    if (!accept_(entries)) {
                        stopped_ = true;
                        return;
                    }
                }
            }
        }
    }
}

// Whether a (sub)tree can be part of a diagram of the process: its leaves fit
// the named outgoing particles or can be X particles within the energy, and
// its internal lines respect the exclusions.
bool Generator::check_tree(const Entries& entries, int c) const {
    // Works on copies, since the counts start afresh for each tree tried. The line that a subtree
    // hangs from is not among entries; its exclusion is tested once a larger tree includes it.
    std::vector<ParticleCount> left = outgoing_;
    std::array<ParticleCount, 40> limits = process_.exclusions;
    double margin = process_.energy_margin;
    int named = 0;
    for (std::int16_t e : entries) {
        if (e > 0) {
            // A leaf is first matched with a named particle and uses up one of them; a surplus
            // leaf pays its mass out of the margin as an X particle.
            auto pair = std::find_if(left.begin(), left.end(), [&](const ParticleCount& q) { return q.particle == e; });
            if (pair != left.end() && pair->number > 0) {
                --pair->number;
                ++named;
                continue;
            }
            if (is_hidden(e)) return false;
            margin -= particle(e).mass;
            if (margin <= 0.0000001) return false;
        } else if (e < 0) {
            // Particle and antiparticle share one limit, looked up under the smaller number. A
            // limit of 3 lets two such lines pass: it goes to 2, then to 1, and the third line is
            // refused.
            int q = std::min<int>(-e, particle(-e).anti);
            for (ParticleCount& limit : limits) {
                if (limit.particle == 0) break;
                if (limit.particle != q) continue;
                if (limit.number == 1) return false;
                --limit.number;
            }
        }
    }
    // At most inclusive_count leaves may be unnamed: with c = 3 and one X particle, two must
    // match.
    return named >= c - process_.inclusive_count;
}

// --- Crossing: the incoming leaf to the front -----------------------------------

struct Node {
    std::int16_t entry = 0;
    int position = 0;         // in the original encoding, for leaves
    bool four = false;
    std::vector<Node> branches;
};

Node parse_node(const Entries& e, std::size_t& at) {
    Node node{e[at], static_cast<int>(at), false, {}};
    ++at;
    if (node.entry > 0) return node;
    node.branches.push_back(parse_node(e, at));
    if (at < e.size() && e[at] == 0) {
        node.four = true;
        ++at;
        node.branches.push_back(parse_node(e, at));
    }
    node.branches.push_back(parse_node(e, at));
    return node;
}

void serialise(const Node& node, Entries& out) {
    out.push_back(node.entry);
    for (std::size_t b = 0; b < node.branches.size(); ++b) {
        serialise(node.branches[b], out);
        if (node.four && b == 0) out.push_back(0);
    }
}

bool holds(const Node& node, int position) {
    if (node.entry > 0) return node.position == position;
    return std::any_of(node.branches.begin(), node.branches.end(), [&](const Node& b) { return holds(b, position); });
}

// Makes the branch holding the leaf the first at every vertex on its way:
// a three-particle vertex swaps its two branches; a four-particle vertex
// takes (second, first, third) or (third, first, second); its 0 always
// follows the first branch when the tree is written out.
void move_to_front(Node& node, int position) {
    // The node must hold the leaf, or the search for k has no end. For {-1, 2, -3, 4, 5} and
    // position 4 the root gives {-1, -3, 4, 5, 2} and the vertex below it then {-1, -3, 5, 4, 2}.
    if (node.entry > 0) return;
    std::size_t k = 0;
    while (!holds(node.branches[k], position)) ++k;
    if (k > 0) {
        Node chosen = std::move(node.branches[k]);
        node.branches.erase(node.branches.begin() + static_cast<long>(k));
        node.branches.insert(node.branches.begin(), std::move(chosen));
    }
    move_to_front(node.branches[0], position);
}

// A collision's trees: one per leaf that can be the incoming particle.
std::vector<Entries> crossed_copies(const Entries& tree, int crossed) {
    std::vector<Entries> copies;
    for (std::size_t i = 1; i < tree.size(); ++i) {
        if (tree[i] != crossed) continue;
        std::size_t at = 0;
        Node root = parse_node(tree, at);
        move_to_front(root, static_cast<int>(i));
        Entries copy;
        serialise(root, copy);
        // Equal leaves can yield the same tree: {-1, 7, 7} crossed at either 7 is unchanged and is
        // kept once.
        if (std::find(copies.begin(), copies.end(), copy) == copies.end()) copies.push_back(copy);
    }
    return copies;
}

// The diagrams a complete tree gives: itself for a decay, its crossed copies
// for a collision.
std::vector<Entries> tree_copies(const Entries& tree, int crossed) {
    return crossed ? crossed_copies(tree, crossed) : std::vector<Entries>{tree};
}

DiagramTree as_tree(const Entries& e) {
    DiagramTree t;
    // e may have at most 9 entries; those after its end stay 0 from the initialiser, as tree_fits
    // demands.
    std::copy(e.begin(), e.end(), t.entries.begin());
    return t;
}

// --- Grouping and the files ---------------------------------------------------------

// The two files being written, and what is in them so far.
struct Output {
    std::FILE* records = nullptr;
    std::FILE* lines = nullptr;
    int subprocesses = 0;
    long written = 0;

    // DiskError when either file cannot be opened for writing.
    Output() {
        records = std::fopen(tmp_file("proces.tp").c_str(), "wb");
        lines = std::fopen(tmp_file("menup.ch").c_str(), "w+b");
        if (records && lines) return;
        close();
        throw DiskError(tmp_file(records ? "menup.ch" : "proces.tp"));
    }
    ~Output() { close(); }
    // Clears the pointers, so the destructor has nothing left to close after the explicit call at
    // the end of generate_diagrams.
    void close() {
        for (std::FILE** f : {&records, &lines}) {
            if (*f) std::fclose(*f);
            *f = nullptr;
        }
    }
};

// The particles playing the X particles in a tree: its outgoing leaves less
// the named outgoing particles, in decreasing order of position.
std::vector<int> x_players(const ProcessData& process, const DiagramTree& tree) {
    std::vector<int> leaves = outgoing_leaves(tree, {process.incoming, process.outgoing_count});
    for (const ParticleCount& pair : process.outgoing) {
        if (pair.particle == 0) break;
        for (int k = 0; k < pair.number; ++k) {
            // Takes out one leaf per named particle, so a second one of the same kind stays as an
            // X particle: leaves {5, 8, 5} with one 5 named give {8, 5}.
            auto at = std::find(leaves.begin(), leaves.end(), pair.particle);
            if (at != leaves.end()) leaves.erase(at);
        }
    }
    std::sort(leaves.rbegin(), leaves.rend());
    return leaves;
}

std::string subprocess_name(const ProcessData& process, int a, int b, const std::vector<int>& players) {
    std::string name = particle(a).name;
    if (b) name += "," + particle(b).name;
    name += " -> ";
    std::vector<int> out = players;
    for (const ParticleCount& pair : process.outgoing) {
        if (pair.particle == 0) break;
        out.insert(out.end(), static_cast<std::size_t>(pair.number), pair.particle);
    }
    std::sort(out.begin(), out.end());
    for (int p : out) name += particle(p).name + ",";
    name.back() = ' ';
    return name;
}

void write_subprocesses(const ProcessData& process, Output& output, std::vector<DiagramTree> trees, int a, int b) {
    std::vector<std::pair<std::vector<int>, DiagramTree>> keyed;
    for (const DiagramTree& t : trees) keyed.emplace_back(x_players(process, t), t);
    // Brings trees with the same X players together, since the loop below groups just neighbours;
    // equal keys keep their order of generation. Without X particles the keys are all empty and a
    // single subprocess results.
    if (process.inclusive_count > 0)
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    for (std::size_t start = 0; start < keyed.size();) {
        std::size_t end = start;
        while (end < keyed.size() && keyed[end].first == keyed[start].first) ++end;
        const int number = ++output.subprocesses;
        for (std::size_t i = start; i < end; ++i) {
            Bytes bytes = DiagramRecord{keyed[i].second, diagram_status::kept, number}.encode();
            checked_fwrite(bytes.data(), 1, bytes.size(), output.records);
        }
        // written does not include this group yet, so the line records how many diagrams precede
        // its own: groups of 3 and 2 get 0 and 3. The count must be raised after this call.
        subprocess_line_write(output.lines, LineFile::feynman,
                              {number, subprocess_name(process, a, b, keyed[start].first), 0, 0,
                               static_cast<int>(end - start), output.written});
        output.written += static_cast<long>(end - start);
        start = end;
    }
}

std::vector<ParticleCount> outgoing_with(const ProcessData& process, int crossed) {
    std::vector<ParticleCount> list;
    for (const ParticleCount& pair : process.outgoing) {
        if (pair.particle == 0) break;
        list.push_back(pair);
    }
    if (!crossed) return list;
    auto at = std::find_if(list.begin(), list.end(), [&](const ParticleCount& q) { return q.particle == crossed; });
    // The crossed particle may be a named one too: with one 7 named and 7 crossed the generator
    // has to look for two.
    if (at != list.end()) ++at->number;
    else list.push_back({crossed, 1});
    return list;
}

}  // namespace

std::vector<DiagramTree> complete_trees(const ProcessData& process, int a, int crossed) {
    std::vector<DiagramTree> trees;
    Generator generator(process, a, outgoing_with(process, crossed), [&](const Entries& tree) {
        for (const Entries& copy : tree_copies(tree, crossed)) trees.push_back(as_tree(copy));
        return true;
    });
    generator.run();
    return trees;
}

GenerationResult generate_diagrams(const ProcessData& process, StageProgress<GenerationReport>& progress) {
    Output output;
    write_line_header(output.lines, LineFile::feynman);
    GenerationReport counted;
    long limit = 500;
    bool stopped = false;
    const int second_partons = process.incoming == 2 ? process.in[1].count : 1;
    for (int ia = 0; ia < process.in[0].count && !stopped; ++ia) {
        for (int ib = 0; ib < second_partons && !stopped; ++ib) {
            const int a = process.in[0].partons[static_cast<std::size_t>(ia)];
            const int b = process.incoming == 2 ? process.in[1].partons[static_cast<std::size_t>(ib)] : 0;
            const int crossed = b ? particle(b).anti : 0;
            std::vector<DiagramTree> trees;
            Generator generator(process, a, outgoing_with(process, crossed), [&](const Entries& tree) {
                std::vector<Entries> copies = tree_copies(tree, crossed);
                for (const Entries& copy : copies) trees.push_back(as_tree(copy));
                counted.diagrams += static_cast<long>(copies.size());
                progress.report(counted);
                // Tested after a whole tree with its crossed copies, so the count can overshoot:
                // from 499 three copies lead to 502 and a question, and after a yes the next one
                // comes past 1000.
                if (counted.diagrams <= limit) return true;
                if (!progress.go_on(counted.diagrams)) return false;
                limit += 500;
                return true;
            });
            generator.run();
            stopped = generator.stopped();
            // Also reached after a stop: the trees collected until then, the last one included,
            // are still grouped and written before the loops end.
            if (!trees.empty()) write_subprocesses(process, output, std::move(trees), a, b);
        }
    }
    output.close();
    return {output.subprocesses, output.written};
}
