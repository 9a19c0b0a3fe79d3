// The Les Houches Event file writer (see les_houches_writer.h).
#include "numeric/les_houches_writer.h"

#include <cstdio>

namespace {

// Text in an XML comment may not hold "--".
std::string comment_text(std::string text)
{
    // The search restarts after each replacement because the inserted text ends in a hyphen that
    // may meet another: "---" becomes "- --", then "- - -".
    for (std::size_t at; (at = text.find("--")) != std::string::npos;) text.replace(at, 2, "- -");
    return text;
}

// Everything here sits inside one XML comment, so each text taken from the run has to pass through
// comment_text; a raw "--" would make the header malformed.
void write_header(std::FILE* out, const EventRun& run)
{
    std::fprintf(out, "<LesHouchesEvents version=\"3.0\">\n<header>\n<!--\n");
    std::fprintf(out, " Unweighted events of Quorvel\n Model:   %s\n Process: %s\n", comment_text(run.model).c_str(),
                 comment_text(run.process_text).c_str());
    for (int beam = 0; beam < 2; ++beam)
        if (!run.structure_functions[static_cast<std::size_t>(beam)].empty())
            std::fprintf(out, " Beam %d:  %s\n", beam + 1,
                         comment_text(run.structure_functions[static_cast<std::size_t>(beam)]).c_str());
    std::fprintf(out, " Cross section %.10e +- %.4e pb\n", run.cross_section, run.error);
    for (const EventProcess& p : run.processes)
        std::fprintf(out, " Subprocess %d: %s  %.10e +- %.4e pb\n", p.number, comment_text(p.text).c_str(),
                     p.cross_section, p.error);
    std::fprintf(out, "-->\n</header>\n");
}

// The last number of the first line is the count of subprocess lines that follow; both come from
// run.processes and must stay in step.
void write_init(std::FILE* out, const EventRun& run)
{
    std::fprintf(out, "<init>\n%d %d %.10e %.10e %d %d %d %d 3 %zu\n", run.beam_pdg[0], run.beam_pdg[1],
                 run.beam_energy[0], run.beam_energy[1], run.pdf_group[0], run.pdf_group[1], run.pdf_set[0],
                 run.pdf_set[1], run.processes.size());
    for (const EventProcess& p : run.processes)
        std::fprintf(out, "%.10e %.10e %.10e %d\n", p.cross_section, p.error, run.cross_section, p.number);
    std::fprintf(out, "</init>\n");
}

}  // namespace

// The file is written strictly in sequence, so header and init block go out here, before any event
// can be added.
LesHouchesWriter::LesHouchesWriter(const std::string& target, const EventRun& run)
    : file_(target)
{
    write_header(file_.file(), run);
    write_init(file_.file(), run);
}

void LesHouchesWriter::write(const Event& event)
{
    std::FILE* out = file_.file();
    std::fprintf(out, "<event>\n%zu %d %.10e %.10e %.10e %.10e\n", event.particles.size(), event.process, event.weight,
                 event.scale, event.alpha_qed, event.alpha_s);
    // Seventeen significant digits let a double be read back unchanged, which keeps momenta and
    // masses consistent.
    for (const EventParticle& p : event.particles)
        std::fprintf(out, "%d %d %d %d %d %d %.16e %.16e %.16e %.16e %.16e 0 9\n", p.pdg, p.status, p.mothers[0],
                     p.mothers[1], p.colours[0], p.colours[1], p.momentum.px, p.momentum.py, p.momentum.pz,
                     p.momentum.e, p.mass);
    // One positive density is enough for the tag, which then describes both beams. It reads
    // particles[0] and particles[1], so such an event must list its two incoming partons first.
    if (event.x_density[0] > 0 || event.x_density[1] > 0)
        std::fprintf(out, "<pdfinfo p1=\"%d\" p2=\"%d\" x1=\"%.16e\" x2=\"%.16e\" scale=\"%.10e\">%.10e %.10e</pdfinfo>\n",
                     event.particles[0].pdg, event.particles[1].pdg, event.x[0], event.x[1], event.scale,
                     event.x_density[0], event.x_density[1]);
    std::fprintf(out, "</event>\n");
}

// The closing tag has to be written before the file is committed, and no event may follow it.
void LesHouchesWriter::commit()
{
    std::fprintf(file_.file(), "</LesHouchesEvents>\n");
    file_.commit();
}
