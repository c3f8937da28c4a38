// Every tree the tests run in is built without NDEBUG (NGAUGE_ASSERTS): the
// asserts of the program and the tests run in every test.  This checks it
// in the tree itself, and that a failed assert ends the program with its
// message on stderr, where CTest shows it.

#include <gtest/gtest.h>

#include <cassert>

namespace {

// The assert in a function of its own, called with a value that breaks it:
// the compiler cannot fold the check away, and the message names the test.
void AssertPositive(int nValue) {
    assert(nValue > 0 && "AssertsLive's planted failure");
    (void)nValue;
}

} // namespace

TEST(AssertsLive, NdebugIsNotDefinedInTheTestTrees) {
#ifdef NDEBUG
    ADD_FAILURE() << "this tree is built with NDEBUG: no assert runs in its tests";
#else
    SUCCEED();
#endif
}

TEST(AssertsLive, AFailedAssertEndsTheProgramWithItsMessage) {
    AssertPositive(1);
    EXPECT_DEATH(AssertPositive(-1), "AssertsLive's planted failure");
}
