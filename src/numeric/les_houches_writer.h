// Our writer of Les Houches Event files, version 3 (LesHouchesWriter): the
// <header> with the run's description as a comment, the <init> block with
// the beams, the parton densities and every subprocess's cross section,
// one <event> block per event, and the closing tag on commit.
//
// The numbers are those of the Les Houches accord: the init line
//   IDBMUP(1,2) EBMUP(1,2) PDFGUP(1,2) PDFSUP(1,2) IDWTUP NPRUP
// with IDWTUP = 3 (unweighted events of equal weight), then per subprocess
//   XSECUP XERRUP XMAXUP LPRUP   (pb; XMAXUP the run's event weight);
// an event line  NUP IDPRUP XWGTUP SCALUP AQEDUP AQCDUP  and per particle
//   IDUP ISTUP MOTHUP(1,2) ICOLUP(1,2) PUP(1..5) VTIMUP SPINUP
// with PUP = px py pz E m (GeV), VTIMUP 0 and SPINUP 9 (unpolarised).  An
// event of beams with structure functions adds a
//   <pdfinfo p1 p2 x1 x2 scale>x1 f1(x1) x2 f2(x2)</pdfinfo>  tag.
#pragma once

#include <string>

#include "base/safe_file.h"
#include "numeric/event_record.h"

class LesHouchesWriter final : public EventFileWriter {
public:
    // Creates the temporary beside target and writes the header and the
    // init block; throws DiskError naming target.
    LesHouchesWriter(const std::string& target, const EventRun& run);
    void write(const Event& event) override;
    void commit() override;

private:
    SafeFile file_;
};
