// Writing through temporaries and renaming them into place (see safe_file.h).
#include "base/safe_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/stage_error.h"

namespace {

// ".<name>.<pid>-<n>.tmp" in the target's directory: hidden, and named so
// that no pattern of the launcher ("cf[0-9]*.c" and the like) takes it.
std::string temporary_name(const std::string& target, unsigned attempt) {
    // The directory part stays in front, so the temporary lies beside its target and the later
    // rename stays within one directory. As the first name made, "tmp/a.c" becomes
    // "tmp/.a.c.<pid>-1.tmp".
    const std::size_t slash = target.rfind('/');
    const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    static unsigned counter = 0;
    return target.substr(0, name_at) + "." + target.substr(name_at) + "." + std::to_string(getpid()) + "-" +
           std::to_string(++counter + attempt) + ".tmp";
}

int open_flags(const char* mode) {
    const bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
    }
}

}  // namespace

SafeFile::SafeFile(std::string target) : target_(std::move(target)) {
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary_ = temporary_name(target_, attempt);
        fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try; any other error would meet the next name
        // too.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd >= 0) file_ = fdopen(fd, "w");
    if (!file_) {
        // A constructor that throws gets no destructor call, so the descriptor and the temporary
        // are cleaned up by hand here.
        if (fd >= 0) {
            ::close(fd);
            ::unlink(temporary_.c_str());
        }
        throw DiskError(target_);
    }
}

SafeFile::~SafeFile() {
    if (file_) std::fclose(file_);
    if (!committed_) ::unlink(temporary_.c_str());
}

void SafeFile::discard() {
    ::unlink(temporary_.c_str());
    throw DiskError(target_);
}

void SafeFile::close() {
    if (!file_) return;
    // The order matters: fsync covers only what fflush has already handed from the stdio buffer to
    // the system.
    bool written = std::fflush(file_) == 0 && !std::ferror(file_) && fsync(fileno(file_)) == 0;
    written = std::fclose(file_) == 0 && written;
    // Cleared before discard throws, so that the destructor does not close the stream a second
    // time.
    file_ = nullptr;
    if (!written) discard();
}

void SafeFile::commit() {
    close();
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) discard();
    committed_ = true;
}

SafeFile& SafeFileSet::add(const std::string& target) { return files_.emplace_back(target); }

void SafeFileSet::commit() {
    for (std::size_t k = 0; k < files_.size(); ++k) {
        try {
            files_[k].commit();
        } catch (const DiskError&) {
            // Runs before the clear below, which destroys the names it needs; the clear then
            // removes the temporaries not yet renamed through their destructors. Earlier contents
            // of the targets removed here do not come back.
            for (std::size_t renamed = 0; renamed < k; ++renamed) ::unlink(files_[renamed].target().c_str());
            files_.clear();
            throw;
        }
    }
}

std::FILE* open_unlinked(const std::string& path, const char* mode) {
    const int flags = open_flags(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    // O_NOFOLLOW looks at the last component of the path only; links among its directories are
    // still followed.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, mode);
    if (!file) ::close(fd);
    return file;
}
