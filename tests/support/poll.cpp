#include "support/poll.h"

namespace vorn_test {

bool PollUntil(const std::function<bool()> &done, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (done())
            return true;
        if (GetTickCount() - start >= timeoutMs)  // wrap-safe
            return false;
        Sleep(kPollMs);
    }
}

}  // namespace vorn_test
