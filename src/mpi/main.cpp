// quorvel-mpi: the batch run of a run file on the processes of an MPI job,
//   mpirun -np N quorvel-mpi FILE
// Rank 0 runs in the working directory (the current one) and writes every
// result there, as "quorvel -batch FILE" would; the other ranks run the
// same run file in directories of their own, calculate the squared diagrams
// rank 0 hands them and sample their share of every Vegas iteration.  Their
// own lines go to a log in that directory; a rank that fails says so on
// standard error with its number, and the job ends.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <mpi.h>

#include "mpi/cluster_batch.h"
#include "mpi/mpi_channel.h"
#include "mpi/work_bundle.h"
#include "session/batch_run.h"
#include "session/session.h"

namespace {

// mpirun ends the whole job with SIGTERM when one of its processes dies or
// aborts; rank 0 says what that leaves behind.  The results stored so far
// are complete records (each stored result is flushed before the next), so
// the session resumes the symbolic calculation from them.
extern "C" void on_termination(int) {
    static const char text[] =
        "quorvel-mpi: rank 0 was ended by mpirun because another rank of the job ended (mpirun names it);\n"
        "quorvel-mpi: the diagrams stored in tmp/ stay, and quorvel resumes the symbolic calculation from them\n";
    if (write(STDERR_FILENO, text, sizeof text - 1) < 0) _exit(15);
    _exit(15);
}

// A rank other than 0 ended by mpirun removes its directory on the way
// out, through a program of its own, since a signal handler may do little
// more than start one.
char scratch_path[4096];

extern "C" void on_termination_elsewhere(int) {
    if (fork() == 0) {
        setsid();
        execl("/bin/rm", "rm", "-rf", scratch_path, static_cast<char*>(nullptr));
        _exit(127);
    }
    _exit(15);
}

void remove_when_ended(const std::string& directory) {
    if (directory.size() >= sizeof scratch_path) return;
    directory.copy(scratch_path, directory.size());
    scratch_path[directory.size()] = '\0';
    std::signal(SIGTERM, on_termination_elsewhere);
}

// The last line a rank wrote to its log: the message of its failure.
std::string last_line(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

// Standard output and error of a rank other than 0 go to a log file of its
// directory; the real standard error stays open for its last word.
class RankLog {
public:
    explicit RankLog(const std::string& directory) : path_(directory + "/rank.log"), real_error_(dup(STDERR_FILENO)) {
        std::fflush(stdout);
        std::fflush(stderr);
        if (!std::freopen(path_.c_str(), "w", stdout) || dup2(fileno(stdout), STDERR_FILENO) < 0)
            throw StageFailed("cannot write " + path_);
    }
    ~RankLog() {
        if (real_error_ >= 0) close(real_error_);
    }
    RankLog(const RankLog&) = delete;
    RankLog& operator=(const RankLog&) = delete;

    void say(const std::string& text) const {
        std::fflush(stdout);
        const std::string line = text + "\n";
        if (real_error_ >= 0 && write(real_error_, line.data(), line.size()) < 0) return;
    }
    std::string failure() const {
        std::fflush(stdout);
        return last_line(path_);
    }

private:
    std::string path_;
    int real_error_;
};

int usage(const MpiWorld& world) {
    if (world.rank() == 0) std::fputs("usage: mpirun -np N quorvel-mpi FILE\n", stderr);
    return batch_status::bad_run_file;
}

// Ends the job when this rank failed on its own: the others would wait for
// it.  A run file that is wrong is found by every rank alike, before any
// work: then every rank ends in order with its status.
[[noreturn]] void abort_job(int status) {
    MPI_Abort(MPI_COMM_WORLD, status);
    std::_Exit(status);
}

int run_rank_zero(MpiWorld& world, const std::string& run_file) {
    std::signal(SIGTERM, on_termination);
    Bytes bundle;
    try {
        bundle = bundle_of_working_directory(run_file).encode();
    } catch (const StageError& error) {
        std::fprintf(stderr, "quorvel-mpi: %s\n", error.what());
        abort_job(batch_status::bad_run_file);
    }
    world.broadcast(bundle);
    MpiBatchPartners partners(world);
    return session_main({"-batch", run_file}, &partners);
}

int run_other_rank(MpiWorld& world) {
    Bytes bytes;
    world.broadcast(bytes);
    const WorkBundle bundle = WorkBundle::decode(bytes);
    const ScratchDirectory directory(bundle, world.rank());
    remove_when_ended(directory.path());
    const RankLog log(directory.path());
    MpiBatchPartners partners(world);
    const int status = session_main({"-batch", bundle.run_file_name}, &partners);
    if (status != 0 && status != batch_status::bad_run_file)
        log.say("quorvel-mpi: rank " + std::to_string(world.rank()) + ": " + log.failure());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Only the main thread calls MPI; the threads of the stages do not.
    int provided = 0;
    if (MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
        std::fputs("quorvel-mpi: MPI_Init_thread failed\n", stderr);
        return 99;
    }
    int status = 0;
    try {
        MpiWorld world;
        if (argc != 2) status = usage(world);
        else if (world.rank() == 0) status = run_rank_zero(world, argv[1]);
        else status = run_other_rank(world);
    } catch (const std::exception& error) {
        int rank = 0;
        MPI_Comm_rank(MPI_COMM_WORLD, &rank);
        std::fprintf(stderr, "quorvel-mpi: rank %d: %s\n", rank, error.what());
        status = batch_status::failed;
    }
    if (status != 0 && status != batch_status::bad_run_file) abort_job(status);
    MPI_Finalize();
    return status;
}
