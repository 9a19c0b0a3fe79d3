// Taking nodes from the free list, refilling it from the arena, and the
// width rule that keeps every node large enough for its use.
#include "algebra/node_pool.h"

#include <new>

#include "algebra/calculation_error.h"
#include "algebra/symbolic_state.h"
#include "base/internal_error.h"
#include "base/memory.h"

namespace {

// The thread's pool, found once: every access to the symbolic state from
// another file passes through its initialisation check, and the pool is
// asked for at every node.
constinit thread_local NodePool* thread_pool = nullptr;

NodePool& pool() {
    if (!thread_pool) thread_pool = &symbolic.pool;
    return *thread_pool;
}

void push_free(void* storage) {
    pool().free_list = new (storage) FreeNode{pool().free_list};
}

// One node and as many more as the current arena block still holds.
void refill() {
    void* first = arena_alloc(pool().node_bytes);
    if (!first) throw CalculationError("Not enough memory for polynomial nodes");
    push_free(first);
    ++pool().carved;
    for (std::size_t room = arena_room(pool().node_bytes); room > 0; --room) {
        void* node = arena_alloc(pool().node_bytes);
        if (!node) break;
        push_free(node);
        ++pool().carved;
    }
    pool_report_memory();
}

}  // namespace

void pool_require_width(unsigned words) {
    if (words <= pool().payload_words) return;
    if (pool().alive != 0) internal_error("pool_require_width", "node width grows while nodes are alive");
    pool().free_list = nullptr;
    pool().carved = 0;
    pool().payload_words = words;
    pool().node_bytes = (node_header_bytes + 4 * std::size_t{words} + 7) & ~std::size_t{7};
}

void* pool_take() {
    if (pool().payload_words == 0) internal_error("pool_take", "node width not set");
    if (!pool().free_list) refill();
    FreeNode* node = pool().free_list;
    pool().free_list = node->next;
    ++pool().made;
    ++pool().alive;
    return node;
}

void pool_give_back(void* node) {
    push_free(node);
    --pool().alive;
}

void pool_report_memory() {
    if (pool().memory_observer) pool().memory_observer(arena.total + pool().table_bytes);
}

void pool_reset() {
    pool().free_list = nullptr;
    pool().payload_words = 0;
    pool().node_bytes = 0;
    pool().carved = pool().made = pool().alive = 0;
}

std::size_t pool_free_length() {
    std::size_t length = 0;
    for (FreeNode* node = pool().free_list; node; node = node->next) ++length;
    return length;
}
