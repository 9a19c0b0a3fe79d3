// Saving and restoring the session state record.
#include "session/session_state.h"

#include <cstdio>

#include "diagrams/process.h"
#include "session/session.h"
#include "terminal/dialogs.h"

namespace {

constexpr std::size_t in_particle_size = 92;
constexpr int max_pairs = 40;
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

// Whether the numbers of a record are ones this program writes.
bool plausible(const Bytes& r) {
    if (!in_range(get_int32(r, 0), 0, 1000) || !in_range(get_int32(r, 828), 0, 2) ||
        !in_range(get_int32(r, 832), 0, 6) || !in_range(get_int32(r, 836), 0, 3) ||
        !in_range(get_int32(r, 1264), 0, 1 << 24) || !in_range(get_int32(r, 1268), 0, 1 << 24) ||
        !in_range(get_int32(r, 1272), 0, max_stage))
        return false;
    for (std::size_t at : {std::size_t{4}, std::size_t{96}})
        if (!in_range(get_int32(r, at + 8), 0, 20)) return false;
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
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file && std::fwrite(record.data(), 1, record.size(), file) == record.size();
    if (file && std::fclose(file) != 0) written = false;
    if (!written) message_box(5, 20, " The session could not be saved in " + path + " $");
}

int load_session() {
    std::FILE* file = std::fopen(tmp_file("safe").c_str(), "rb");
    if (!file) {
        set_defaults();
        return 0;
    }
    Bytes record(session_record_size + 1);
    record.resize(std::fread(record.data(), 1, record.size(), file));
    std::fclose(file);
    if (auto stage = decode_session(record)) return *stage;
    set_defaults();
    message_box(5, 20, " The saved session in tmp/safe could not be read: $ a new session is started.$");
    return 0;
}
