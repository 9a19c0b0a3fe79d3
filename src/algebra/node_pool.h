// The node pool: fixed-size nodes for monomials and tensor terms, cut from
// the block arena and recycled through one free list.  Releasing the arena
// after a diagram discards them wholesale; pool_reset then forgets them.
#pragma once

#include <cstddef>
#include <functional>

// Every node begins with three pointer-sized header slots (the link and,
// for a tensor term, the two coefficient polynomials; a monomial keeps its
// coefficient and a spare word there) followed by W 32-bit payload words.
constexpr std::size_t node_header_bytes = 3 * sizeof(void*);

// Lookups in the tables of collected terms between two calls of the memory
// observer: a long product may need no new nodes for a long time.
constexpr unsigned pool_lookups_between_reports = 1u << 16;

// A node while it waits on the free list.
struct FreeNode {
    FreeNode* next;
};

struct NodePool {
    FreeNode* free_list = nullptr;
    unsigned payload_words = 0;   // W, the largest of the monomial, spinor and index widths
    std::size_t node_bytes = 0;   // header and payload, rounded up to 8
    // Called with the bytes the algebra holds (the arena's blocks and the
    // tables of collected terms) after every refill from the arena and
    // every so many lookups in those tables: the calculation shows memory
    // use and polls the stop key there.
    std::function<void(std::size_t bytes)> memory_observer;
    std::size_t table_bytes = 0;  // heap bytes of the tables of collected terms alive
    // Counters since the last reset, for the progress panel and the benchmarks.
    std::size_t carved = 0;  // nodes cut from the arena at the current width
    std::size_t made = 0;    // nodes handed out (terms made)
    std::size_t alive = 0;   // nodes handed out and not yet given back (terms left)
};

// Makes nodes wide enough for W payload words.  Growing the width is only
// allowed while no node is alive (free nodes of the old size are dropped);
// a width that fits already changes nothing.
void pool_require_width(unsigned words);

// Raw storage for one node of the current width.  Throws CalculationError
// when the arena cannot grow and the memory hook returned.
void* pool_take();
void pool_give_back(void* node);

// Gives back a whole list linked through next.
template <class Node>
void pool_give_back_list(Node* head) {
    while (head) {
        Node* next = head->next;
        pool_give_back(head);
        head = next;
    }
}

// Calls the memory observer, if any, with the bytes the algebra holds.
void pool_report_memory();

// Forgets every node and the width; call after the arena was released.
void pool_reset();

// Nodes waiting on the free list.
std::size_t pool_free_length();
