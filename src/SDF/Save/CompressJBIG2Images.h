// Re-encoding, before a save, of the bilevel images marked for JBIG2
// compression (DocImpl::MarkForJBIG2).
#pragma once

namespace vqz {
namespace SDF {

class DocImpl;

// Encodes the marked images in batches of GetJBIG2PagesPerDict() (at least
// 1) that share one /JBIG2Globals stream, with the threshold clamped to
// 0.4 ... 0.9. Each image keeps its object number and its dictionary
// entries; /Filter becomes /JBIG2Decode and /DecodeParms refers to the
// batch's globals (a batch without glyph-sized shapes has no globals
// stream, and its images no /DecodeParms). Where an alternative encoding was given and its data is
// shorter, the image's number takes that one instead; the other entry is
// freed. Failures never reach the save: a failure while an image is read
// or encoded leaves that batch and all later images as they were; a failure
// while one image is stored leaves that image as it was. The marked lists
// are emptied in every case.
void CompressJBIG2Images(DocImpl& doc);

} // namespace SDF
} // namespace vqz
