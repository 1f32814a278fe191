// Marks a controller record as building its source meshes while the scope lives. Controllers take
// their sources from other controllers, so a chain of source URLs can lead back to a controller
// still being built, or nest without end: such a chain is refused instead of recursed into.
// Renderer thread only.
#pragma once

namespace talvek {
namespace collada {
namespace detail {

class CControllerBuildScope {
public:
    // Source chains nest at most this deep.
    static constexpr unsigned MAX_DEPTH = 64;

    explicit CControllerBuildScope(const void* record)
        : m_record(record), m_outer(s_innermost),
          m_depth(s_innermost ? s_innermost->m_depth + 1 : 1)
    {
        s_innermost = this;
    }
    ~CControllerBuildScope() { s_innermost = m_outer; }
    CControllerBuildScope(const CControllerBuildScope&) = delete;
    CControllerBuildScope& operator=(const CControllerBuildScope&) = delete;

    static bool isBuilding(const void* record)
    {
        for (const CControllerBuildScope* scope = s_innermost; scope; scope = scope->m_outer)
            if (scope->m_record == record)
                return true;
        return false;
    }
    // How many controllers are building their sources now.
    static unsigned depth() { return s_innermost ? s_innermost->m_depth : 0; }

private:
    const void* m_record;
    const CControllerBuildScope* m_outer;
    unsigned m_depth;
    static inline const CControllerBuildScope* s_innermost = nullptr;
};

}  // namespace detail
}  // namespace collada
}  // namespace talvek
