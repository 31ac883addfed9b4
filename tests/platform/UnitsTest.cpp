/*
 * Starts and stops tables of units and reads the order of the calls from gTrace, to which starts
 * add a plus and stops a minus. The table is process-wide, so the fixture stops the engine's own
 * before a test and starts it again afterwards. Starting twice or stopping twice must change
 * nothing.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/Units.h"
#include "viewers/KavoriUnits.h"

namespace kavori {
namespace {

std::string gTrace;

// Runs a test against a table of its own: the engine's table is set aside for the while.
class UnitTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        gTrace.clear();
        FinalizeUnitTable();
    }
    void TearDown() override {
        FinalizeUnitTable();
        InitializeKavoriUnits();
    }
};

const TUnitEntry kOrdered[] = {
    {"A", [] { gTrace += "+A"; }, [] { gTrace += "-A"; }},
    {"B", nullptr, [] { gTrace += "-B"; }},
    {"C", [] { gTrace += "+C"; }, nullptr},
};

TEST_F(UnitTableTest, InitialisesInOrderOnceAndFinalisesInReverse) {
    InitializeUnitTable(kOrdered);
    InitializeUnitTable(kOrdered);
    EXPECT_TRUE(UnitTableInitialized());
    FinalizeUnitTable();
    FinalizeUnitTable();
    // B has no start and C no stop, so both are skipped there.
    EXPECT_EQ(gTrace, "+A+C-B-A");
    EXPECT_FALSE(UnitTableInitialized());
}

TEST_F(UnitTableTest, FailedStartUpUndoesTheUnitsAlreadyStarted) {
    const TUnitEntry failing[] = {
        {"A", [] { gTrace += "+A"; }, [] { gTrace += "-A"; }},
        {"B", [] { throw std::runtime_error("B failed"); }, [] { gTrace += "-B"; }},
    };
    EXPECT_THROW(InitializeUnitTable(failing), std::runtime_error);
    // B's own stop does not run, because its start failed.
    EXPECT_EQ(gTrace, "+A-A");
    EXPECT_FALSE(UnitTableInitialized());
}

}  // namespace
}  // namespace kavori
