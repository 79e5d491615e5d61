#pragma once
// A folder's mode bits binding the test as they bind a player, root included: root's licence to
// ignore them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) is switched off for the calling thread while
// an object of this type lives. A user who is not root has no such licence; nothing changes then.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orb::test {

class ModesBind {
public:
    ModesBind() : ok_(Set(false)) {}
    ~ModesBind() { Set(true); }
    ModesBind(const ModesBind&) = delete;
    ModesBind& operator=(const ModesBind&) = delete;
    // False when the licence could not be switched off (the modes may not bind).
    bool ok() const { return ok_; }

    static bool Set(bool override) {
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        if (syscall(SYS_capget, &head, data) != 0) return false;
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            __user_cap_data_struct& d = data[CAP_TO_INDEX(cap)];
            if (override) d.effective |= d.permitted & CAP_TO_MASK(cap);
            else d.effective &= ~CAP_TO_MASK(cap);
        }
        return syscall(SYS_capset, &head, data) == 0;
    }

private:
    bool ok_;
};

}  // namespace orb::test
