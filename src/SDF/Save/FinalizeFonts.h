// The first step of every save, before anything is written: images marked
// for JBIG2 compression are re-encoded, the fonts the SDK generated while
// editing (listed in the catalog's private dictionary) get their programs
// embedded, and the SDK's private keys are removed so that none of them
// reaches a saved file: the catalog's private dictionary, and in each listed
// font (and its descendant fonts) the keys of kPrivateFontKeys.
#pragma once

namespace vqz {
namespace SDF {

class DocImpl;

// Keys the font code keeps in the font dictionaries it generates.
inline constexpr const char* kPrivateFontKeys[] = {"__vqzGlyphWidths", "_vqzGlyphWidths",
                                                   "__vqzScaling"};

// The catalog keeps the dirty state it had. Embedding the program of a
// generated font (a listed font with /_Subst, the codes it used) is not
// supported yet and fails the save.
void FinalizeFonts(DocImpl& doc);

} // namespace SDF
} // namespace vqz
