// The walk over the stored results (see result_walk.h).
#include "output/result_walk.h"

#include "base/work_paths.h"
#include "diagrams/decode.h"
#include "diagrams/subprocess_lines.h"
#include "model/particles.h"

namespace {

// Reads the catalog, the archive, the subprocess lines and the squared records side by side and
// hands each stored diagram that can be read to the writer's callbacks, grouped by subprocess. The
// lines with calculated diagrams set the outer order and the catalog entries the inner one; a
// catalog record leads to its squared record by position and to its result in the archive. No
// callback is made for a subprocess until a first result of it has been read.
struct WalkFiles {
    std::FILE* catalog = std::fopen(tmp_file("catalog.tp").c_str(), "rb");
    std::FILE* archive = std::fopen(tmp_file("archive.bt").c_str(), "rb");
    std::FILE* lines = std::fopen(tmp_file("menuq.ch").c_str(), "rb");
    std::FILE* squared = std::fopen(tmp_file("csproces.tp").c_str(), "rb");
    ~WalkFiles() {
        for (std::FILE* f : {catalog, archive, lines, squared})
            if (f) std::fclose(f);
    }
    bool open() const { return catalog && archive && lines && squared; }
};

// A record that cannot be read in full is decoded from zero bytes, so no half-filled buffer is
// taken for a diagram. The index counts from 0.
SquaredRecord read_squared(std::FILE* file, long index) {
    Bytes bytes(SquaredRecord::size);
    std::fseek(file, index * static_cast<long>(SquaredRecord::size), SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.assign(SquaredRecord::size, 0);
    return SquaredRecord::decode(bytes);
}

// The external particles as the decoded diagram numbers their momenta; an
// incoming leg carries the antiparticle away from its vertex.
SubprocessParticles particles_of(const SquaredDiagram& d, const TreeShape& shape) {
    // Entry 0 stays unused so that momentum numbers serve as indices; 2 incoming and 3 outgoing
    // legs need 6 entries.
    std::vector<int> by_momentum(static_cast<std::size_t>(shape.incoming + shape.outgoing + 1), 0);
    for (int v = 1; v <= d.left; ++v)
        for (int l = 1; l <= d.valence[static_cast<std::size_t>(v)]; ++l) {
            const Leg& leg = d.leg(v, l);
            // Incoming legs carry negative momentum numbers, hence the change of sign in the
            // index.
            if (leg.flags == leg_flag::incoming) by_momentum[static_cast<std::size_t>(-leg.momentum)] = particle(leg.particle).anti;
            else if (leg.flags == leg_flag::outgoing) by_momentum[static_cast<std::size_t>(leg.momentum)] = leg.particle;
        }
    SubprocessParticles p;
    p.incoming.assign(by_momentum.begin() + 1, by_momentum.begin() + 1 + shape.incoming);
    p.outgoing.assign(by_momentum.begin() + 1 + shape.incoming, by_momentum.end());
    return p;
}

}  // namespace

int SubprocessParticles::at(int momentum) const {
    // With two incoming particles, momentum 3 gives k = 2 and so outgoing[0].
    const std::size_t k = static_cast<std::size_t>(momentum - 1);
    return k < incoming.size() ? incoming[k] : outgoing[k - incoming.size()];
}

int for_each_result(const ResultWalk& walk, const WriterInput& input, StageProgress<WalkReport>& progress) {
    const TreeShape shape = input.shape();
    const ResultLimits limits = result_limits(input.parameters, input.particles());
    WalkFiles files;
    if (!files.open()) return 0;
    const std::vector<CatalogEntry> catalog = read_catalog(files.catalog, files.archive, limits).entries;
    std::vector<SubprocessLine> lines;
    for (int k = 1; auto line = subprocess_line_read(files.lines, LineFile::squared, k); ++k)
        if (line->calculated != 0) lines.push_back(*line);
    WalkReport how_far;
    for (const SubprocessLine& line : lines) how_far.total += line.calculated;
    progress.report(how_far);
    bool stopped = false;
    for (const SubprocessLine& line : lines) {
        SubprocessParticles particles;
        for (const CatalogEntry& entry : catalog) {
            if (entry.record.subprocess != line.number) continue;
            DiagramResult d;
            d.catalog = entry.record;
            // The squared records of a subprocess stand in a row from line.first and diagram
            // numbers start at 1: with first 10, diagram 3 is record 12.
            d.record = read_squared(files.squared, line.first + entry.record.diagram - 1);
            d.diagram = decode_squared(d.record, shape);
            if (!read_stored_result(files.archive, entry.record, limits, d.result)) continue;
            // Subprocess 0 means not yet begun. The same test after the loop keeps begin and end
            // paired when no result could be read.
            if (particles.subprocess == 0) {
                particles = particles_of(d.diagram, shape);
                particles.subprocess = line.number;
                particles.calculated = line.calculated;
                walk.begin_subprocess(particles);
            }
            walk.per_diagram(d);
            // Entries skipped above are not counted, so done can end below total.
            ++how_far.done;
            progress.report(how_far);
            if (progress.stop_requested()) {
                stopped = true;
                break;
            }
        }
        if (particles.subprocess != 0) walk.end_subprocess(particles);
        if (stopped) return 0;
    }
    return 1;
}
