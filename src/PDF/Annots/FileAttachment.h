// File-attachment annotations: a 20 x 20 icon chosen by /Name (graph, push
// pin, paper clip, tag) in /C (white without /C). A missing or unknown name
// draws the push pin.
#pragma once

#include "PDF/Annots/AnnotNames.h"
#include "PDF/Annots/Markup.h"

namespace vqz {
namespace PDF {
namespace Annots {

class FileAttachment : public Markup {
public:
    explicit FileAttachment(SDF::Obj* dict) : Markup(dict) {}

    // /Name looked up in the icon table (unknown names e_Unknown);
    // e_PushPin when /Name is missing.
    FileAttachmentIcon GetIcon() const;
    void RefreshAppearanceImpl() override;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
