/*
 * Checks thread pinning and the reading of processor topology. A ThreadPin limits the calling
 * thread to one processor while it lives and puts the earlier set back when destroyed, also
 * refusing a processor out of reach. PlaceOf reads a processor's core and package ids from a
 * folder laid out like the kernel's, here a scratch folder.
 */
#include "korvex/platform/affinity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <system_error>

#include "scratch_dir.h"

namespace korvex::platform {
namespace {

TEST(AffinityTest, PinKeepsTheThreadOnOneProcessorAndPutsItsSetBack)
{
    const std::vector<int> allowed = AllowedProcessors();
    ASSERT_FALSE(allowed.empty());
    // Each allowed processor is pinned in turn; the inner scope destroys the pin before the set is
    // compared again.
    for (const int processor : allowed) {
        {
            const ThreadPin pin(processor);
            EXPECT_EQ(AllowedProcessors(), std::vector<int>{processor});
            EXPECT_EQ(sched_getcpu(), processor);
        }
        EXPECT_EQ(AllowedProcessors(), allowed);
    }
}

TEST(AffinityTest, PinRefusesAProcessorOutOfReach)
{
    const std::vector<int> allowed = AllowedProcessors();
    // -1 and CPU_SETSIZE lie outside what a cpu_set_t holds; CPU_SETSIZE - 1 fits and is tried
    // only while not allowed.
    for (const int processor : {-1, CPU_SETSIZE, CPU_SETSIZE - 1}) {
        if (std::find(allowed.begin(), allowed.end(), processor) != allowed.end()) continue;
        EXPECT_THROW(ThreadPin{processor}, std::system_error) << processor;
        EXPECT_EQ(AllowedProcessors(), allowed) << processor;
    }
}

// The ids come from the kernel's topology files; what it leaves out is unknown.
TEST(AffinityTest, PlaceReadsCoreAndPackageIds)
{
    const testing::ScratchDir sysfs;
    sysfs.Write("cpu3/topology/core_id", "5\n");
    sysfs.Write("cpu3/topology/physical_package_id", "1\n");
    sysfs.Write("cpu4/topology/core_id", "garbage\n");
    const struct {
        int processor;
        int core_id;
        int package_id;
    } cases[] = {{3, 5, 1}, {4, -1, -1}, {9, -1, -1}};
    for (const auto& c : cases) {
        const ProcessorPlace place = PlaceOf(c.processor, sysfs.Path());
        EXPECT_EQ(place.processor, c.processor);
        EXPECT_EQ(place.core_id, c.core_id) << c.processor;
        EXPECT_EQ(place.package_id, c.package_id) << c.processor;
    }
}

}  // namespace
}  // namespace korvex::platform
