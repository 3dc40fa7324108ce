/*
 * Looks up keys in PDF name and number trees and reads the value an iterator stands on. Find
 * starts an empty visited set and FindImpl recurses with it through /Kids, pushing a path element
 * before each descent and popping it when that child yields nothing. Compare serves both the
 * /Limits test and the leaf scan. Value works from the last path element alone, so the leaf must
 * be on top of the path.
 */
#include "SDF/NTreeNode.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace vqz {
namespace SDF {

// Deepest path followed. Real trees are balanced and a few levels deep; the
// cap keeps a crafted chain of nested /Kids from exhausting the stack.
static constexpr size_t kMaxTreeDepth = 256;

int NTreeNode::Compare(const Obj* key, const Obj* other) {
    // The first argument alone picks the comparison, so both keys must be of one kind; GetNumber
    // on an object that is not a number throws.
    if (key->IsNumber()) {
        double a = key->GetNumber();
        double b = other->GetNumber();
        if (a > b)
            return 1;
        if (a < b)
            return -1;
        return 0;
    }
    size_t la = key->Size();
    size_t lb = other->Size();
    const uint8_t* a = key->GetBuffer();
    const uint8_t* b = other->GetBuffer();
    if (la == 0)
        return lb == 0 ? 0 : -1;
    if (lb == 0)
        return 1;
    // Only the common length is compared, then the lengths decide: "ab" against "abc" agrees for
    // two bytes and gives -1.
    size_t n = std::min(la, lb);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return int(a[i]) - int(b[i]);
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

Obj* NTreeNode::Find(NNTreeIterator& it, Obj* root, Obj* key) {
    // The path is appended to what `it` already holds, so the iterator should come in empty.
    std::set<const Obj*> visited;
    return FindImpl(visited, it, root, key);
}

static Obj* NullAsNone(Obj* value) {
    return value && !value->IsNull() ? value : nullptr;
}

Obj* NTreeNode::FindImpl(std::set<const Obj*>& visited, NNTreeIterator& it, Obj* node,
                         Obj* key) {
    // A node that is not a dictionary has nothing to find (damaged tree).
    if (!node || !node->IsDict() || it.m_pos.size() >= kMaxTreeDepth)
        return nullptr;
    // Nodes stay in the set after backtracking, so a subtree shared by two parents is searched
    // once.
    if (!visited.insert(node).second)
        return nullptr;
    if (key) {
        if (Obj* limits = node->FindObj(Names::e_Limits)) {
            Obj* low = limits->GetAt(0);
            Obj* high = limits->GetAt(1);
            // Both bounds are inclusive: with limits [10 20], keys 10 and 20 are searched, while 9
            // and 21 skip the subtree.
            if (Compare(key, low) < 0 || Compare(high, key) < 0)
                return nullptr;
        }
    }
    Obj* kids = node->FindObj(Names::e_Kids);
    if (!kids) {
        Obj* arr = node->FindObj(it.GetArrayName());
        if (!arr)
            return nullptr;
        size_t sz = arr->Size();
        VQZ_CHECK((sz%2)== 0, "The size of Names array in the NameTree is not an even number");
        if (key) {
            // Keys sit at even indices and each value right after its key, hence the step of two.
            for (size_t i = 0; i < sz; i += 2) {
                if (Compare(key, arr->GetAt(i)) == 0) {
                    it.m_pos.push_back(static_cast<int32_t>(i));
                    it.m_names.push_back(arr);
                    it.m_arr.push_back(true);
                    return NullAsNone(arr->GetAt(i + 1));
                }
            }
            return nullptr;
        }
        if (sz >= 2) {
            it.m_pos.push_back(0);
            it.m_names.push_back(arr);
            it.m_arr.push_back(true);
            return NullAsNone(arr->GetAt(1));
        }
        return nullptr;
    }
    for (size_t i = 0, n = kids->Size(); i < n; ++i) {
        it.m_pos.push_back(static_cast<int32_t>(i));
        it.m_names.push_back(kids);
        it.m_arr.push_back(false);
        if (Obj* found = FindImpl(visited, it, kids->GetAt(i), key))
            return NullAsNone(found);
        it.m_pos.pop_back();
        it.m_names.pop_back();
        it.m_arr.pop_back();
    }
    return nullptr;
}

Obj* NTreeNode::Value(const NNTreeIterator& it) {
    const auto& m_pos = it.m_pos;
    const auto& m_names = it.m_names;
    const auto& m_arr = it.m_arr;
    VQZ_CHECK(!m_pos.empty() && !m_names.empty() && !m_arr.empty() && m_pos.size() == m_names.size() && m_pos.size() == m_arr.size(),
              "Dereferencing NULL NameTreeIterator");
    Obj* names_arr = m_names.back();
    VQZ_CHECK(m_arr.back(), "NameTreeIterator is corrupt");
    // The stored index is the key's, so index + 1 must still lie inside the array.
    VQZ_CHECK(m_pos.back()+1<int(names_arr->Size()), "NameTreeIterator is corrupt");
    return names_arr->GetAt(static_cast<size_t>(m_pos.back() + 1));
}

} // namespace SDF
} // namespace vqz
