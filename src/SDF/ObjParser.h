// The parser that loads a document's objects from its input on demand.
//
// Loading from file offsets and object streams is not available yet: LoadObj
// raises "not supported yet". The document makes one over its input and
// resets it before the input is read again from another place.
#pragma once

#include "SDF/Parser.h"

namespace vqz {
namespace SDF {

class Indirect;

class ObjParser : public Parser {
public:
    ObjParser(DocImpl* doc, Filters::Filter& input) : Parser(doc, input) {}
    // Reads the object of `entry` from its offset or object stream and hands
    // it to the entry.
    virtual void LoadObj(Indirect& entry);
};

} // namespace SDF
} // namespace vqz
