// The bundle of rank 0's working directory and the other ranks' own
// directories (see work_bundle.h).
#include "mpi/work_bundle.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/stage_error.h"
#include "mpi/mpi_channel.h"
#include "terminal/configuration.h"

namespace fs = std::filesystem;

namespace {

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Binary mode carries the bytes over unchanged, so a file written on another rank matches rank
    // 0's exactly.
    if (!in) throw StageFailed("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Flushing here brings out a failed write, such as on a full disk, while it can still be
    // reported; the stream's destructor would swallow it. A failed open is caught by the same
    // test.
    if (!out.flush()) throw StageFailed("cannot write " + path.string());
}

}  // namespace

// The fields have no tags, so their order is the format: decode must read them back in exactly
// this sequence, with the model count ahead of the name and text pairs.
Bytes WorkBundle::encode() const {
    MessageWriter out;
    out.text(run_file_name);
    out.text(run_file);
    out.u64(threads);
    out.u64(models.size());
    for (const auto& [name, text] : models) {
        out.text(name);
        out.text(text);
    }
    return out.take();
}

WorkBundle WorkBundle::decode(const Bytes& bytes) {
    MessageReader in(bytes);
    WorkBundle bundle;
    bundle.run_file_name = in.text();
    bundle.run_file = in.text();
    bundle.threads = static_cast<unsigned>(in.u64());
    bundle.models.resize(in.count(16));
    for (auto& [name, text] : bundle.models) {
        name = in.text();
        text = in.text();
        // ScratchDirectory appends the name to its models/ directory, so a name that is empty, has
        // a slash or is a dot entry would point somewhere other than a file directly inside it.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
            throw MpiFailure("rank 0 sent a model file without a plain name");
    }
    return bundle;
}

WorkBundle bundle_of_working_directory(const std::string& run_file_path) {
    WorkBundle bundle;
    bundle.run_file_name = fs::path(run_file_path).filename().string();
    bundle.run_file = file_text(run_file_path);
    bundle.threads = read_configuration(configuration_files).configuration.threads;
    // With an error code the iterator does not throw when models/ cannot be opened; it equals the
    // end iterator, so the bundle simply has no models.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("models", error))
        if (entry.is_regular_file()) bundle.models.emplace_back(entry.path().filename().string(), file_text(entry.path()));
    return bundle;
}

ScratchDirectory::ScratchDirectory(const WorkBundle& bundle, int rank) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so pattern must be
    // writable and afterwards holds the real directory name.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvel-mpi-rank" + std::to_string(rank) + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw StageFailed("cannot make a working directory like " + pattern);
    path_ = pattern;
    const fs::path root(path_);
    fs::create_directory(root / "models");
    for (const auto& [name, text] : bundle.models) write_text(root / "models" / name, text);
    write_text(root / bundle.run_file_name, bundle.run_file);
    write_text(root / "quorvel.ini", "threads " + std::to_string(bundle.threads) + "\n");
    // The current directory belongs to the whole process, so from here relative paths such as
    // models/ resolve inside the new directory. It is entered last, once all its files are
    // written.
    if (chdir(path_.c_str()) != 0) throw StageFailed("cannot enter " + path_);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code error;
    // The error code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, error);
}
