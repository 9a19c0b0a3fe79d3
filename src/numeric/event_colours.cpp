// Choosing the colour flow of an event (see event_colours.h).
#include "numeric/event_colours.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "base/records.h"
#include "base/work_paths.h"
#include "diagrams/subprocess_lines.h"
#include "model/particles.h"
#include "numeric/interpreter.h"

namespace {

// Owns the handle for one scope, so every early return of event_colours closes both files. A
// failed open leaves file null, which the caller must test before reading.
struct OpenFile {
    std::FILE* file;
    explicit OpenFile(const std::string& path) : file(std::fopen(path.c_str(), "rb")) {}
    ~OpenFile()
    {
        if (file) std::fclose(file);
    }
};

std::optional<SquaredRecord> read_squared(std::FILE* file, long index)
{
    // Records have a fixed size and index counts from 0, so the offset is a plain product. A
    // failed seek or a short read gives nothing instead of a half-filled record.
    Bytes bytes(SquaredRecord::size);
    if (std::fseek(file, index * static_cast<long>(SquaredRecord::size), SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return std::nullopt;
    return SquaredRecord::decode(bytes);
}

// A = B joined leaf to leaf in order: a diagram squared with itself.
bool diagonal(const SquaredRecord& record, int outgoing)
{
    // Equal trees are not enough: the leaves must also be joined in order. With three outgoing
    // particles leg_map has to begin 1, 2, 3; with 2, 1, 3 the record is an interference between
    // exchanged particles.
    if (!(record.a == record.b)) return false;
    for (int i = 0; i < outgoing; ++i)
        if (record.leg_map[static_cast<std::size_t>(i)] != i + 1) return false;
    return true;
}

// Every relabelling of the momentum numbers 1..n that exchanges outgoing
// particles of the same name only, the identity first.
std::vector<std::vector<int>> identical_relabellings(const SubprocessEntry& entry)
{
    const int n = entry.count();
    std::vector<int> outgoing;
    for (int m = entry.nin + 1; m <= n; ++m) outgoing.push_back(m);
    std::vector<std::vector<int>> relabellings;
    // next_permutation goes through all orders only from the ascending one, which is also why the
    // identity comes first. For two incoming and two outgoing particles of one name the results
    // are {0,1,2,3,4} and {0,1,2,4,3}; if the outgoing names differ, only the first remains.
    std::vector<int> order = outgoing;
    do {
        std::vector<int> relabelling(static_cast<std::size_t>(n) + 1);
        for (int m = 0; m <= entry.nin; ++m) relabelling[static_cast<std::size_t>(m)] = m;
        bool same_names = true;
        for (std::size_t i = 0; i < outgoing.size(); ++i) {
            relabelling[static_cast<std::size_t>(outgoing[i])] = order[i];
            same_names = same_names && entry.names[static_cast<std::size_t>(outgoing[i] - 1)] ==
                                           entry.names[static_cast<std::size_t>(order[i] - 1)];
        }
        if (same_names) relabellings.push_back(std::move(relabelling));
    } while (std::next_permutation(order.begin(), order.end()));
    return relabellings;
}

std::vector<InternalLine> relabelled(std::vector<InternalLine> lines, const std::vector<int>& relabelling)
{
    // Bit m - 1 of the mask stands for momentum m. Exchanging 3 and 4 turns a line carrying 1 and
    // 3 (binary 0101) into one carrying 1 and 4 (1001).
    for (InternalLine& line : lines) {
        unsigned momenta = 0;
        for (std::size_t m = 1; m < relabelling.size(); ++m)
            if (line.momenta & (1u << (m - 1))) momenta |= 1u << (relabelling[m] - 1);
        line.momenta = momenta;
    }
    // Sorting makes the result independent of the order of the lines, so event_colours can compare
    // whole diagrams as set keys.
    std::sort(lines.begin(), lines.end());
    return lines;
}

ColourFlow relabelled(const ColourFlow& flow, const std::vector<int>& relabelling)
{
    // Starting from a copy gives tags its full size and keeps entry 0, which the loop does not
    // touch.
    ColourFlow moved{flow.tags};
    for (std::size_t m = 1; m < relabelling.size(); ++m)
        moved.tags[static_cast<std::size_t>(relabelling[m])] = flow.tags[m];
    return moved;
}

// Flows are only ever appended, so indices already handed out to diagrams stay valid, and equal
// flows of different diagrams share one index.
int flow_index(std::vector<ColourFlow>& flows, ColourFlow flow)
{
    const auto found = std::find(flows.begin(), flows.end(), flow);
    if (found != flows.end()) return static_cast<int>(found - flows.begin());
    flows.push_back(std::move(flow));
    return static_cast<int>(flows.size()) - 1;
}

}  // namespace

EventColours event_colours(int s, const TreeShape& shape)
{
    const SubprocessEntry& entry = interpreter.subprocesses[static_cast<std::size_t>(s - 1)];
    EventColours colours;
    for (const std::string& name : entry.names)
        if (particle(find_particle(name)).colour != 1) colours.coloured = true;
    if (!colours.coloured) return colours;
    OpenFile squared(tmp_file("csproces.tp")), lines(tmp_file("menuq.ch"));
    // Without either file the result is coloured but has no flows, and choose_colour_flow then
    // returns nothing.
    if (!squared.file || !lines.file) return colours;
    const std::optional<SubprocessLine> line = subprocess_line_read(lines.file, LineFile::squared, entry.subprocess);
    if (!line) return colours;
    const std::vector<std::vector<int>> relabellings = identical_relabellings(entry);
    std::set<std::vector<InternalLine>> seen;
    for (std::size_t term = 0; term < entry.diagrams.size(); ++term) {
        const int k = entry.diagrams[term].squared_diagram;
        if (k < 1 || k > line->total()) continue;
        // k counts from 1 within the subprocess while records count from 0 in the file: with first
        // 10 and k 3, record 12 is read.
        const std::optional<SquaredRecord> record = read_squared(squared.file, line->first + k - 1);
        if (!record || !squared_record_fits(*record, shape) || !diagonal(*record, shape.outgoing)) continue;
        const std::vector<ColourFlow> flows = diagram_colour_flows(record->a, shape);
        if (flows.empty()) continue;
        const std::vector<InternalLine> internal = internal_lines(record->a, shape);
        for (const std::vector<int>& relabelling : relabellings) {
            // The set spans all diagrams and relabellings, so each distinct diagram enters once. A
            // line carrying momenta 3 and 4 (binary 1100) is unchanged when they are exchanged, so
            // a diagram with just that line is not added a second time.
            if (!seen.insert(relabelled(internal, relabelling)).second) continue;
            EventColours::Diagram diagram{term, relabelling, {}};
            for (const ColourFlow& flow : flows)
                diagram.flows.push_back(flow_index(colours.flows, relabelled(flow, relabelling)));
            std::sort(diagram.flows.begin(), diagram.flows.end());
            // flow_probabilities divides a diagram's weight by its number of flows, so a repeated
            // index would give that flow a double share.
            diagram.flows.erase(std::unique(diagram.flows.begin(), diagram.flows.end()), diagram.flows.end());
            colours.diagrams.push_back(std::move(diagram));
        }
    }
    return colours;
}

std::vector<double> flow_probabilities(const EventColours& colours, int s, const std::vector<FourVector>& momenta,
                                       int& status)
{
    status = 0;
    // The squared diagrams at the momenta of each relabelling met.
    std::map<std::vector<int>, std::vector<double>> values;
    std::vector<double> weights;
    double total = 0;
    for (const EventColours::Diagram& d : colours.diagrams) {
        auto at = values.find(d.relabelling);
        // Diagrams with the same relabelling share one evaluation, since diagram_values returns
        // the values of all terms at once.
        if (at == values.end()) {
            std::vector<FourVector> moved(momenta.size());
            // The stored diagram's particle m takes the momentum of the event's particle
            // relabelling[m]. With {0,1,2,4,3}, moved[2] gets momenta[3] and moved[3] gets
            // momenta[2].
            for (std::size_t m = 1; m < d.relabelling.size(); ++m)
                moved[m - 1] = momenta[static_cast<std::size_t>(d.relabelling[m] - 1)];
            at = values.emplace(d.relabelling, diagram_values(s, moved, status)).first;
            if (status != 0) return {};
        }
        weights.push_back(std::fabs(at->second[d.term]));
        total += weights.back();
    }
    // This also avoids a division by zero below. Without any diagrams the weights stay empty and
    // the last loop does not run.
    if (total == 0) {
        weights.assign(weights.size(), 1);
        total = static_cast<double>(weights.size());
    }
    std::vector<double> probabilities(colours.flows.size(), 0);
    for (std::size_t d = 0; d < colours.diagrams.size(); ++d) {
        const std::vector<int>& flows = colours.diagrams[d].flows;
        // With weights 3 and 1, where the first diagram has flows 0 and 1 and the second only flow
        // 1, flow 0 gets 3/4/2 = 0.375 and flow 1 gets 0.375 + 0.25 = 0.625.
        for (int f : flows)
            probabilities[static_cast<std::size_t>(f)] += weights[d] / total / static_cast<double>(flows.size());
    }
    return probabilities;
}

std::optional<int> choose_colour_flow(const EventColours& colours, int s, const std::vector<FourVector>& momenta,
                                      const VegasRandom& random, int& status)
{
    status = 0;
    // Returning here, or on a failed evaluation below, takes no number from random, so the
    // caller's stream does not advance.
    if (colours.flows.empty()) return std::nullopt;
    const std::vector<double> probabilities = flow_probabilities(colours, s, momenta, status);
    if (status != 0) return std::nullopt;
    // Rounding may leave r above the sum: the last possible flow takes it.
    double r = random();
    int last = 0;
    for (std::size_t f = 0; f < probabilities.size(); ++f) {
        // Skipping impossible flows keeps last on one that can occur. With probabilities 0.375 and
        // 0.625 and r = 0.5, the first step leaves r = 0.125, which selects flow 1.
        if (probabilities[f] == 0) continue;
        if (r < probabilities[f]) return static_cast<int>(f);
        r -= probabilities[f];
        last = static_cast<int>(f);
    }
    return last;
}
