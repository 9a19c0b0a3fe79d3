// Reading the prtcls table into the particle list; lookups and predicates.
#include "model/particles.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "base/internal_error.h"
#include "model/model_state.h"
#include "model/model_tables.h"

namespace {

// Diagram trees store positions as signed 16-bit numbers.
constexpr int max_particle_count = 32767;
// A row adds at most two groups of three records.
constexpr int records_per_row = 6;

// The columns of a prtcls row, trimmed.
struct ParticleRow {
    std::string name, anti_name, spin, mass, width, colour, aux, latex, anti_latex;
};

ParticleRow split_row(const std::string& row) {
    return {row_field(row, 2), row_field(row, 3), row_field(row, 4), row_field(row, 5), row_field(row, 6),
            row_field(row, 7), row_field(row, 8), row_field(row, 9), row_field(row, 10)};
}

// Particle names are short so that processes and diagrams can show them:
// one or two characters, or three beginning with "~"; visible characters
// other than the comma, which separates the particles of a process.
bool allowed_particle_name(const std::string& name) {
    if (name.empty() || !(name.size() <= 2 || (name.size() == 3 && name[0] == '~'))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 127 && c != ','; });
}

// A whole field read as an integer.
bool whole_number(const std::string& text, int& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

const FieldNames prtcls_fields = {nullptr, " P ", " aP", "2*spin", "mass", "width", "color", "aux"};

int fail() {
    model.particles.assign(1, Particle{});
    return 0;
}

int fail(const char* field, const std::string& message) {
    table_error(field, message);
    return fail();
}

// A mass or width is "0" or a parameter with a real value (not i).
bool known_parameter(const std::string& name) { return name == "0" || (name != "i" && find_parameter_value(name)); }

// The names, the spin, the mass and width parameters and the colour of a row.
int check_row(const ParticleRow& r) {
    for (const auto& [name, field] : {std::pair{r.name, " P "}, std::pair{r.anti_name, " aP"}}) {
        if (!allowed_particle_name(name)) return fail(field, "incorrect particle name '" + name + "'");
        if (find_particle(name)) return fail(field, "duplicate particle name '" + name + "'");
    }
    int number = 0;
    if (!whole_number(r.spin, number)) return fail("2*spin", "number expected");
    if (number < 0 || number > 2) return fail("2*spin", "value out of range");
    if (!known_parameter(r.mass)) return fail("mass", "unknown variable " + r.mass);
    if (!known_parameter(r.width)) return fail("width", "unknown variable " + r.width);
    if (!whole_number(r.colour, number)) return fail("color", "number expected");
    if ((number != 1 && number != 3 && number != 8) || (number == 3 && r.name == r.anti_name))
        return fail("color", "value out of range");
    return 1;
}

// The auxiliary letter against the particle it marks.
int check_aux(const ParticleRow& r, const Particle& main) {
    const bool massless = r.mass == "0";
    if (main.spin == 2 && massless && main.aux != 'G')
        return fail("aux", "Massless vector boson must$ be a gauge particle");
    bool allowed = main.aux == ' ' || (main.aux == 'G' && main.spin == 2) ||
                   ((main.aux == 'L' || main.aux == 'R') && main.spin == 1 && massless && r.name != r.anti_name) ||
                   (main.aux == '*' && !massless);
    // One letter only: the rest of a longer field would be dropped unread.
    if (!allowed || r.aux.size() > 1) return fail("aux", "unexpeted character");
    return 1;
}

// The main record of a checked row.
Particle main_record(const ParticleRow& r) {
    Particle p;
    p.name = r.name;
    whole_number(r.spin, p.spin);
    p.mass_name = r.mass;
    p.mass = r.mass == "0" ? 0.0 : std::abs(*find_parameter_value(r.mass));
    p.width_name = r.width;
    whole_number(r.colour, p.colour);
    p.aux = r.aux.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(r.aux[0])));
    p.latex = r.latex;
    return p;
}

Particle auxiliary(const Particle& main, char letter, int spin) {
    Particle p = main;
    p.aux = letter;
    p.spin = spin;
    return p;
}

int append(const Particle& p) {
    model.particles.push_back(p);
    return particle_count();
}

// Appends the group of a main record; returns the main record's position.
int append_group(const Particle& main) {
    if (main.spin == 2 && main.colour != 1) append(auxiliary(main, 't', 4));
    int position = append(main);
    if (main.aux == 'G') {
        append(auxiliary(main, 'c', 0));
        append(auxiliary(main, 'C', 0));
        if (main.mass_name != "0") append(auxiliary(main, 'f', 0));
    }
    return position;
}

int read_row(const Table& prtcls, const std::string& row) {
    if (!row_fits_header(prtcls, row, prtcls_fields)) return fail();
    ParticleRow r = split_row(row);
    if (!check_row(r)) return 0;
    Particle main = main_record(r);
    if (!check_aux(r, main)) return 0;
    if (particle_count() + records_per_row > max_particle_count) return fail(" P ", "too many particles");

    int first = append_group(main);
    if (r.anti_name == r.name) {
        model.particles[static_cast<std::size_t>(first)].anti = first;
        return 1;
    }
    Particle anti = main;
    anti.name = r.anti_name;
    anti.latex = r.anti_latex;
    if (main.colour == 3) anti.colour = -3;
    int second = append_group(anti);
    model.particles[static_cast<std::size_t>(first)].anti = second;
    model.particles[static_cast<std::size_t>(second)].anti = first;
    return 1;
}

// Auxiliary records get their names and antiparticles from their base:
// the antiparticle's tensor twin, antighost, ghost and Goldstone companion.
void finish_auxiliary_records() {
    for (int p = 1; p <= particle_count(); ++p) {
        Particle& record = model.particles[static_cast<std::size_t>(p)];
        record.partners.clear();
        const int base = base_particle(p);
        if (base == p) continue;
        const Particle& parent = model.particles[static_cast<std::size_t>(base)];
        record.name = parent.name + "." + record.aux;
        switch (record.aux) {
        case 't': record.anti = parent.anti - 1; break;
        case 'c': record.anti = parent.anti + 2; break;
        case 'C': record.anti = parent.anti + 1; break;
        case 'f': record.anti = parent.anti + 3; break;
        }
    }
}

}  // namespace

int read_particles() {
    const Table& prtcls = model.tables[prtcls_table];
    model.particles.assign(1, Particle{});
    model.table_title = prtcls.title;
    model.line = 1;
    for (const std::string& row : prtcls.rows) {
        if (!read_row(prtcls, row)) return 0;
        ++model.line;
    }
    finish_auxiliary_records();
    return 1;
}

int particle_count() { return static_cast<int>(model.particles.size()) - 1; }

const Particle& particle(int p) {
    if (p < 0 || p > particle_count()) internal_error("particle", "position outside the particle list");
    return model.particles[static_cast<std::size_t>(p)];
}

int find_particle(std::string_view name) {
    for (int p = 1; p <= particle_count(); ++p)
        if (model.particles[static_cast<std::size_t>(p)].name == name) return p;
    return 0;
}

bool is_hidden(int p) { return p <= 0 || p > particle_count() || particle(p).aux == '*'; }
bool is_first_fermion(int p) { return particle(p).spin % 2 == 1 && particle(p).anti >= p; }
bool is_second_fermion(int p) { return particle(p).spin % 2 == 1 && particle(p).anti <= p; }
bool is_vector(int p) { return particle(p).spin == 2; }
bool is_massless(int p) { return particle(p).mass_name == "0"; }
bool is_massless_vector_or_hidden(int p) { return (is_vector(p) && is_massless(p)) || is_hidden(p); }
bool is_gauge(int p) { return p != 0 && particle(p).aux == 'G'; }

int base_particle(int p) {
    if (p == 0) return 0;
    switch (particle(p).aux) {
    case 't': return p + 1;
    case 'c': return p - 1;
    case 'C': return p - 2;
    case 'f': return p - 3;
    default: return p;
    }
}
