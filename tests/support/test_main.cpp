// The main function of the plain test programs.
#include "support/test_outcome.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return tally::test::run_all_tests();
}
