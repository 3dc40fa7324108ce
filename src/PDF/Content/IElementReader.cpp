/*
 * Supplies defaults for a reader without an image cache: settings are ignored, caching reports
 * off, and the two cached-image calls throw if used anyway.
 */
#include "PDF/Content/IElementReader.h"

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

IElementReader::~IElementReader() = default;

void IElementReader::SetChannelMode(int) {}

bool IElementReader::IsImageCachingOn() const { return false; }

ImageBase* IElementReader::GetCachedImage(Element&) { VQZ_THROW("Not Implemented"); }

ImageBase* IElementReader::GetCachedChildMask(Element&) { VQZ_THROW("Not Implemented"); }

void IElementReader::SetCancelFlag(const volatile bool*) {}

} // namespace PDF
} // namespace vqz
