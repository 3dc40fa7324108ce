// Runs a callable when the scope ends, also on an exception: the renderer's
// way to close nested levels (clip levels, reader levels, matrices) on every
// way out.
#pragma once

#include <utility>

namespace vqz {
namespace PDF {

template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : m_f(std::move(f)) {}
    ~ScopeExit()
    {
        if (m_armed)
            m_f();
    }
    void Disarm() { m_armed = false; }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F m_f;
    bool m_armed = true;
};


} // namespace PDF
} // namespace vqz
