// The Vegas session of the numerical session: the integrand (phase-space
// point, the densities of the beams' structure functions, boost to the lab
// frame, cuts, squared matrix element), the menu that starts iterations
// and sets nCall and Itmx, and the protocol of the iterations on the
// screen; also the defaults every session starts from and the reading of
// the session's tables of cuts and regularizations.
//
// Results are cross sections in pb for collisions and widths in GeV for
// decays, each iteration with its relative error in percent; the mean of
// several iterations is weighted by their inverse variances and comes
// with the chi-squared per degree of freedom.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "numeric/cut_table.h"
#include "numeric/phase_space.h"
#include "numeric/structure_functions.h"

// Current subprocess 1 and its text, the default kinematic scheme, the
// default QCD scale, beams without structure functions, rapidity 0, both
// Breit-Wigner switches off.  Needs the interpreter's
// subprocess table.
void session_defaults();

// The boost along z by rapidity y of particles 1..n of the point:
// E' = E cosh y + pz sinh y, pz' = E sinh y + pz cosh y.
void to_lab_frame(PhaseSpacePoint& point, double y);

// What phase-space generation needs of the current subprocess: its
// particle masses, the energy, the current scheme, the records last read
// from the tables of cuts and regularizations, and for a collision the
// exponents of the beams' structure functions as prepared (beam_exponent
// of structure_functions.h; 0 for a beam without one) with the beam masses
// their kinds give.
KinematicInput kinematic_input(const std::array<double, 2>& beta = {});

// The densities of the beams with structure functions (kinematics.beta
// above 0) at the fractions x1, x2 of the current point, each divided by
// the factor beta (1-x)^(beta-1) that the sampling supplies; the parton
// densities at the QCD scale of the point, which becomes their scale.  The
// weight of make_momenta times this is the hadronic weight.
double beam_densities(const Kinematics& kinematics);
// The same with the given structure functions, whose parton scale it sets.
double beam_densities(const Kinematics& kinematics, StructureFunctionState& functions);

// The names the limits of cuts and the masses and widths of
// regularizations may use: the session parameters 1..P+F by name ("Energy"
// is none of them), and numbers (tokens that begin with a digit).
bool session_parameter_value(const std::string& token, double& value);

// Reads the session's table of cuts (of regularizations) into its records
// for the current subprocess, with the parameter values of now: the first
// faulty row, or nothing.
std::optional<TableRowError> read_session_cuts();
std::optional<TableRowError> read_session_regularizations();

// What every integration of the session checks first: the functions of
// the parameters evaluate (else 1, "Can not evaluate constraints") and the
// cuts read with the values of now (else 2, "Can not evaluate cuts
// limlts"), with message set for the caller to show; 0 when both hold.
int check_constraints_and_cuts(std::string& message);

// A box text without its final line end, to have more lines added.
std::string without_last_line_end(std::string text);

// The Vegas menu for the current subprocess until Esc.  On entry the
// beams' structure functions are prepared: a kind that does not serve the
// beam's particle is switched off, and so is one whose parton grid cannot
// be read, each with a box; the ISR integral of the density goes into the
// protocol.  The range warnings of the parton grids met in a run are
// counted, named in the protocol after it and written to
// results/structure_function_warnings.txt.  The item " Matrix element"
// builds the compiled matrix element and switches to it and back
// (compiled_session.h); the line above the protocol names the one the
// runs use.  Returns 0, or a nonzero
// code with message set for the caller to show ("Can not evaluate
// constraints" 1, "Can not evaluate cuts limlts" 2, "Can not evaluate
// regularization paremeters" 3, "Energy is too small!" -1, a table set
// the kinematic scheme cannot sample or a pole without width inside the
// range of a sampled mass -2).
int vegas_session(std::string& message);
