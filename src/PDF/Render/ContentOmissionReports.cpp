#include "PDF/Render/ContentOmissionReports.h"

#include "PDF/Content/ElementBuilderImpl.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {

// "5 0 R", or "" for a direct object.
std::string Ref(uint32_t num, uint16_t gen) {
    return num != 0 ? std::to_string(num) + " " + std::to_string(gen) + " R" : std::string();
}

// "pattern 5 0 R", or "a pattern" for a direct object.
std::string Named(const std::string& noun, uint32_t num, uint16_t gen) {
    if (num != 0)
        return noun + " " + Ref(num, gen);
    return (noun.find_first_of("aeiou") == 0 ? "an " : "a ") + noun;
}

std::string Capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// Drawing content that draws itself would never end: it is drawn once,
// as if the inner use were not there.
std::string Describe(const ContentOmission& o) {
    switch (o.kind) {
    case ContentOmission::e_form_draws_itself:
        return Capitalised(Named("form XObject", o.obj_num, o.gen_num)) + " draws itself: the inner drawing is left out";
    case ContentOmission::e_pattern_uses_itself:
        return Capitalised(Named("pattern", o.obj_num, o.gen_num)) +
               " is used inside its own cell: it paints white there";
    case ContentOmission::e_mask_in_own_group:
        return Capitalised(Named("soft mask", o.obj_num, o.gen_num)) +
               " is set inside its own group: it is ignored there";
    case ContentOmission::e_glyph_shows_itself:
        return "A glyph of " + Named("Type 3 font", o.font_num, o.font_gen) +
               (o.obj_num != 0 ? " (procedure " + Ref(o.obj_num, o.gen_num) + ")" : std::string()) +
               " shows itself: the inner glyph is left out";
    case ContentOmission::e_stream_damaged:
        return {};  // DescribeDamage
    case ContentOmission::e_saves_too_deep:
        return "More than " + std::to_string(ElementBuilderImpl::kMaxSavedStates) +
               " graphics states are saved at once (q nested that deep, or q without Q): the oldest saved "
               "states are forgotten, and where a Q would restore one of them the state the content "
               "started with is restored instead";
    }
    return {};
}

// " (object 5)", or "" for a direct object.
std::string ObjectNumber(uint32_t num) {
    return num != 0 ? " (object " + std::to_string(num) + ")" : std::string();
}

// The damaged stream, as a part of the page ("its content stream 2 of 3
// (object 18)"); `annotation` is the annotation whose appearance is read.
std::string DamagedStream(const ContentOmission& o, const SDF::Obj* annotation) {
    switch (o.source) {
    case ContentOmission::e_page_content:
        return "its content stream" +
               (o.count > 0 ? " " + std::to_string(o.index) + " of " + std::to_string(o.count) : std::string()) +
               ObjectNumber(o.obj_num);
    case ContentOmission::e_stream:
        if (annotation)
            return "the appearance stream" + ObjectNumber(o.obj_num) + " of " +
                   Named("annotation", annotation->GetObjNum(), annotation->GetGenNum());
        return "content stream" + ObjectNumber(o.obj_num);
    case ContentOmission::e_form:
        return "form XObject" + ObjectNumber(o.obj_num);
    case ContentOmission::e_soft_mask:
        return "the group" + ObjectNumber(o.obj_num) + " of a soft mask";
    case ContentOmission::e_pattern:
        return "the cell of pattern" + ObjectNumber(o.obj_num);
    case ContentOmission::e_glyph:
        return "the glyph procedure" + ObjectNumber(o.obj_num) + " of " + Named("Type 3 font", o.font_num, o.font_gen);
    }
    return {};
}

// A stream whose data breaks off is drawn as far as it decodes; a decoder
// that goes on past damage gives what it reads of the rest, and data whose
// check value does not match are drawn whole as they decode. One that breaks
// off where the file ends is told as cut short, in the words a check of the
// page before drawing uses, so that a caller telling both tells it once.
std::string DescribeDamage(const ContentOmission& o, const SDF::Obj* annotation) {
    if (o.raw_length > 0)
        return DamagedStream(o, annotation) + " is cut short: the file holds " + std::to_string(o.raw_present) +
               " of its " + std::to_string(o.raw_length) + " bytes";
    const std::string data = std::string(" its ") + (o.filter ? o.filter : "encoded") + " data " +
                             (o.problem ? o.problem : "is damaged");
    const std::string decoded = std::to_string(o.decoded) + " decoded bytes";
    if (o.check_failed)
        return DamagedStream(o, annotation) + " is damaged:" + data + ", so some of its " + decoded +
               " may be wrong; the content is drawn as decoded";
    if (o.ends)
        return DamagedStream(o, annotation) + " breaks off:" + data + ", after " + decoded +
               "; the content before that is drawn";
    return DamagedStream(o, annotation) + " is damaged:" + data + ", after " + decoded +
           "; the rest is decoded as it stands";
}

} // namespace

void ContentOmissionReports::BeginPage(SDF::Obj* page) {
    if (m_doc.Seen(page != nullptr ? page->GetDoc() : nullptr))
        m_told.clear();
    m_saves_told = false;
    m_damaged_told.clear();
}

std::vector<std::string> ContentOmissionReports::Take(const std::vector<ContentOmission>& omissions,
                                                      const SDF::Obj* annotation, const SDF::Obj* appearance) {
    std::vector<std::string> messages;
    for (const ContentOmission& o : omissions) {
        if (o.kind == ContentOmission::e_stream_damaged) {
            if (m_damaged_told.insert({o.obj_num, o.font_num}).second)
                messages.push_back(DescribeDamage(o, annotation));
            continue;
        }
        if (o.kind == ContentOmission::e_saves_too_deep) {
            if (!m_saves_told)
                messages.push_back(Describe(o));
            m_saves_told = true;
            continue;
        }
        // The appearance stream being read drew itself.
        const bool own_appearance = annotation != nullptr && appearance != nullptr &&
                                    o.kind == ContentOmission::e_form_draws_itself && o.obj_num != 0 &&
                                    o.obj_num == appearance->GetObjNum();
        if (own_appearance) {
            // Told once per stream, however many annotations share it.
            if (!m_told.insert({-1, o.obj_num}).second)
                continue;
            messages.push_back("Appearance stream " + Ref(o.obj_num, o.gen_num) + " of " +
                               Named("annotation", annotation->GetObjNum(), annotation->GetGenNum()) +
                               " draws itself: the inner drawing is left out");
            continue;
        }
        if (!m_told.insert({o.kind, o.obj_num}).second)
            continue;
        messages.push_back(Describe(o));
    }
    return messages;
}

} // namespace PDF
} // namespace vqz
