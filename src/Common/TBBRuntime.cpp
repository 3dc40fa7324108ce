// oneTBB's runtime entry points that the SDK's TBB code calls (the task
// queue's concurrent containers, the parallel image pipeline), defined here
// as forwarders to the installed library, which is opened when one of them is
// first called instead of by the loader at start-up: most runs queue no task
// and decode no image in parallel, and loading the library costs every
// process its mappings, its relocations and the tables its start-up writes.
// The declarations are the library's own; a call the SDK's TBB code starts to
// make that is missing here shows as an undefined symbol when linking.
#include <oneapi/tbb/cache_aligned_allocator.h>
#include <oneapi/tbb/detail/_exception.h>
#include <oneapi/tbb/detail/_pipeline_filters.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_group.h>
#include <oneapi/tbb/tbb_allocator.h>

#include <cstddef>

#include "Common/Exception.h"
#include "Platform/SharedLibrary.h"

namespace {

namespace r1 = tbb::detail::r1;
namespace d0 = tbb::detail::d0;
namespace d1 = tbb::detail::d1;

// The library's routines, looked up by their linkage names.
struct TBBRoutines {
    void (*initialize)(d1::task_group_context&) = nullptr;
    void (*destroy)(d1::task_group_context&) = nullptr;
    void (*parallel_pipeline)(d1::task_group_context&, std::size_t, const d1::filter_node&) = nullptr;
    void (*set_end_of_input)(d1::base_filter&) = nullptr;
    void* (*allocate_memory)(std::size_t) = nullptr;
    void (*deallocate_memory)(void*) = nullptr;
    void* (*cache_aligned_allocate)(std::size_t) = nullptr;
    void (*cache_aligned_deallocate)(void*) = nullptr;
    std::size_t (*cache_line_size)() = nullptr;
    void (*throw_exception)(d0::exception_id) = nullptr;
};

// Opens the library and binds every routine on the first call; throws when
// the library or a routine is missing (and tries again on the next call).
const TBBRoutines& TBB()
{
    static const TBBRoutines routines = [] {
        static vqz::Platform::SharedLibrary lib(FOLIAN_TBB_SONAME);
        TBBRoutines t;
        bool ok = lib.Bind(t.initialize, "_ZN3tbb6detail2r110initializeERNS0_2d118task_group_contextE");
        ok = lib.Bind(t.destroy, "_ZN3tbb6detail2r17destroyERNS0_2d118task_group_contextE") && ok;
        ok = lib.Bind(t.parallel_pipeline,
                      "_ZN3tbb6detail2r117parallel_pipelineERNS0_2d118task_group_contextEmRKNS2_11filter_nodeE") &&
             ok;
        ok = lib.Bind(t.set_end_of_input, "_ZN3tbb6detail2r116set_end_of_inputERNS0_2d111base_filterE") && ok;
        ok = lib.Bind(t.allocate_memory, "_ZN3tbb6detail2r115allocate_memoryEm") && ok;
        ok = lib.Bind(t.deallocate_memory, "_ZN3tbb6detail2r117deallocate_memoryEPv") && ok;
        ok = lib.Bind(t.cache_aligned_allocate, "_ZN3tbb6detail2r122cache_aligned_allocateEm") && ok;
        ok = lib.Bind(t.cache_aligned_deallocate, "_ZN3tbb6detail2r124cache_aligned_deallocateEPv") && ok;
        ok = lib.Bind(t.cache_line_size, "_ZN3tbb6detail2r115cache_line_sizeEv") && ok;
        ok = lib.Bind(t.throw_exception, "_ZN3tbb6detail2r115throw_exceptionENS0_2d012exception_idE") && ok;
        VQZ_CHECK(ok, "Unable to load the task scheduling library (%s)", lib.SoName().c_str());
        return t;
    }();
    return routines;
}

} // namespace

namespace tbb {
namespace detail {
namespace r1 {

void initialize(d1::task_group_context& context) { TBB().initialize(context); }
void destroy(d1::task_group_context& context) { TBB().destroy(context); }
void parallel_pipeline(d1::task_group_context& context, std::size_t tokens, const d1::filter_node& filters)
{
    TBB().parallel_pipeline(context, tokens, filters);
}
void set_end_of_input(d1::base_filter& filter) { TBB().set_end_of_input(filter); }
void* allocate_memory(std::size_t size) { return TBB().allocate_memory(size); }
void deallocate_memory(void* p) { TBB().deallocate_memory(p); }
void* cache_aligned_allocate(std::size_t size) { return TBB().cache_aligned_allocate(size); }
void cache_aligned_deallocate(void* p) { TBB().cache_aligned_deallocate(p); }
std::size_t cache_line_size() { return TBB().cache_line_size(); }
void throw_exception(d0::exception_id id) { TBB().throw_exception(id); }

} // namespace r1
} // namespace detail
} // namespace tbb
