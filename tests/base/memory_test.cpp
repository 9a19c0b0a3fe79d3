// The block arena's sizes and counters, checked writes and allocation hooks.
#include "base/memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "base/stage_error.h"

namespace {

// Checks the block arena's counters, then the hooks that report failed allocations and writes. The
// arena is one global object, so the fixture empties it before and after a test, and the expected
// totals count from zero. The hooks are global too: a test that installs one sets it back to null
// at its end, or a later test would call a lambda whose captured locals are gone.
class ArenaTest : public ::testing::Test {
protected:
    void SetUp() override { arena_release({}); }
    void TearDown() override { arena_release({}); }
};

// Sizes round up to multiples of 8, so 1 and 3 bytes take 16 together. The total counts whole
// blocks: 8192 bytes for objects plus 8 in front of them.
TEST_F(ArenaTest, OneByteUsesEightAndObjectsStayAligned) {
    auto* a = static_cast<char*>(arena_alloc(1));
    auto* b = static_cast<char*>(arena_alloc(3));
    EXPECT_EQ(b - a, 8);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 8, 0u);
    EXPECT_EQ(arena.fill, 16u);
    EXPECT_EQ(arena.total, 8200u);
}

// Room is 8192 / 8 = 1024, yet a small request that would bring the fill to exactly 8192 goes to a
// new block: after 1023 objects the fill is 8184, and the next one starts block two with a fill of
// 8.
TEST_F(ArenaTest, BlockHoldsOneLessEightByteObjectThanRoomSays) {
    EXPECT_EQ(arena_room(8), 1024u);
    for (int i = 0; i < 1023; ++i) ASSERT_NE(arena_alloc(8), nullptr);
    EXPECT_EQ(arena.fill, 8184u);
    EXPECT_EQ(arena.total, 8200u);
    arena_alloc(8);
    EXPECT_EQ(arena.total, 16400u);
    EXPECT_EQ(arena.fill, 8u);
}

TEST_F(ArenaTest, FullSizeRequestAlwaysOpensAFreshBlock) {
    arena_alloc(8);
    arena_alloc(8192);
    EXPECT_EQ(arena.total, 16400u);
    EXPECT_EQ(arena.fill, 8192u);
    // The block is now full to its last byte, so the next request has to open a third: 3 * 8200 =
    // 24600.
    EXPECT_EQ(arena_room(8), 0u);
    arena_alloc(8192);
    EXPECT_EQ(arena.total, 24600u);
}

TEST_F(ArenaTest, ReleaseToMarkFreesLaterBlocksAndRestoresFill) {
    arena_alloc(24);
    ArenaMark mark = arena_mark();
    // No two of these fit together, nor one behind the first 24 bytes (24 + 8184 = 8208, over
    // 8192), so each opens its own block.
    for (int i = 0; i < 3; ++i) arena_alloc(8184);
    EXPECT_EQ(arena.total, 4 * 8200u);
    arena_release(mark);
    EXPECT_EQ(arena.total, 8200u);
    EXPECT_EQ(arena.fill, 24u);
    // The next object lies past the block's 8 leading bytes and the 24 bytes kept by the mark,
    // which shows that the space is reused from there.
    EXPECT_EQ(arena_alloc(8), static_cast<char*>(mark.block) + 8 + 24);
    arena_release({});
    EXPECT_EQ(arena.total, 0u);
    EXPECT_EQ(arena.current, nullptr);
}

// Without a hook a failed allocation once ended the process with status 0
// and no word; now it is the typed error, with the amount asked for.
TEST(MemoryGuards, FailedAllocationWithoutHookThrowsOutOfMemoryWithTheAmount) {
    memory_error_hook = nullptr;
    // Half the address space is more than malloc can give, so the failure is certain and uses up
    // no memory.
    const std::size_t huge = ~std::size_t{0} / 2;
    try {
        m_alloc(huge);
        FAIL() << "the failed allocation was not reported";
    } catch (const OutOfMemory& error) {
        EXPECT_EQ(error.bytes, huge);
    }
}

TEST(MemoryGuards, FailedAllocationRunsTheHookWithTheAmountAndGivesNull) {
    std::vector<std::size_t> amounts;
    memory_error_hook = [&](std::size_t bytes) { amounts.push_back(bytes); };
    EXPECT_EQ(m_alloc(~std::size_t{0} / 2), nullptr);
    void* block = m_alloc(16);
    // As with realloc, a failure leaves the old block allocated and still owned by the caller,
    // hence the free below.
    EXPECT_EQ(m_realloc(block, ~std::size_t{0} / 4), nullptr);
    EXPECT_EQ(amounts, (std::vector<std::size_t>{~std::size_t{0} / 2, ~std::size_t{0} / 4}));
    std::free(block);
    memory_error_hook = nullptr;
}

TEST(MemoryGuards, TheThrowingHookGivesOutOfMemoryAndPutsTheOldHookBack) {
    int calls = 0;
    memory_error_hook = [&](std::size_t) { ++calls; };
    {
        const ThrowingMemoryHook scope;
        EXPECT_THROW(m_alloc(~std::size_t{0} / 2), OutOfMemory);
    }
    // The scope has ended, so the counting hook is back: this failure gives null and is the only
    // one counted.
    EXPECT_EQ(m_alloc(~std::size_t{0} / 2), nullptr);
    EXPECT_EQ(calls, 1);
    memory_error_hook = nullptr;
}

TEST(WriteGuards, ZeroCountWritesNothingAndNeverCallsTheHook) {
    int calls = 0;
    write_error_hook = [&](std::size_t) { ++calls; };
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Every write to /dev/full fails for lack of space. Without a buffer the error shows in the
    // write call itself, not later at a flush or close.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(checked_fwrite("x", 1, 0, full), 0u);
    EXPECT_EQ(checked_fwrite("x", 0, 5, full), 0u);
    EXPECT_EQ(calls, 0);
    std::fclose(full);
    write_error_hook = nullptr;
}

TEST(WriteGuards, FailedWritesReportToTheHook) {
    // Starts at a value the hook would not report here, so that the 0 below proves it ran.
    std::size_t reported = 99;
    int calls = 0;
    write_error_hook = [&](std::size_t written) { reported = written, ++calls; };
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(checked_fwrite("abcd", 4, 1, full), 0u);
    EXPECT_EQ(reported, 0u);
    checked_fprintf(full, "%d values\n", 3);
    EXPECT_EQ(calls, 2);
    std::fclose(full);
    write_error_hook = nullptr;
}

// Without a hook a failed write once ended the process with status 0; now
// it is the typed error, naming the file.
TEST(WriteGuards, FailedWriteWithoutHookThrowsDiskErrorNamingTheFile) {
    write_error_hook = nullptr;
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    for (bool formatted : {true, false}) {
        try {
            if (formatted) checked_fprintf(full, "lost\n");
            else checked_fwrite("lost", 1, 4, full);
            FAIL() << "the failed write was not reported";
        } catch (const DiskError& error) {
            EXPECT_EQ(error.file, "/dev/full");
        }
    }
    std::fclose(full);
}

}  // namespace
