// The first step of every save, before anything is written: images marked
// for JBIG2 compression are re-encoded, the fonts the SDK generated while
// editing (listed in the catalog's private dictionary) get their programs
// embedded, and the SDK's private keys are removed so that none of them
// reaches a saved file: the catalog's private dictionary, and in each listed
// font (and its descendant fonts) the keys of kPrivateFontKeys.
//
// Embedding needs the font code, which lives above this layer: it installs a
// GeneratedFontEmbedder factory (SetGeneratedFontEmbedderFactory).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vqz {
namespace SDF {

class DocImpl;
class Indirect;
class Obj;

// Keys the font code keeps in the font dictionaries it generates.
inline constexpr const char* kPrivateFontKeys[] = {"__vqzGlyphWidths", "_vqzGlyphWidths",
                                                   "__vqzScaling"};

// The character codes a generated font has used: the code's bytes as an
// unsigned value (first byte highest) to its byte count (1 to 4). Ascending
// keys put the codes in the order of their byte strings.
using UsedCodes = std::map<uint32_t, uint8_t>;

// Builds the used codes from a font's /_Subst numbers: each, as a 64-bit
// integer, holds the byte count n in bits 32 to 39 and the code's bytes
// left-aligned in the low 32 bits. Numbers with another byte count are
// skipped; a repeated code keeps the byte count of its last occurrence.
UsedCodes ReadUsedCodes(const Obj& subst);

// Embeds the generated fonts of one save (one embedder per save, so that
// its font writer serves every font).
class GeneratedFontEmbedder {
public:
    virtual ~GeneratedFontEmbedder() = default;
    // Opens the listed font `font` and prepares the writer for it; raises
    // "Bad font" when the font code cannot build it.
    virtual void OpenFont(Obj& font) = 0;
    // Makes the font an embedded composite font holding the glyphs of
    // `codes`, named after `index` (0, 1, ... per save). Every reference to
    // the font then reaches the new font; the returned entry holds the old
    // font dictionary (null when nothing was embedded). Freeing what the old
    // dictionary reaches is left to the caller.
    virtual Indirect* Embed(Obj& font, const UsedCodes& codes, int32_t index) = 0;
};

using GeneratedFontEmbedderFactory = std::unique_ptr<GeneratedFontEmbedder> (*)();
// Installs the process-wide factory (null removes it); returns the one it
// replaces.
GeneratedFontEmbedderFactory SetGeneratedFontEmbedderFactory(GeneratedFontEmbedderFactory factory);

// Without an installed embedder, a listed font with /_Subst fails the save
// with "Embedding the fonts generated while editing is not supported yet".
// The old font dictionaries and the objects they reach are freed, except
// what the rest of the document still reaches from its trailer. The catalog
// keeps the dirty state it had.
void FinalizeFonts(DocImpl& doc);

} // namespace SDF
} // namespace vqz
