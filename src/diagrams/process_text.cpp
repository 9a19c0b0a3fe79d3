// The readers of the process line, the partons, the energy and the
// exclusions, with the messages process input shows.
#include "diagrams/process_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "model/particles.h"

namespace {

// The message names the particle, as typed.
std::string absent_particle(const std::string& name) {
    return "This particle is absent in the model: '" + name + "'";
}

// The cast matters because isgraph is undefined for negative values other than EOF, and a plain
// char may be negative.
bool shown(char c) { return std::isgraph(static_cast<unsigned char>(c)) != 0; }

// A comma-separated item without the blanks and control characters around
// it, and where it stands.
struct Item {
    std::string text;
    // Counted in the full typed text even when only a part of it was split, so a fault can point
    // straight into what the user typed.
    int position;  // 1-based in the whole text
};

// The items of text, which begins at the 0-based place offset of the whole text.
std::vector<Item> split_items(const std::string& text, std::size_t offset = 0) {
    std::vector<Item> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        std::size_t first = start, last = end;
        while (first < last && !shown(text[first])) ++first;
        while (last > first && !shown(text[last - 1])) --last;
        const std::size_t at = offset + (first < last ? first : start);
        items.push_back({text.substr(first, last - first), static_cast<int>(at) + 1});
        // The test follows the push, so a text ending in a comma yields a final blank item, which
        // the readers refuse.
        if (end == text.size()) return items;
        start = end + 1;
    }
}

// The text without what surrounds it, and the position of its first character.
Item trimmed(const std::string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && !shown(text[first])) ++first;
    while (last > first && !shown(text[last - 1])) --last;
    return {text.substr(first, last - first), first < last ? static_cast<int>(first) + 1 : 1};
}

// n for an item "n*X" or "n*x" (n one digit), -1 for any other.
int unspecified_particles(const std::string& item) {
    const bool form = item.size() == 3 && std::isdigit(static_cast<unsigned char>(item[0])) && item[1] == '*' &&
                      (item[2] == 'X' || item[2] == 'x');
    return form ? item[0] - '0' : -1;
}

// Starts from an empty list, then sorts each item into a named particle or a number of X ones.
// "2*x,e2,E2" gives an X count of 2 and an outgoing count of 4. A fault stops the reading, leaving
// the items before it in the process and outgoing_count at its earlier value.
TextCheck read_outgoing(ProcessData& process, const std::vector<Item>& items) {
    process.outgoing = {};
    process.inclusive_count = 0;
    int named = 0;
    for (const Item& item : items) {
        if (int p = process_particle(item.text)) {
            add_outgoing(process, p);
            ++named;
        } else if (int n = unspecified_particles(item.text); n >= 0) {
            process.inclusive_count += n;
            if (process.inclusive_count > 3) return TextFault{"too many 'X' particles", item.position};
        } else {
            return TextFault{absent_particle(item.text), item.position};
        }
    }
    process.outgoing_count = named + process.inclusive_count;
    if (process.outgoing_count < 2) return TextFault{"not enough out-particles", items.front().position};
    return {};
}

// The whole record is replaced, so partons of a composite beam that stood here before do not
// survive beside the plain one.
void set_plain(InParticle& record, const std::string& name, int p) {
    record = {name, 1, {}};
    record.partons[0] = p;
}

// A beam of a collision: a plain particle, or a composite one if the user says so.
bool resolve_beam(ProcessData& process, int beam, const std::string& name, const CompositeBeam& composite) {
    const auto b = static_cast<std::size_t>(beam);
    if (int p = process_particle(name)) {
        set_plain(process.in[b], name, p);
        return true;
    }
    // Testing composite first lets a caller pass an empty function: an unknown name is then
    // refused, where calling the empty function would throw.
    return composite && composite(beam, name, process.in[b], process.parton_texts[b]);
}

TextCheck read_incoming(ProcessData& process, const std::vector<Item>& items, const CompositeBeam& composite) {
    if (items.size() > 2) return TextFault{"too many in-particles", items[2].position};
    if (items.size() == 1) {
        const int p = process_particle(items[0].text);
        if (!p) return TextFault{absent_particle(items[0].text), items[0].position};
        process.incoming = 1;
        set_plain(process.in[0], items[0].text, p);
        process.in[1] = InParticle{};
        return {};
    }
    process.incoming = 2;
    if (!resolve_beam(process, 0, items[0].text, composite))
        return TextFault{absent_particle(items[0].text), items[0].position};
    // The second beam is copied without calling composite again, so "p,p" asks for the partons
    // once and both beams hold the same list.
    if (items[1].text == items[0].text) {
        process.in[1] = process.in[0];
        process.parton_texts[1] = process.parton_texts[0];
    } else if (!resolve_beam(process, 1, items[1].text, composite)) {
        return TextFault{absent_particle(items[1].text), items[1].position};
    }
    return {};
}

// The whole text is a number (strtod's syntax).
bool number_text(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// Written as "energy > masses" so that a text read as NaN is too low.
bool energy_enough(const ProcessData& process, double energy) {
    if (!(energy - outgoing_mass(process) > 0.00001)) return false;
    // Each parton of one beam is paired with each of the other, so two beams of three partons need
    // nine sums below the energy.
    for (int a = 0; a < process.in[0].count; ++a)
        for (int b = 0; b < process.in[1].count; ++b)
            if (!(energy > particle(process.in[0].partons[static_cast<std::size_t>(a)]).mass +
                               particle(process.in[1].partons[static_cast<std::size_t>(b)]).mass))
                return false;
    return true;
}

// One exclusion item "name" or "name>d": the particle and its limit d + 1
// (1 without ">d").
TextCheck read_exclusion(const Item& item, int& p, int& limit) {
    const std::size_t gt = item.text.find('>');
    const std::string name = trimmed(item.text.substr(0, gt)).text;
    p = name.size() <= 3 ? find_particle(name) : 0;
    limit = 1;
    if (!p) return TextFault{absent_particle(name), item.position};
    if (gt == std::string::npos) return {};
    const std::string digit = trimmed(item.text.substr(gt + 1)).text;
    if (digit.size() != 1 || digit[0] < '0' || digit[0] > '8') return TextFault{"digit is needed", item.position};
    limit = digit[0] - '0' + 1;
    return {};
}

}  // namespace

int process_particle(const std::string& name) {
    if (name.empty() || name.size() > 3) return 0;
    const int p = find_particle(name);
    // The test for 0 comes first, so the other two are not called for a name that was not found.
    return p != 0 && !is_hidden(p) && base_particle(p) == p ? p : 0;
}

TextCheck read_process_line(ProcessData& process, const CompositeBeam& composite) {
    const std::string text = process.text;
    const std::size_t arrow = text.find("->");
    if (arrow == std::string::npos) return TextFault{"'->' is absent ", 1};
    const std::vector<Item> outgoing = split_items(text.substr(arrow + 2), arrow + 2);
    const std::vector<Item> incoming = split_items(text.substr(0, arrow));
    // The outgoing part is read first although it stands second in the text. A fault there returns
    // before composite is called, and when both sides are wrong it is the one reported.
    if (TextCheck fault = read_outgoing(process, outgoing)) return fault;
    if (TextCheck fault = read_incoming(process, incoming, composite)) return fault;
    // This needs both counts, so it follows both readers. The total may be at most six, X
    // particles included: two beams allow four outgoing particles, a decay five.
    if (process.incoming + process.outgoing_count >= 7)
        return TextFault{"too many out-particles", outgoing.front().position};
    process.energy_margin = -outgoing_mass(process);
    if (process.incoming == 2) return {};
    process.energy_margin = particle(process.in[0].partons[0]).mass - outgoing_mass(process);
    // The margin must be above zero, so a decay whose outgoing masses exactly equal the decaying
    // mass is refused.
    if (process.energy_margin > 0) return {};
    return TextFault{"this decay mode is forbidden", incoming.front().position};
}

TextCheck check_composite_name(const std::string& name) {
    if (name.size() <= 7) return {};
    // Position 8 is the first character too many, counted within the name and not within the
    // process line.
    return TextFault{"the name of a composite particle has at most 7 characters", 8};
}

void rename_composite(const std::string& name, InParticle& record, std::string& partons) {
    // With an unchanged name the parton text stays, so it can be offered again for editing. The
    // stored partons and their count are not touched here in either case; read_partons replaces
    // them.
    if (name == record.name) return;
    partons.clear();
    record.name = name;
}

// The partons are collected apart and written to record after all checks, so a refused text leaves
// its old partons in place. A blank text counts as one blank item and is refused as an unknown
// parton, so an accepted beam has at least one.
TextCheck read_partons(const std::string& text, InParticle& record) {
    const std::vector<Item> items = split_items(text);
    std::vector<int> found;
    for (const Item& item : items) {
        const int p = process_particle(item.text);
        if (!p) return TextFault{"unknown parton  '" + item.text + "'", item.position};
        if (std::find(found.begin(), found.end(), p) != found.end())
            return TextFault{"duplicate parton  '" + item.text + "'", item.position};
        found.push_back(p);
    }
    // At this point each item has produced one entry in found, so more than 20 entries means
    // items[20], the first one over the limit, exists.
    if (found.size() > record.partons.size()) return TextFault{"at most 20 partons", items[20].position};
    record.count = static_cast<int>(found.size());
    record.partons = {};
    std::copy(found.begin(), found.end(), record.partons.begin());
    return {};
}

// Call it after read_process_line has succeeded, because the check uses the outgoing list and both
// beams set there. On a fault the energy and the margin keep their earlier values.
TextCheck read_energy(ProcessData& process) {
    const Item text = trimmed(process.energy_text);
    double energy = 0;
    if (!number_text(text.text, energy)) return TextFault{"incorrect number", text.position};
    if (!energy_enough(process, energy)) return TextFault{"energy is too low", text.position};
    process.energy = energy;
    process.energy_margin = energy - outgoing_mass(process);
    return {};
}

TextCheck read_exclusions(ProcessData& process) {
    std::array<ParticleCount, 40> list{};
    int used = 0;
    // split_items would turn a blank text into one blank item and have it refused as an absent
    // particle. Skipping it makes a blank text mean no exclusions, and the empty list replaces the
    // old one.
    if (!trimmed(process.exclusion_text).text.empty()) {
        for (const Item& item : split_items(process.exclusion_text)) {
            int p = 0, limit = 1;
            if (TextCheck fault = read_exclusion(item, p, limit)) return fault;
            // The fortieth pair is kept at particle 0 to end the list. The test comes before the
            // search for repeats, so once 39 pairs are used even a repeated particle is refused.
            if (used == 39) return TextFault{"To many items", item.position};
            const int key_particle = std::min(p, particle(p).anti);
            const bool known = std::any_of(list.begin(), list.begin() + used,
                                           [&](const ParticleCount& c) { return c.particle == key_particle; });
            if (!known) list[static_cast<std::size_t>(used++)] = {key_particle, limit};
        }
    }
    process.exclusions = list;
    return {};
}
