// Saving and restoring the session state record.
#include "session/session_state.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/safe_file.h"
#include "base/stage_error.h"
#include "diagrams/process.h"
#include "model/particles.h"
#include "session/session.h"
#include "terminal/dialogs.h"

namespace {

// An 8-byte name, a 4-byte count and twenty 4-byte parton numbers: 8 + 4 + 80 = 92.
constexpr std::size_t in_particle_size = 92;
// Must equal the length of the pair arrays below. At 8 bytes a pair one list fills 320 bytes, so
// the list at 188 ends where the next begins, at 508.
constexpr int max_pairs = 40;
// The highest of the stage numbers, calculation_failed. A new stage above it needs this raised, or
// plausible() rejects the records that carry it.
constexpr int max_stage = 9;

void put_in_particle(Bytes& r, std::size_t at, const InParticle& p) {
    put_text(r, at, 8, p.name);
    put_int32(r, at + 8, p.count);
    for (int i = 0; i < 20; ++i) put_int32(r, at + 12 + 4 * i, p.partons[i]);
}

InParticle get_in_particle(const Bytes& r, std::size_t at) {
    InParticle p;
    p.name = get_text(r, at, 8);
    p.count = get_int32(r, at + 8);
    for (int i = 0; i < 20; ++i) p.partons[i] = get_int32(r, at + 12 + 4 * i);
    return p;
}

void put_pairs(Bytes& r, std::size_t at, const std::array<ParticleCount, 40>& pairs) {
    for (int i = 0; i < max_pairs; ++i) {
        put_int32(r, at + 8 * i, pairs[i].particle);
        put_int32(r, at + 8 * i + 4, pairs[i].number);
    }
}

std::array<ParticleCount, 40> get_pairs(const Bytes& r, std::size_t at) {
    std::array<ParticleCount, 40> pairs{};
    for (int i = 0; i < max_pairs; ++i) pairs[i] = {get_int32(r, at + 8 * i), get_int32(r, at + 8 * i + 4)};
    return pairs;
}

bool in_range(int value, int low, int high) { return value >= low && value <= high; }

// Whether a text slot holds its terminator, as every slot written does.
bool terminated(const Bytes& r, std::size_t at, std::size_t size) {
    // The search stays inside the slot, so an 81-byte slot passes with at most 80 characters
    // before its zero byte.
    return std::memchr(r.data() + at, 0, size) != nullptr;
}

// Whether the numbers of a record are ones this program writes.
bool plausible(const Bytes& r) {
    // Model 0 is accepted because the session holds it after Esc in the model menu. These are
    // coarse limits that need no model tables; process_fits_model() does the checks that depend on
    // the model.
    if (!in_range(get_int32(r, 0), 0, 1000) || !in_range(get_int32(r, 828), 0, 2) ||
        !in_range(get_int32(r, 832), 0, 6) || !in_range(get_int32(r, 836), 0, 3) ||
        !in_range(get_int32(r, 1264), 0, 1 << 24) || !in_range(get_int32(r, 1268), 0, 1 << 24) ||
        !in_range(get_int32(r, 1272), 0, max_stage) || get_int32(r, 1276) != 0)
        return false;
    // The two beams start at 4 and at 4 + 92 = 96.
    for (std::size_t at : {std::size_t{4}, std::size_t{96}}) {
        if (!terminated(r, at, 8) || !in_range(get_int32(r, at + 8), 0, 20)) return false;
        for (int i = 0; i < 20; ++i)
            if (get_int32(r, at + 12 + 4 * i) < 0) return false;
    }
    // Each list is read as 80 plain integers, particle and number alike, and only negative ones
    // are refused here.
    for (std::size_t at : {std::size_t{188}, std::size_t{508}})
        for (int i = 0; i < 2 * max_pairs; ++i)
            if (get_int32(r, at + 4 * i) < 0) return false;
    // Offset and size of each text slot, the same as in encode_session(). The slots adjoin, and
    // the last one's 84 bytes end at 1264, where the integers resume.
    const std::initializer_list<std::pair<std::size_t, std::size_t>> texts = {
        {856, 81}, {937, 81}, {1018, 81}, {1099, 81}, {1180, 84}};
    for (auto [at, size] : texts)
        if (!terminated(r, at, size)) return false;
    // An infinity or a NaN in either energy field rejects the record.
    return std::isfinite(get_double(r, 840)) && std::isfinite(get_double(r, 848));
}

// Particle numbers count from 1 in the current model, so its tables must be loaded before the fit
// checks run, as resume() does.
bool known_particle(int p) { return p >= 1 && p <= particle_count(); }

bool beam_fits(const InParticle& beam) {
    // Checked before the loop, because the count bounds the index into the 20 partons. A beam with
    // count 0 fits.
    if (beam.count < 0 || beam.count > 20) return false;
    for (int i = 0; i < beam.count; ++i)
        if (!known_particle(beam.partons[static_cast<std::size_t>(i)])) return false;
    return true;
}

// A list of (particle, number) pairs ended by particle 0, each number at least 1.
bool pairs_fit(const std::array<ParticleCount, 40>& pairs) {
    for (const ParticleCount& pair : pairs) {
        // Entries after the terminator are not looked at.
        if (pair.particle == 0) return true;
        if (!known_particle(pair.particle) || pair.number < 1) return false;
    }
    // A list that uses all 40 entries has no terminator and is still accepted.
    return true;
}

void set_defaults() {
    ProcessData& p = diagrams.process;
    p.text = "e1,E1 -> e2,E2";
    p.parton_texts = {"", ""};
    p.energy_text = "90";
    p.exclusion_text.clear();
    session.model = 1;
}

}  // namespace

Bytes encode_session(int stage) {
    const ProcessData& p = diagrams.process;
    // Bytes that no field fills stay zero; plausible() relies on this for the integer at 1276.
    Bytes r(session_record_size, 0);
    put_int32(r, 0, session.model);
    put_in_particle(r, 4, p.in[0]);
    put_in_particle(r, 4 + in_particle_size, p.in[1]);
    put_pairs(r, 188, p.outgoing);
    put_pairs(r, 508, p.exclusions);
    put_int32(r, 828, p.incoming);
    put_int32(r, 832, p.outgoing_count);
    put_int32(r, 836, p.inclusive_count);
    put_double(r, 840, p.energy);
    put_double(r, 848, p.energy_margin);
    put_text(r, 856, 81, p.text);
    put_text(r, 937, 81, p.parton_texts[0]);
    put_text(r, 1018, 81, p.parton_texts[1]);
    put_text(r, 1099, 81, p.energy_text);
    put_text(r, 1180, 84, p.exclusion_text);
    put_int32(r, 1264, p.feynman_subprocesses);
    put_int32(r, 1268, p.squared_subprocesses);
    put_int32(r, 1272, stage);
    return r;
}

// Decides on the whole record before changing anything, so a rejected one leaves the session and
// the process as they were. The stage is returned, not put in session.stage; session_main() rounds
// it down, for example 7 to 6.
std::optional<int> decode_session(const Bytes& r) {
    if (r.size() != session_record_size || !plausible(r)) return std::nullopt;
    ProcessData& p = diagrams.process;
    session.model = get_int32(r, 0);
    p.in = {get_in_particle(r, 4), get_in_particle(r, 4 + in_particle_size)};
    p.outgoing = get_pairs(r, 188);
    p.exclusions = get_pairs(r, 508);
    p.incoming = get_int32(r, 828);
    p.outgoing_count = get_int32(r, 832);
    p.inclusive_count = get_int32(r, 836);
    p.energy = get_double(r, 840);
    p.energy_margin = get_double(r, 848);
    p.text = get_text(r, 856, 81);
    p.parton_texts = {get_text(r, 937, 81), get_text(r, 1018, 81)};
    p.energy_text = get_text(r, 1099, 81);
    p.exclusion_text = get_text(r, 1180, 84);
    p.feynman_subprocesses = get_int32(r, 1264);
    p.squared_subprocesses = get_int32(r, 1268);
    return get_int32(r, 1272);
}

void save_session(int stage) {
    const std::string path = tmp_file("safe");
    Bytes record = encode_session(stage);
    // Through a temporary renamed over the old record: a full disk leaves the
    // last whole record, and a link at tmp/safe is replaced, not written through.
    try {
        SafeFile file(path);
        std::fwrite(record.data(), 1, record.size(), file.file());
        file.commit();
    } catch (const DiskError&) {
        // The failure ends here, so end_session() still closes the screen and exits with its own
        // status.
        message_box(5, 20, " The session could not be saved in " + path + " $");
    }
}

// With no state file the defaults are set silently and the stage is 0, as at a first start; a file
// that does not decode also gives 0, but with a message.
int load_session() {
    std::FILE* file = std::fopen(tmp_file("safe").c_str(), "rb");
    if (!file) {
        set_defaults();
        return 0;
    }
    // One byte more than a record, so that a file that is too long shows: it reads as 1281 bytes
    // and fails the size test, just as a short one does.
    Bytes record(session_record_size + 1);
    record.resize(std::fread(record.data(), 1, record.size(), file));
    std::fclose(file);
    if (auto stage = decode_session(record)) return *stage;
    reject_saved_session("it is not a record of 1280 bytes as this program writes it");
    return 0;
}

bool process_fits_model(const ProcessData& p) {
    // Stricter than plausible(), which limits the two counts separately: 2 incoming and 6 outgoing
    // pass there, but their sum of 8 is refused here.
    if (p.incoming < 0 || p.incoming > 2 || p.outgoing_count < 0 || p.incoming + p.outgoing_count > 6) return false;
    if (!beam_fits(p.in[0]) || !beam_fits(p.in[1])) return false;
    return pairs_fit(p.outgoing) && pairs_fit(p.exclusions);
}

// Serves both a record that does not decode and one whose process does not fit its model. The
// defaults put the session back on model 1.
void reject_saved_session(const std::string& why) {
    set_defaults();
    message_box(5, 18, " The saved session in " + tmp_file("safe") + " could not be read:$ " + why + " $ A new session is started.$");
}
