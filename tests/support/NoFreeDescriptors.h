#pragma once
// Uses up this process's file descriptors while it lives: the soft limit is lowered to just above
// the descriptors open now and the rest are taken, so the next open, socket or accept fails with
// EMFILE. Release() (or the end of its scope) frees them and puts the limit back.
#include <sys/resource.h>

#include <vector>

class NoFreeDescriptors {
public:
    NoFreeDescriptors();
    ~NoFreeDescriptors() { Release(); }
    NoFreeDescriptors(const NoFreeDescriptors &) = delete;
    NoFreeDescriptors &operator=(const NoFreeDescriptors &) = delete;

    // False when the limit could not be lowered or some descriptor stayed free.
    bool Taken() const { return m_taken; }
    void Release();

private:
    rlimit m_saved{};
    bool m_lowered = false;
    bool m_taken = false;
    std::vector<int> m_fds;
};
