/*
 * Prepares a document's edited fonts for a save. FinalizeFonts first has the marked images
 * compressed, then walks the font dictionary kept under the catalog's private key and passes the
 * fonts to an embedder made by the process-wide factory. The entries that Embed returns are
 * collected and go to FreeOldFonts after the walk, which tells used from unused objects by the
 * mark flags on the document's entries. Last, the private key leaves the catalog.
 */
#include "SDF/Save/FinalizeFonts.h"

#include <atomic>
#include <vector>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/NameIds.h"
#include "SDF/PrivateEntries.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/CompressJBIG2Images.h"
#include "SDF/Save/MarkReferencedVst.h"
#include "SDF/Save/SavePreparation.h"

namespace vqz {
namespace SDF {

namespace {

std::atomic<GeneratedFontEmbedderFactory> g_embedder_factory{nullptr};

void ErasePrivateFontKeys(Obj& font) {
    for (const char* key : kPrivateFontKeys)
        if (font.FindObj(key))
            font.Erase(key);
}

// Frees the entries reachable from `old_fonts` that the document no longer
// reaches from its trailer. When some reachable object cannot be read, what
// it refers to is unknown and nothing is freed.
void FreeOldFonts(DocImpl& doc, const std::vector<Indirect*>& old_fonts) {
    if (old_fonts.empty())
        return;
    // Both passes use the same mark flags, so the entries reached from the old fonts are copied
    // into a list before the trailer pass.
    doc.ClearMarks();
    MarkReferencedVst old_objects(false, nullptr);
    for (Indirect* entry : old_fonts)
        old_objects.Visit(*entry);
    while (old_objects.VisitNext()) {
    }
    std::vector<Indirect*> candidates;
    // The 64-bit counter lets the loop end after UINT32_MAX, where a 32-bit one would wrap to 0.
    for (uint64_t i = 1, n = doc.GetXRefSize(); i < n && i <= UINT32_MAX; ++i)
        if (Indirect* entry = doc.GetObj(static_cast<uint32_t>(i)); entry && entry->IsMarked())
            candidates.push_back(entry);
    const bool complete = MarkReferenced(doc, false, nullptr).empty();
    std::vector<Indirect*> unreferenced;
    for (Indirect* entry : candidates)
        if (!entry->IsMarked())
            unreferenced.push_back(entry);
    // Comes before the early return, so that no marks are left on either path.
    doc.ClearMarks();
    if (!complete)
        return;
    for (Indirect* entry : unreferenced)
        doc.FreeObj(entry);
}

} // namespace

UsedCodes ReadUsedCodes(const Obj& subst) {
    UsedCodes codes;
    for (size_t i = 0, n = subst.Size(); i < n; ++i) {
        const Obj* item = subst.GetAt(i);
        item = item ? item->GetDirectObj() : nullptr;
        if (!item || !item->IsNumber())
            continue;
        const double number = item->GetNumber();
        // Written as a negation so that NaN is skipped too; converting a value outside 0 to 2^64 -
        // 1 would be undefined.
        if (!(number >= 0 && number < 18446744073709551616.0))
            continue;
        const auto key = static_cast<uint64_t>(number);
        const auto byte_count = static_cast<uint8_t>(key >> 32);
        // A count of 0 would shift a 32-bit value by 32 below, which is undefined.
        if (byte_count < 1 || byte_count > 4)
            continue;
        // The code's bytes sit at the top of the low 32 bits: key 0x241420000 has count 2 and
        // bytes 0x41420000, and shifting by 16 gives code 0x4142.
        const auto bytes = static_cast<uint32_t>(key);
        codes[bytes >> ((4 - byte_count) * 8)] = byte_count;
    }
    return codes;
}

GeneratedFontEmbedderFactory SetGeneratedFontEmbedderFactory(GeneratedFontEmbedderFactory factory) {
    return g_embedder_factory.exchange(factory);
}

void FinalizeFonts(DocImpl& doc) {
    CompressJBIG2Images(doc);
    Obj* trailer = doc.GetTrailer();
    Obj* catalog = trailer ? FindCatalog(*trailer) : nullptr;
    Obj* priv = catalog ? catalog->FindObj(kPrivateDictKey) : nullptr;
    if (!priv)
        return;
    // Read before any change, so that dropping the private key alone does not put the catalog into
    // an incremental update.
    const bool catalog_dirty = catalog->IsDirty();
    Obj* fonts = priv->IsDict() ? priv->FindObj(Names::e_Font) : nullptr;
    std::vector<Indirect*> old_fonts;
    if (fonts && fonts->IsDict()) {
        std::unique_ptr<GeneratedFontEmbedder> embedder;
        int32_t index = 0;
        for (auto it = fonts->DictBegin(); it != fonts->DictEnd(); ++it) {
            Obj* font = it->second ? it->second->GetDirectObj() : nullptr;
            if (!font || !font->IsDict())
                continue;
            ErasePrivateFontKeys(*font);
            if (Obj* descendants = font->FindObj(Names::e_DescendantFonts);
                descendants && descendants->IsArray())
                for (size_t i = 0, n = descendants->Size(); i < n; ++i)
                    if (Obj* cid_font = descendants->GetAt(i)->GetDirectObj();
                        cid_font && cid_font->IsDict())
                        ErasePrivateFontKeys(*cid_font);
            Obj* subst = font->FindObj(Names::e__Subst);
            if (!embedder) {
                const GeneratedFontEmbedderFactory factory = g_embedder_factory.load();
                // Without a factory, fonts that have no such entry pass, and the first one that
                // has it fails the save.
                VQZ_CHECK(factory || !subst,
                          "Embedding the fonts generated while editing is not supported yet");
                if (!factory)
                    continue;
                embedder = factory();
            }
            embedder->OpenFont(*it->second);
            if (!subst)
                continue;
            const UsedCodes codes = subst->IsArray() ? ReadUsedCodes(*subst) : UsedCodes();
            // The index advances only for fonts that reach Embed, so skipped fonts leave no gaps.
            if (Indirect* old = embedder->Embed(*it->second, codes, index++))
                old_fonts.push_back(old);
        }
    }
    FreeOldFonts(doc, old_fonts);
    catalog->Erase(kPrivateDictKey);
    if (!catalog_dirty)
        catalog->SetDirty(false);
}

} // namespace SDF
} // namespace vqz
