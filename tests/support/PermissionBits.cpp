#include "PermissionBits.h"

#include <cstdint>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

// The two that let root read, write and search past the permission bits.
const unsigned overrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};

bool readCapabilities(__user_cap_header_struct& header, __user_cap_data_struct (&data)[2])
{
    header = {_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool setEffective(bool withOverrides)
{
    __user_cap_header_struct header;
    __user_cap_data_struct data[2];
    if (!readCapabilities(header, data))
    {
        return false;
    }
    for (const unsigned capability : overrides)
    {
        const uint32_t bit = 1u << (capability % 32);
        uint32_t& effective = data[capability / 32].effective;
        effective =
            withOverrides ? (effective | (data[capability / 32].permitted & bit)) : (effective & ~bit);
    }
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

PermissionBits::PermissionBits() : dropped(setEffective(false)) {}

PermissionBits::~PermissionBits()
{
    if (dropped)
    {
        setEffective(true);
    }
}

void PermissionBits::holdInPrograms()
{
    // A program that root starts gets every capability its bounding set still has.
    for (const unsigned capability : overrides)
    {
        prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    }
}
