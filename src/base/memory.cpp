// Checked allocation, checked writes and the block arena of each thread.
#include "base/memory.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/stage_error.h"

// Wraps allocation and stdio writing so that failures end in one place, and runs an arena of
// blocks for each thread. A failure calls its hook if one is set and otherwise throws; if the hook
// returns, the caller gets a null pointer or the short result. arena_alloc cuts objects from the
// current block and chains a new block to the one before, and arena_release goes back along this
// chain to a mark.
std::function<void(std::size_t)> memory_error_hook;
std::function<void(std::size_t)> write_error_hook;
constinit thread_local Arena arena;

namespace {

void* after_failed_allocation(std::size_t size) {
    if (!memory_error_hook) throw OutOfMemory(size);
    memory_error_hook(size);
    return nullptr;
}

// The path of an open file, as the system names its descriptor.
std::string name_of(std::FILE* file) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fileno(file));
    const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    // readlink writes no terminating zero, so the string is built from the returned length.
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string("an open file");
}

void after_failed_write(std::FILE* file, std::size_t written) {
    if (!write_error_hook) throw DiskError(name_of(file));
    write_error_hook(written);
}

// 13 becomes 20 with the low three bits cleared, 16; multiples of 8 stay as they are.
std::size_t round_to_8(std::size_t size) { return (size + 7) & ~std::size_t{7}; }

unsigned char* previous_block(unsigned char* block) {
    unsigned char* link;
    std::memcpy(&link, block, sizeof link);
    return link;
}

unsigned char* block_data(unsigned char* block) { return block + 8; }

}  // namespace

void* m_alloc(std::size_t size) {
    // malloc(0) may return null, which would look like a failure, so one byte is asked for.
    void* block = std::malloc(size ? size : 1);
    return block ? block : after_failed_allocation(size);
}

void* m_realloc(void* block, std::size_t size) {
    if (!block) return m_alloc(size);
    // When realloc fails, the old block is left as it was and still belongs to the caller.
    void* moved = std::realloc(block, size ? size : 1);
    return moved ? moved : after_failed_allocation(size);
}

void* arena_alloc(std::size_t size) {
    size = round_to_8(size);
    if (!arena.current || arena.fill + size > arena_block_data - 1) {
        auto* block = static_cast<unsigned char*>(m_alloc(arena_block_size));
        if (!block) {
            std::fputs("NOT ENOUGH MEMORY!\n", stderr);
            return nullptr;
        }
        // The link to the previous block is stored before current changes; arena_release finds its
        // way back by it.
        std::memcpy(block, &arena.current, sizeof arena.current);
        arena.current = block;
        arena.fill = 0;
        arena.total += arena_block_size;
    }
    void* object = block_data(arena.current) + arena.fill;
    arena.fill += size;
    return object;
}

ArenaMark arena_mark() { return {arena.current, arena.fill}; }

void arena_release(ArenaMark mark) {
    // Marks must be released in reverse order: one whose block is already gone matches nothing,
    // and the loop would free the whole chain.
    while (arena.current && arena.current != mark.block) {
        unsigned char* previous = previous_block(arena.current);
        std::free(arena.current);
        arena.current = previous;
        arena.total -= arena_block_size;
    }
    arena.fill = mark.fill;
}

std::size_t arena_room(std::size_t size) {
    return (arena_block_data - arena.fill) / round_to_8(size ? size : 1);
}

int checked_fprintf(std::FILE* file, const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    int result = std::fputs(buffer, file);
    if (result == EOF) after_failed_write(file, 0);
    return result;
}

std::size_t checked_fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* file) {
    // With size 0, fwrite returns 0, which would be less than count and be taken for a failed
    // write.
    if (size == 0 || count == 0) return 0;
    std::size_t written = std::fwrite(data, size, count, file);
    if (written < count) after_failed_write(file, written);
    return written;
}

ThrowingMemoryHook::ThrowingMemoryHook() : previous_(memory_error_hook) {
    memory_error_hook = [](std::size_t size) { throw OutOfMemory(size); };
}

// Each object puts back the hook it found, so nested ones must end in reverse order.
ThrowingMemoryHook::~ThrowingMemoryHook() { memory_error_hook = previous_; }
