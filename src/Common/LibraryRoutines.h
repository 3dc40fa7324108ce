// Routines of a C library opened on first use instead of linked. LIST is an
// X-macro naming the routines (`LIST(X)` gives `X(name)` for each); the
// library's own header declares them. FOLIAN_LIBRARY_ROUTINES(Table, Getter,
// LIST, soname, what) declares `struct Table`, a pointer per routine with the
// routine's own type, and `const Table& Getter()`, which opens `soname` and
// binds every routine on its first call. When the library or one of its
// routines is missing it throws "Unable to load the <what> library
// (<soname>)", and the next call tries again.
#pragma once

#include "Common/Exception.h"
#include "Platform/SharedLibrary.h"

#define FOLIAN_LIBRARY_ROUTINE_SLOT(name) decltype(&::name) name = nullptr;
#define FOLIAN_LIBRARY_ROUTINE_BIND(name) ok = lib.Bind(table.name, #name) && ok;

#define FOLIAN_LIBRARY_ROUTINES(Table, Getter, LIST, soname, what)                                   \
    struct Table {                                                                                   \
        LIST(FOLIAN_LIBRARY_ROUTINE_SLOT)                                                            \
    };                                                                                               \
    const Table& Getter()                                                                            \
    {                                                                                                \
        static const Table routines = [] {                                                           \
            static ::vqz::Platform::SharedLibrary lib(soname);                                       \
            Table table;                                                                             \
            bool ok = true;                                                                          \
            LIST(FOLIAN_LIBRARY_ROUTINE_BIND)                                                        \
            VQZ_CHECK(ok, "Unable to load the " what " library (%s)", lib.SoName().c_str());          \
            return table;                                                                            \
        }();                                                                                         \
        return routines;                                                                             \
    }
