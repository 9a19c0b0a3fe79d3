// SmallSet and ByteSet: membership, ranges, the set operations, the printed
// form, and elements outside their range as internal errors (which must end
// the program at once rather than wait for input).
#include "algebra/sets.h"

#include <gtest/gtest.h>

namespace {

TEST(Sets, SmallSetHoldsExactlyItsElements) {
    SmallSet s = setof({0, 3, 15});
    for (int k = 0; k <= 15; ++k) EXPECT_EQ(in_setof(k, s), k == 0 || k == 3 || k == 15) << k;
    EXPECT_EQ(setof({}), SmallSet{});
}

TEST(Sets, ByteSetRangesAndOperations) {
    ByteSet a = setofb({1, -2, 4, 9, 255});
    for (int k = 0; k < 256; ++k) EXPECT_EQ(in_setofb(k, a), (k >= 1 && k <= 4) || k == 9 || k == 255) << k;
    ByteSet b = setofb({4, -2, 10});
    EXPECT_EQ(setofb_union(a, b), setofb({1, -2, 10, 255}));
    EXPECT_EQ(setofb_intersection(a, b), setofb({4, 9}));
    EXPECT_EQ(setofb_difference(a, b), setofb({1, 2, 3, 255}));
    EXPECT_TRUE(setofb_empty(setofb_difference(b, setofb_union(a, b))));
    EXPECT_FALSE(setofb_empty(a));
    EXPECT_FALSE(a == b);
}

TEST(Sets, ByteSetTextListsMembersWithABlankAfterEachGroupOf64) {
    EXPECT_EQ(setofb_text(setofb({})), "    \n");
    EXPECT_EQ(setofb_text(setofb({2, 63, 64, 200})), "2 63  64   200  \n");
}

TEST(Sets, ElementsOutsideTheRangeAreInternalErrors) {
    EXPECT_EXIT(setof({16}), ::testing::ExitedWithCode(13), "setof");
    EXPECT_EXIT(in_setof(-1, SmallSet{}), ::testing::ExitedWithCode(13), "in_setof");
    EXPECT_EXIT(setofb({3, -2, 256}), ::testing::ExitedWithCode(13), "setofb");
    EXPECT_EXIT(in_setofb(256, ByteSet{}), ::testing::ExitedWithCode(13), "in_setofb");
}

}  // namespace
