// HepMC3 ASCII files of events (see hepmc3_output.h).
#include "numeric/hepmc3_output.h"

#include <HepMC3/Attribute.h>
#include <HepMC3/GenCrossSection.h>
#include <HepMC3/GenEvent.h>
#include <HepMC3/GenParticle.h>
#include <HepMC3/GenPdfInfo.h>
#include <HepMC3/GenRunInfo.h>
#include <HepMC3/GenVertex.h>
#include <HepMC3/WriterAscii.h>

#include <cstdio>
#include <ostream>
#include <streambuf>

#include "base/safe_file.h"

namespace {

// A stream buffer writing into the temporary of a SafeFile, so that the
// file's own checks of every write and its rename stay in force.  Once
// detached (the file closed) it takes what comes and writes nothing: the
// writer's destructor ends the listing once more.
class FileBuffer : public std::streambuf {
public:
    // No put area is set, so the stream hands each write straight to overflow or xsputn and this
    // class holds back no characters.
    explicit FileBuffer(std::FILE* file) : file_(file) {}
    void detach() { file_ = nullptr; }

protected:
    int_type overflow(int_type c) override
    {
        // An eof argument carries no character to write, so it is answered with a value that means
        // success.
        if (traits_type::eq_int_type(c, traits_type::eof()) || !file_) return traits_type::not_eof(c);
        return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        if (!file_) return count;
        // A short count tells the stream that the write failed.
        return static_cast<std::streamsize>(std::fwrite(text, 1, static_cast<std::size_t>(count), file_));
    }

private:
    std::FILE* file_;
};

// Status codes of HepMC3's convention.
constexpr int beam_status = 4, final_status = 1;

}  // namespace

// Members are built in declaration order and destroyed in reverse: the writer needs the stream,
// the stream the buffer, and the buffer the open file. On destruction the writer therefore still
// finds its stream and file alive when it ends the listing.
struct HepMC3Writer::Parts {
    SafeFile file;
    FileBuffer buffer;
    std::ostream stream;
    std::shared_ptr<HepMC3::GenRunInfo> run_info = std::make_shared<HepMC3::GenRunInfo>();
    HepMC3::WriterAscii writer;
    double cross_section, error;
    std::array<int, 2> pdf_set;
    long events = 0;

    Parts(const std::string& target, const EventRun& run)
        : file(target), buffer(file.file()), stream(&buffer), writer(stream, described(run_info, run)),
          cross_section(run.cross_section), error(run.error), pdf_set(run.pdf_set)
    {
    }

    // Fills the run information before the writer's constructor receives it, since that
    // constructor already prints it.
    static std::shared_ptr<HepMC3::GenRunInfo> described(std::shared_ptr<HepMC3::GenRunInfo> info,
                                                         const EventRun& run)
    {
        info->set_weight_names({"Default"});
        info->tools().push_back({"Quorvel", "", run.model + ": " + run.process_text});
        return info;
    }
};

HepMC3Writer::HepMC3Writer(const std::string& target, const EventRun& run)
    : parts_(std::make_unique<Parts>(target, run))
{
}

// Defined here because unique_ptr can delete Parts only where the type is complete.
HepMC3Writer::~HepMC3Writer() = default;

void HepMC3Writer::write(const Event& event)
{
    using namespace HepMC3;
    GenEvent out(parts_->run_info, Units::GEV, Units::MM);
    // Incremented before use, so the first event is number 1.
    out.set_event_number(static_cast<int>(++parts_->events));
    auto vertex = std::make_shared<GenVertex>();
    // Runs parallel to event.particles, so index k finds the same particle in both when the colour
    // tags are attached.
    std::vector<GenParticlePtr> particles;
    for (const EventParticle& p : event.particles) {
        const bool incoming = p.status == event_status::incoming;
        // Energy goes last here, while the program's own vector holds it first. The qualifier is
        // needed because the using directive makes a bare FourVector ambiguous.
        auto made = std::make_shared<GenParticle>(HepMC3::FourVector(p.momentum.px, p.momentum.py, p.momentum.pz,
                                                                     p.momentum.e),
                                                  p.pdg, incoming ? beam_status : final_status);
        // Stores the record's mass, which would otherwise be derived from the momentum with its
        // rounding.
        made->set_generated_mass(p.mass);
        if (incoming) vertex->add_particle_in(made);
        else vertex->add_particle_out(made);
        particles.push_back(made);
    }
    out.add_vertex(vertex);
    // Attributes of particles need the particles inside the event.
    for (std::size_t k = 0; k < particles.size(); ++k)
        for (int side = 0; side < 2; ++side)
            if (const int tag = event.particles[k].colours[static_cast<std::size_t>(side)])
                particles[k]->add_attribute(side == 0 ? "flow1" : "flow2", std::make_shared<IntAttribute>(tag));
    // One value, matching the single weight name "Default" of the run information.
    out.weights() = {event.weight};
    auto cross_section = std::make_shared<GenCrossSection>();
    // Attached before its numbers are set, because it sizes its lists by the weights of the event
    // it belongs to.
    out.set_cross_section(cross_section);
    cross_section->set_cross_section(parts_->cross_section, parts_->error);
    auto pdf = std::make_shared<GenPdfInfo>();
    // In a decay the second particle is already outgoing, so id2 becomes 0. The list must hold at
    // least one particle, the first one incoming.
    const int id2 = event.particles.size() > 1 && event.particles[1].status == event_status::incoming
                        ? event.particles[1].pdg
                        : 0;
    pdf->set(event.particles[0].pdg, id2, event.x[0], event.x[1], event.scale, event.x_density[0],
             event.x_density[1], parts_->pdf_set[0], parts_->pdf_set[1]);
    out.set_pdf_info(pdf);
    out.add_attribute("signal_process_id", std::make_shared<IntAttribute>(event.process));
    out.add_attribute("event_scale", std::make_shared<DoubleAttribute>(event.scale));
    out.add_attribute("alphaQCD", std::make_shared<DoubleAttribute>(event.alpha_s));
    out.add_attribute("alphaQED", std::make_shared<DoubleAttribute>(event.alpha_qed));
    parts_->writer.write_event(out);
    parts_->stream.flush();
}

void HepMC3Writer::commit()
{
    // The order matters: close writes the closing line while the buffer still reaches the file,
    // and detaching before the file's commit keeps the writer's destructor from using a closed
    // FILE.
    parts_->writer.close();
    parts_->stream.flush();
    parts_->buffer.detach();
    parts_->file.commit();
}
