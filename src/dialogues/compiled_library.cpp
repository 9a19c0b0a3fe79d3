// The compiled library, its copies and their evaluators (see
// compiled_library.h).
#include "dialogues/compiled_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/internal_error.h"
#include "base/work_paths.h"
#include "numeric/interpreter.h"

// One loaded copy: what out_ext.h of the numerical package declares.
// A loaded copy stays loaded until the program ends: its code allocates its
// tables once, into static pointers that unloading would orphan.
struct LoadedLibrary {
    void* handle = nullptr;
    double (*sqme)(int, const double*, int*) = nullptr;
    int (*asgn)(int, double) = nullptr;
    int (*vinf)(int, char*, double*) = nullptr;
    int (*pinf)(int, int, char*, double*) = nullptr;
    int* gwidth = nullptr;
    int* rwidth = nullptr;
    const int* nin = nullptr;
    const int* nout = nullptr;
    const int* nprc = nullptr;
    const int* nvar = nullptr;
};

namespace {

// The error bits of out_int.h.
constexpr int function_error = 1;

std::string not_loaded(const std::string& why)
{
    return " The compiled matrix element was not loaded:$ " + why + "$ The interpreter stays.$";
}

template <class Pointer>
bool find_symbol(LoadedLibrary& library, const char* name, Pointer& pointer)
{
    pointer = reinterpret_cast<Pointer>(dlsym(library.handle, name));
    return pointer != nullptr;
}

// A copy of the file under a name never used before in this program, so
// that the loader neither finds it loaded already nor shares its globals;
// the name is removed once loaded.
std::unique_ptr<LoadedLibrary> load_copy(const std::string& path, std::string& fault)
{
    static std::atomic<int> copies{0};
    const std::string copy = tmp_file("matrix_element." + std::to_string(::getpid()) + "." +
                                      std::to_string(++copies) + ".so");
    std::error_code error;
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        fault = not_loaded("cannot copy " + path + "$ to " + copy);
        std::filesystem::remove(copy, error);
        return nullptr;
    }
    auto library = std::make_unique<LoadedLibrary>();
    library->handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::filesystem::remove(copy, error);
    if (!library->handle) {
        const char* why = dlerror();
        fault = not_loaded(std::string(why ? why : path).substr(0, 60));
        return nullptr;
    }
    LoadedLibrary& l = *library;
    const bool complete = find_symbol(l, "sqme", l.sqme) && find_symbol(l, "asgn_", l.asgn) &&
                          find_symbol(l, "vinf_", l.vinf) && find_symbol(l, "pinf_", l.pinf) &&
                          find_symbol(l, "gwidth", l.gwidth) && find_symbol(l, "rwidth", l.rwidth) &&
                          find_symbol(l, "nin_", l.nin) && find_symbol(l, "nout_", l.nout) &&
                          find_symbol(l, "nprc_", l.nprc) && find_symbol(l, "nvar_", l.nvar);
    if (!complete) {
        fault = not_loaded(path + " is no C code$ of the numerical package");
        return nullptr;
    }
    return library;
}

// The library's particles are the interpreter's, subprocess by subprocess
// in the same momentum order (the C writer cuts names to 3 characters).
bool particles_fit(const LoadedLibrary& library)
{
    if (*library.nin != interpreter.nin) return false;
    for (const SubprocessEntry& entry : interpreter.subprocesses) {
        if (entry.subprocess > *library.nprc || *library.nin + *library.nout != entry.count()) return false;
        for (int k = 1; k <= entry.count(); ++k) {
            char name[16] = {};
            if (library.pinf(entry.subprocess, k, name, nullptr) != 0) return false;
            if (entry.names[static_cast<std::size_t>(k - 1)].substr(0, 3) != name) return false;
        }
    }
    return true;
}

// The interpreter's variable of each independent parameter of the library
// (entry 0 for the energy), or nothing when one is no model parameter.
std::optional<std::vector<int>> parameter_variables(const LoadedLibrary& library)
{
    if (*library.nvar < 0) return std::nullopt;
    const int model_parameters = static_cast<int>(interpreter.parameters->size()) - 1;
    std::vector<int> variables{0};
    for (int k = 1; k <= *library.nvar; ++k) {
        char name[16] = {};
        if (library.vinf(k, name, nullptr) != 0) return std::nullopt;
        int found = 0;
        for (int v = 1; v <= model_parameters && !found; ++v)
            if (interpreter.variables[static_cast<std::size_t>(v)].name == name) found = v;
        if (!found) return std::nullopt;
        variables.push_back(found);
    }
    return variables;
}

// The squared matrix element of one subprocess through one copy.
class CompiledEvaluator final : public MatrixElement {
public:
    CompiledEvaluator(LoadedLibrary& library, const std::vector<int>& variables, int strong_coupling, int s)
        : library_(library), subprocess_(interpreter.subprocesses[static_cast<std::size_t>(s - 1)].subprocess)
    {
        // The interpreter's own evaluator says whether the functions of the
        // parameters evaluate and whether the coupling runs, so that both
        // paths refuse and run alike.
        const PointEvaluator interpreted(s);
        status_ = interpreted.status();
        strong_coupling_ = interpreted.has_strong_coupling() ? strong_coupling : 0;
        library_.asgn(0, interpreter.energy);
        for (std::size_t k = 1; k < variables.size(); ++k)
            library_.asgn(static_cast<int>(k), interpreter.variables[static_cast<std::size_t>(variables[k])].value);
        *library_.gwidth = interpreter.widths.gauge_invariance ? 1 : 0;
        *library_.rwidth = interpreter.widths.s_dependence ? 1 : 0;
    }

    int status() const override { return status_; }
    bool has_strong_coupling() const override { return strong_coupling_ != 0; }
    void set_strong_coupling(double value) override
    {
        if (strong_coupling_) library_.asgn(strong_coupling_, value);
    }

    double squared_matrix_element(const std::vector<FourVector>& momenta, int& status) override
    {
        status = status_;
        if (status != 0) return 0;
        double p[4 * 6];
        std::size_t k = 0;
        for (const FourVector& q : momenta) {
            p[k++] = q.e;
            p[k++] = q.px;
            p[k++] = q.py;
            p[k++] = q.pz;
        }
        int error = 0;
        const double value = library_.sqme(subprocess_, p, &error);
        if (error & function_error) status = evaluation_status::constraints;
        else if (error != 0) status = evaluation_status::zero_denominator;
        return value;
    }

private:
    LoadedLibrary& library_;
    int subprocess_;  // the number in the process's subprocess list, as sqme takes it
    int strong_coupling_ = 0;
    int status_ = 0;
};

}  // namespace

std::unique_ptr<CompiledMatrixElements> CompiledMatrixElements::load(const std::string& path, unsigned threads,
                                                                     std::string& fault)
{
    std::unique_ptr<CompiledMatrixElements> loaded(new CompiledMatrixElements);
    loaded->path_ = path;
    for (unsigned t = 0; t < std::max(threads, 1u); ++t) {
        std::unique_ptr<LoadedLibrary> copy = load_copy(path, fault);
        if (!copy) return nullptr;
        loaded->copies_.push_back(std::move(copy));
    }
    const LoadedLibrary& first = *loaded->copies_.front();
    const std::optional<std::vector<int>> variables = parameter_variables(first);
    if (!particles_fit(first) || !variables) {
        fault = not_loaded(path + "$ was built for another process");
        return nullptr;
    }
    loaded->parameter_variables_ = *variables;
    for (std::size_t k = 1; k < variables->size() && !loaded->strong_coupling_; ++k)
        if (interpreter.variables[static_cast<std::size_t>((*variables)[k])].name == "GG")
            loaded->strong_coupling_ = static_cast<int>(k);
    return loaded;
}

CompiledMatrixElements::~CompiledMatrixElements() = default;

std::unique_ptr<MatrixElement> CompiledMatrixElements::evaluator(int s, unsigned thread)
{
    if (thread >= copies_.size())
        internal_error("CompiledMatrixElements::evaluator", "more threads than copies loaded");
    return std::make_unique<CompiledEvaluator>(*copies_[thread], parameter_variables_, strong_coupling_, s);
}
