/*
 * Supplies the window's machine facts: the 64-bit test compares the pointer size with 8 bytes, the
 * probe does nothing, and the description closure ignores its flag and fills fixed asterisk texts
 * with the processor count captured when it was built.
 */
#include "korvex/window/machine_header.h"

#include <string>

namespace korvex::window {

bool Is64BitSystem()
{
    return sizeof(void*) == 8;
}

std::function<void()> MachineProbe()
{
    return [] {};
}

std::function<MachineHeader(bool)> MachineDescription(int processor_count)
{
    return [processor_count](bool) {
        const std::string count = std::to_string(processor_count);
        return MachineHeader{"** (" + count + " cores) , ** MHz",
                             "**-** (**) MHz , **-Channel (**-**-**-**) , ** MByte", "** system", count};
    };
}

}  // namespace korvex::window
