/*
 * Makes a CMap from a name or a stream and stops parent chains that loop or grow too long. The
 * public Create overloads start an empty Chain, and the overload that takes one sends names to
 * CreateNamed and streams to CMapStm. While a CMapStm is being built its entry stays on the Chain,
 * so parents made from inside its constructor are checked against it.
 */
#include "PDF/Font/CMap.h"

#include <cstring>

#include "Filters/Filter.h"
#include "PDF/Font/CMapIdentity.h"
#include "PDF/Font/CMapStm.h"
#include "PDF/Resources.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

// Leaves the chain when the CMap it entered is made (or fails).
class ChainLink {
public:
    // Build one only after Enter has answered false: a refused Enter adds nothing, so Leave would
    // then take out the entry of a CMap still being built.
    explicit ChainLink(CMap::Chain& chain) : m_chain(chain) {}
    ~ChainLink() { m_chain.Leave(); }
    ChainLink(const ChainLink&) = delete;
    ChainLink& operator=(const ChainLink&) = delete;

private:
    CMap::Chain& m_chain;
};

std::unique_ptr<CMap> CreateNamed(const char* name, CMap::Chain& chain) {
    if (std::strcmp(name, "Identity-H") == 0)
        return std::make_unique<CMapIdentity>(true);
    if (std::strcmp(name, "Identity-V") == 0)
        return std::make_unique<CMapIdentity>(false);
    if (chain.Enter(name, nullptr))
        return nullptr;
    ChainLink link(chain);
    try {
        std::unique_ptr<Filters::Filter> program = Resource::GetCMapStream(name);
        if (!program)
            return nullptr;  // the resource document cannot be opened
        // The build is inside the try as well, so a std::exception thrown while parsing also comes
        // out as CMapNotFoundExc.
        return std::make_unique<CMapStm>(name, *program, chain);
    } catch (const std::exception&) {
        throw CMap::CMapNotFoundExc("cmap.get()", __LINE__, "CMap", "vqz::PDF::Fnt::CMap::Create",
                                    "Searching for 'folian.res'. Use Folian::SetResourcesPath()\n"
                                    "to set the correct resource path.",
                                    0);
    }
}

} // namespace

const char* CMap::CMapNotFoundExc::GetTypeName() const { return "CMapNotFoundExc"; }

CMap::~CMap() = default;

bool CMap::Chain::Enter(const std::string& name, const SDF::Obj* stream) {
    if (m_links.size() >= kMaxLength)
        return true;
    for (const Link& link : m_links) {
        // A stream is known by its object, and a name only matches links without a stream, so the
        // empty name that streams are entered under does not make two of them equal.
        const bool same = stream != nullptr ? link.stream == stream
                                            : link.stream == nullptr && link.name == name;
        if (same)
            return true;
    }
    m_links.push_back(Link{name, stream});
    return false;
}

void CMap::Chain::Leave() {
    if (!m_links.empty())
        m_links.pop_back();
}

std::unique_ptr<CMap> CMap::Create(SDF::Obj* obj) {
    Chain chain;
    return Create(obj, chain);
}

std::unique_ptr<CMap> CMap::Create(const char* name) {
    Chain chain;
    return CreateNamed(name, chain);
}

std::unique_ptr<CMap> CMap::Create(SDF::Obj* obj, Chain& chain) {
    obj = obj != nullptr ? obj->GetDirectObj() : nullptr;
    if (obj == nullptr)
        return nullptr;
    if (obj->IsName())
        return CreateNamed(obj->GetName(), chain);
    if (!obj->IsStream())
        return nullptr;
    if (chain.Enter("", obj))
        return nullptr;
    ChainLink link(chain);
    try {
        return std::make_unique<CMapStm>(obj, chain);
    } catch (const Common::Exception&) {
        return nullptr;
    }
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
