/*
 * Checks basic Variant behaviour: kind tests, conversion to Integer rounding half to even (2.5
 * gives 2, 3.5 gives 4), the class and text of a Null-to-String cast error, and that copying an
 * array and changing the copy leaves the source unchanged.
 */
#include "script/runtime/Variant.h"

#include <gtest/gtest.h>

TEST(VariantBasics, KindsAndConversions) {
    EXPECT_TRUE(Variant().IsEmpty());
    EXPECT_TRUE(Variant::Null().IsNull());
    EXPECT_EQ(Variant(std::string(40, 'x')).AsString(), std::string(40, 'x'));
    EXPECT_EQ(Variant("abc").AsString(), "abc");
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant(true).AsInteger(), 1);
    try {
        (void)Variant::Null().AsString();
        FAIL();
    } catch (const EVariantTypeCastError& E) {
        EXPECT_STREQ(E.what(), "Could not convert variant of type (Null) into type (String)");
        EXPECT_STREQ(E.ClassName(), "EVariantTypeCastError");
    }
}

TEST(VariantBasics, ArraysAreValues) {
    Variant A = Variant::ArrayOf({1, "two", Variant::ArrayOf({3})});
    Variant B = A;
    B.SetArrayItem(0, 10);
    EXPECT_EQ(A.ArrayItem(0).AsInteger(), 1);
    EXPECT_EQ(B.ArrayItem(0).AsInteger(), 10);
    EXPECT_EQ(A.ArrayHighBound(), 2);
    EXPECT_EQ(A.ArrayItem(2).ArrayItem(0).AsInteger(), 3);
    // Three items give a high bound of 2, so index 3 is out of range.
    EXPECT_THROW(A.ArrayItem(3), EVariantBadIndexError);
}
