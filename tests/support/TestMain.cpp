// The main function of every test program: the engine's units start before the first test and
// stop after the last, as they do in the program.
#include <gtest/gtest.h>

#include "KavoriUnits.h"

namespace {

class KavoriUnitsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { kavori::InitializeKavoriUnits(); }
    void TearDown() override { kavori::FinalizeKavoriUnits(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new KavoriUnitsEnvironment);
    return RUN_ALL_TESTS();
}
