// The session state file tmp/safe: one record of 1280 bytes that lets a later
// run continue where this one stopped (model, process, subprocess counts,
// stage).  Integers are 32-bit and reals IEEE doubles, little-endian; texts
// are zero-terminated in fixed slots whose unused bytes are zero.
//
//    0  int         current model number
//    4  92 bytes    first incoming particle: name[8], count, 20 partons
//   96  92 bytes    second incoming particle
//  188  40 pairs    outgoing (particle, multiplicity), ended by particle 0
//  508  40 pairs    exclusions (particle, limit), ended by particle 0
//  828  int         incoming count        832  int  outgoing count
//  836  int         X count               840  double energy (GeV)
//  848  double      energy above threshold
//  856  text[81]    process               937  text[81] partons of beam 1
// 1018  text[81]    partons of beam 2    1099  text[81] energy as typed
// 1180  text[84]    exclusions as typed
// 1264  int  Feynman subprocesses   1268  int  squared subprocesses
// 1272  int  stage                  1276  reserved (zero)
#pragma once

#include <optional>
#include <string>

#include "base/records.h"
#include "diagrams/process.h"

constexpr std::size_t session_record_size = 1280;

// The record of the current session with the given stage.
Bytes encode_session(int stage);
// Takes a record into the session; nothing when it is not a record this
// program could have written (then nothing was changed).
std::optional<int> decode_session(const Bytes& record);

// Writes tmp/safe; a file that cannot be written is reported in a box.
void save_session(int stage);
// Reads tmp/safe and returns its stage.  Without a file, or with one that
// cannot be trusted (said in a box), the defaults are set and 0 is returned.
int load_session();
// Whether a process read from the file names only particles of the model
// now loaded, in numbers process input allows (at most 2 incoming and 6
// particles in all, beams of at most 20 partons, lists of pairs with
// numbers of at least 1).
bool process_fits_model(const ProcessData& process);
// A saved session that cannot be used: a box names the file and says why,
// and the defaults are set, so that the session starts anew.
void reject_saved_session(const std::string& why);
