#include "PDF/Annots/Field.h"

#include <cstring>
#include <set>

#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {
// Longest /Parent chain followed; deeper chains are treated as ending there.
constexpr int kMaxFieldDepth = 1024;
} // namespace

void Field::EraseWidgetAppearances(SDF::Obj*) {
    VQZ_THROW("Erasing widget appearances is not supported yet");
}

Field::Type Field::GetType() const {
    SDF::Obj* ft = acroforms::FindInheritableAttribute(mp_obj, "FT");
    VQZ_CHECK(ft && ft->IsName(), "Required field attribute (/FT) not found");
    const char* name = ft->GetName();
    if (std::strcmp(name, "Btn") == 0) {
        uint32_t flags = 0;
        if (SDF::Obj* ff = acroforms::FindInheritableAttribute(mp_obj, "Ff"); ff && ff->IsNumber()) {
            const double v = ff->GetNumber();
            if (v >= -2147483648.0 && v <= 4294967295.0)
                flags = v < 0 ? static_cast<uint32_t>(static_cast<int32_t>(v))
                              : static_cast<uint32_t>(v);
        }
        if (flags & (1u << 16))
            return e_button;
        if (flags & (1u << 15))
            return e_radio;
        return e_check;
    }
    if (std::strcmp(name, "Tx") == 0)
        return e_text;
    if (std::strcmp(name, "Ch") == 0)
        return e_choice;
    if (std::strcmp(name, "Sig") == 0)
        return e_signature;
    return e_null;
}

namespace acroforms {

SDF::Obj* FindInheritableAttribute(SDF::Obj* field, const char* key) {
    VQZ_CHECK(field && field->IsDict(), "Field is not valid.");
    std::set<const SDF::Obj*> seen;
    SDF::Obj* node = field;
    for (int depth = 0; node && node->IsDict() && depth < kMaxFieldDepth; ++depth) {
        if (!seen.insert(node->GetDirectObj()).second)
            break;
        if (SDF::Obj* value = node->FindObj(key))
            return value;
        node = node->FindObj("Parent");
    }
    return nullptr;
}

} // namespace acroforms
} // namespace PDF
} // namespace vqz
