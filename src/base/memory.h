// Memory and write guards: checked allocation and checked writes that call a
// settable hook on failure, and the block arena from which the algebra and the
// writers take many small short-lived objects and release them all at once.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>

// Called with the amount asked for when m_alloc/m_realloc fail; null is
// returned after it returns.  Without a hook they throw OutOfMemory.
extern std::function<void(std::size_t bytes)> memory_error_hook;
// Called with the number of items actually written when a checked write fails;
// without a hook the write throws DiskError naming the file.
extern std::function<void(std::size_t)> write_error_hook;

void* m_alloc(std::size_t size);
void* m_realloc(void* block, std::size_t size);

// The block arena.  Blocks are 8200 bytes: an 8-byte link to the previous block
// followed by 8192 bytes of data, so every object stays 8-byte aligned.
constexpr std::size_t arena_block_data = 8192;
constexpr std::size_t arena_block_size = arena_block_data + 8;

struct ArenaMark {
    void* block = nullptr;   // the block that was current, or none
    std::size_t fill = 0;    // its fill level in bytes
};

// Every thread has its own arena, so that the squared diagrams calculated on
// several threads at once never share a block; the hooks above are shared
// and are installed before such threads start.
struct Arena {
    unsigned char* current = nullptr;  // newest block (its first 8 bytes link to the previous one)
    std::size_t fill = 0;              // bytes used in the current block's data
    std::size_t total = 0;             // 8200 bytes for every block in the chain
};
extern constinit thread_local Arena arena;

// The next size bytes (rounded up to a multiple of 8); null when no block can be had.
void* arena_alloc(std::size_t size);
ArenaMark arena_mark();
// Frees every block opened after the mark and restores its fill level;
// the empty mark releases the whole arena.
void arena_release(ArenaMark mark);
// How many more objects of this size fit into the current block.
std::size_t arena_room(std::size_t size);

// Formatted write of at most 2047 characters.
int checked_fprintf(std::FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::size_t checked_fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* file);

// While it lives, a failed m_alloc or m_realloc throws OutOfMemory with the
// amount (so that a stage ends through its typed error) instead of calling
// the hook the caller had; that hook comes back however the scope ends.
class ThrowingMemoryHook {
public:
    ThrowingMemoryHook();
    ~ThrowingMemoryHook();
    ThrowingMemoryHook(const ThrowingMemoryHook&) = delete;
    ThrowingMemoryHook& operator=(const ThrowingMemoryHook&) = delete;

private:
    std::function<void(std::size_t)> previous_;
};
