// The events of event_record.h as HepMC3 ASCII files, written through
// HepMC3's own WriterAscii (HepMC3Writer); this file is the only one that
// uses the HepMC3 library.
//
// Each event is one vertex: the incoming partons (status 4) in, the
// outgoing particles (status 1) out, momenta in GeV and lengths in mm.
// The colour tags are the particle attributes "flow1" (colour) and "flow2"
// (anticolour); the event carries its cross section, its weight, the PDF
// information (parton ids, x, scale, x f(x)), and the attributes
// "signal_process_id", "event_scale", "alphaQCD" and "alphaQED".
#pragma once

#include <memory>
#include <string>

#include "numeric/event_record.h"

class HepMC3Writer final : public EventFileWriter {
public:
    // Creates the temporary beside target and writes the run information;
    // throws DiskError naming target.
    HepMC3Writer(const std::string& target, const EventRun& run);
    ~HepMC3Writer() override;
    void write(const Event& event) override;
    void commit() override;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
