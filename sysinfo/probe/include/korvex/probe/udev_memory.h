// Memory devices from udev's database. systemd's udev records the SMBIOS memory
// devices as properties of the dmi device (MEMORY_DEVICE_<n>_TYPE, _SIZE,
// _SPEED_MTS, ...) in a file that every user may read, while the tables
// themselves are for root only.
#pragma once

#include "korvex/probe/smbios.h"

#include <string_view>
#include <vector>

namespace korvex::probe {

// The installed devices of a database record ("E:KEY=VALUE" lines), in slot
// order; slots marked MEMORY_DEVICE_<n>_PRESENT=0 are left out, as are records
// without any memory device.
std::vector<MemoryDevice> ParseUdevMemoryDevices(std::string_view record);

}  // namespace korvex::probe
