// The menus of the numerical session: its entry from the output menu, the
// top-level loop and main menu, the choice of the subprocess, the state of
// the incoming beams (IN state), the model parameters, the Breit-Wigner
// switches, the tables of cuts and regularizations, and the scan of a
// result over one parameter.
//
// Energies and momenta are in GeV; the energy is sqrt(s) of the collision
// in its centre-of-mass frame (session parameter 0).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "diagrams/process.h"
#include "model/parameters.h"
#include "terminal/screen.h"

// The entry from the output menu: loads the stored results of process with
// the model's parameters and, when that works, runs the session (which
// starts at the process's energy and keeps the parameter values the user
// sets), else says why not.  The interpreter's energy and the screen are
// as before afterwards.
void numerical_session(const ProcessData& process, std::vector<Parameter>& parameters);

// Session defaults, then the main menu until the exit question is answered
// yes; the heading names the process by its text.
void session_loop(const std::string& process_text);

// The ten items of the numerical session until Esc.
void main_menu();

// With more than one subprocess: the menu of subprocesses; the chosen one
// becomes current.
void choose_subprocess();

// Beam momenta in the lab frame; leaving sets the energy and the rapidity.
// Collisions only.
void in_state_menu();

// Menu of the model parameters at (x, y); a chosen independent parameter
// gets a new value.  0 when the first value input was cancelled (nothing
// re-evaluated), else 1 after the functions were evaluated successfully.
int edit_parameters(int x, int y);

// The menu of session parameters: with_energy adds "Energy" (parameter 0),
// with_functions the dependent parameters (marked "*"), which cannot be
// chosen.  Returns the chosen parameter number, or -1 for Esc or a
// function.  saved and position keep the menu's place between calls; after
// a choice the collapsed menu stays until the caller restores saved.
int choose_parameter(int x, int y, bool with_energy, bool with_functions, const std::string& help, SavedRect& saved,
                     int& position);

// A result of the session at the current parameter values; status becomes
// an evaluation status code (0 when the value is good).
using ScanFunction = std::function<double(int& status)>;

// Evaluates a result at N equidistant values of a chosen parameter between
// a minimum and a maximum and plots them against it (the plot's menu writes
// the table and the LaTeX picture).  The parameter gets its earlier value
// back afterwards.
void parameter_scan(const ScanFunction& evaluate, const std::string& title, const std::string& y_name);

// The work of a scan, without a screen: evaluate at count equidistant values
// of session parameter k from lo to hi, the functions of the parameters
// evaluated at each.  The first nonzero status ends it (scan_constraints when
// the functions cannot be evaluated; user_break when stop(points done) says
// so after a point); values holds the points before it.  The parameter gets
// its earlier value back afterwards.
struct ScanOutcome {
    std::vector<double> values;
    int status = 0;
};
ScanOutcome scan_parameter(int k, double lo, double hi, int count, const ScanFunction& evaluate,
                           const std::function<bool(int done)>& stop);

// Beam momenta in the lab frame, GeV, beam 1 along +z and beam 2 along -z,
// with the masses of the current subprocess's incoming particles: sets the
// energy to the pair's invariant mass and the rapidity to that of its
// centre-of-mass frame.  0, or the beam (1 or 2) of a massless particle
// without a positive momentum, and then nothing changes.
int set_beam_momenta(double p1, double p2);

// The box that names an evaluation status (evaluation_status codes).
void show_status_message(int code);

// Toggles the two Breit-Wigner switches until Esc.
void breit_wigner_menu();
