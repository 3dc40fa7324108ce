// The one door to fontconfig: the list of installed faces and the choice of
// the installed face that best answers a request, so that no other file
// needs fontconfig's headers.
//
// The configuration is fontconfig's own (FONTCONFIG_FILE when set, else the
// system's fonts.conf), loaded once per process on first use; the library
// itself is opened then too. As the configuration never changes afterwards,
// lists and matches are kept for the process and a repeated request is
// answered from them. Every call is serialised by a lock of this file;
// nothing here throws apart from allocation failures and "Unable to load the
// font configuration library (...)" when the library cannot be opened.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vqz {
namespace FontSupport {

// One installed face as fontconfig describes it.
struct InstalledFace {
    std::string family;  // the first (default-language) family name
    std::string style;   // the first style name ("Bold Italic", "Book", ...)
    std::string file;    // the font file
    int index = 0;       // the face's index within the file
    int weight = 400;    // on the OpenType scale (100 to 1000)
    bool italic = false;  // italic or oblique
    bool fixed_pitch = false;
    bool symbol = false;  // a symbol font (Windows symbol charmap)
    bool outline = true;  // scalable outlines (false for bitmap fonts)
};

// What a match asks for. Fontconfig's configuration adds aliases (metric-
// compatible families for commercial names, the generic families) and
// defaults; family names compare ignoring case and blanks.
struct InstalledFaceQuery {
    std::vector<std::string> families;  // most wanted first; may hold generic names
    // The generic family ("serif", "sans-serif", "monospace") that answers
    // when no installed face is one of `families` or their aliases; "" to
    // take fontconfig's own choice then.
    std::string generic;
    int weight = 400;                   // OpenType scale
    bool italic = false;
    bool fixed_pitch = false;
    bool symbol = false;
    std::string language;  // an RFC 3066 tag ("ja", "zh-tw"), "" for none
    // Characters the face should cover: {first, count} (count 0 is skipped).
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
};

class FontConfigAdapter {
public:
    // Every installed outline face; with a language only the faces that
    // support it, with `symbol_only` only symbol fonts. Sorted by family,
    // then upright before italic, then by nearness of the weight to 400,
    // then by style name.
    static std::vector<InstalledFace> ListFaces(const std::string& language, bool symbol_only);

    // The installed outline face that best answers `query`: a face of one
    // of the families or of their aliases when one is installed, else the
    // best face of the generic family; false when none is installed (or
    // fontconfig cannot start).
    static bool MatchFace(const InstalledFaceQuery& query, InstalledFace& face);
};

} // namespace FontSupport
} // namespace vqz
