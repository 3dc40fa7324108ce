// What of a page cannot be read before it is drawn: a page object that is
// missing (the page tree names an object the file does not hold), content
// streams that a damaged file has lost, that are cut short, undecodable or
// not streams, and resources that are missing. A damaged or cut-off file
// shows itself this way: drawn as it is, such a page comes out blank or with
// parts missing and nothing says why. Content that the file leaves out on
// purpose (null, or deleted by an update) is no problem: the page is blank.
//
// The checks read only the page dictionary, its /Contents and /Resources
// entries and the first bytes of each content stream; the content itself
// is interpreted when the page is drawn, and a stream that breaks off
// further on is reported then.
#pragma once

#include <string>
#include <vector>

namespace vqz {
namespace PDF {
class Page;
class PDFDoc;
class RasterizerBase;
} // namespace PDF
} // namespace vqz

namespace imprillo {

struct PageReadability {
    // One phrase per problem, about the page ("its content stream (object
    // 15) is missing"), in the order found.
    std::vector<std::string> problems;
    // Content left out on purpose, one phrase each ("its content stream
    // (object 4) is null"): a null, or an object that the file's own
    // cross-reference table marks free (deleted by an update) or does not
    // name. Such a page is blank, not damaged. Also a stream too short to
    // stand for content (16 bytes at most) that does not decode ("its
    // content stream (object 4) is 9 bytes that do not decode (...)").
    std::vector<std::string> notes;
    // True when the page names content but none of it can be read (or its
    // page object is missing), and none of its annotations draws anything
    // either: drawing it would give a blank page that stands for content the
    // file has lost.
    bool nothing_readable = false;
    // For such a page: why its annotations, if it has any, do not count.
    enum class Annotations {
        e_none,          // it has none
        e_draw_nothing,  // hidden, off the page, optional content off, ... (see PDF/Annots/DrawnAnnot.h)
        e_left_out,      // the options leave them out (--noannots)
    } annotations = Annotations::e_none;
};

// `renderer` is the one that will draw the page: whether its annotations
// are drawn at all, and whether any of them draws something, is its answer.
PageReadability CheckPageReadability(vqz::PDF::PDFDoc& document, const vqz::PDF::Page& page,
                                     vqz::PDF::RasterizerBase& renderer);

} // namespace imprillo
