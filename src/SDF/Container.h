// The common base of dictionaries, arrays and streams.
#pragma once

#include "SDF/Obj.h"

namespace vqz {
namespace SDF {

class Container : public Obj {
public:
    bool IsContainer() const override { return true; }

protected:
    // The checks every insertion makes before taking `value`: not null, and a
    // reference only from this container's own document (a container of no
    // document accepts any). A direct value joins this container's owner.
    // `null_msg` and `doc_msg` are the messages of the two failures;
    // `function` is the caller's __PRETTY_FUNCTION__, qualified only when
    // one is raised.
    void AttachValue(Obj* value, const char* function, const char* null_msg,
                     const char* doc_msg);
};

} // namespace SDF
} // namespace vqz
