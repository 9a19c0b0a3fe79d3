// The 2->2 session of the numerical session: the total cross section of the
// current subprocess as the integral of dsigma/dcos(theta) over the cosine
// range the angle cuts leave, by the adaptive Simpson rule at a precision
// the user sets; the angular dependence plotted; and the scans of the cross
// section and of the forward-backward asymmetry over one parameter.
// theta is the angle between particles 1 and 3 in the centre-of-mass frame;
// cross sections are in pb.
#pragma once

#include <string>

// Until Esc: 0.  1 when the functions cannot be evaluated, 2 when the cut
// table cannot be read; message is then the text for the caller to show
// ("Can not evaluate constraints", "Can not evaluate cuts limlts", each
// followed by the reason on lines of its own, "$" between them).
int two_to_two_session(std::string& message);
