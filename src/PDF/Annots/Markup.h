// The base of the annotation kinds that carry an opacity (/CA), an interior
// colour (/IC) and rectangle differences (/RD): square, circle, line, the
// text-markup kinds and the others drawn as markup.
//
// It also holds the steps every generated markup appearance shares: begin
// writing into the existing normal appearance stream (or a new stream of
// the annotation's document), set the common graphics state, and store the
// finished stream as the normal appearance with the rectangle as its
// bounding box.
#pragma once

#include "Common/ColorValue.h"
#include "Common/Rect.h"
#include "PDF/Annots/Annot.h"
#include "PDF/Color/ColorSpace.h"
#include "SDF/Date.h"

namespace vqz {
namespace PDF {

class ElementBuilder;
class ElementBuilderImpl;
class ElementWriterImpl;
class GState;

namespace Annots {

class Markup : public Annot {
public:
    explicit Markup(SDF::Obj* dict) : Annot(dict) {}

    // /CA, 1.0 when absent; a /CA that is not a number throws.
    virtual double GetOpacity() const;
    // /IC: at most four components (a longer array is cut); four zeros when
    // it is missing, not an array or empty.
    ColorValue GetInteriorColor() const;
    // The number of /IC entries; 0 when /IC is not an array.
    int32_t GetInteriorColorCompNum() const;
    // The device space for GetInteriorColorCompNum (1 gray, 3 RGB, else CMYK).
    ColorSpace GetInteriorColorSpace() const;
    // /Rect moved inwards by /RD (left, bottom, right, top), normalised.
    Rect GetInnerRect() const;
    // Makes `rect` the inner rectangle: /Rect grows to contain it when it
    // does not, and /RD is written.
    void SetInnerRect(const Rect& rect);
    // Grows /Rect, keeping the inner rectangle where it was.
    void IncludeRect(const Rect& rect) override;
    // Moves the annotation to `rect`, scaling the inner rectangle with it.
    void ChangeRectImpl(const Rect& rect) override;

    // ---- What a markup annotation carries besides its drawing ----------------
    // The popup window (/Popup); an empty handle when there is none.
    Annot GetPopup() const;
    // Links `popup` both ways (/Popup here, /Parent there); an empty handle
    // removes /Popup.
    void SetPopup(const Annot& popup);
    // The author (/T) and the subject (/Subj); empty when absent.
    UString GetTitle() const;
    void SetTitle(const UString& title);
    UString GetSubject() const;
    void SetSubject(const UString& subject);
    // /CreationDate; all fields 0 when it is missing or not a date.
    Date GetCreationDates() const;
    void SetCreationDates(const Date& date);
    // The annotation this one answers (/IRT); an empty handle when none.
    Annot GetInReplyTo() const;
    // Makes this a reply to `annot` (/IRT); with `group` it is grouped with
    // it instead (/RT /Group). An empty handle removes /IRT and /RT.
    void SetInReplyTo(const Annot& annot, bool group = false);
    // Whether /RT says /Group (a reply, /R, is the default).
    bool IsGroupedWithReply() const;

    // Path helpers shared with the widget appearances.
    // Marks the builder's path complete and visible, stroked and filled as
    // asked.
    static void FinishPath(ElementBuilderImpl& e, bool stroke, bool fill);
    // Starts a new path on the builder: the rectangle from (x1, y1) to
    // (x2, y2) with corners rounded by quarter ellipses of radii rh and rv,
    // from the bottom edge counter-clockwise. The path is not closed.
    static void AppendRoundedRect(ElementBuilder& builder, double x1, double y1, double x2,
                                  double y2, double rh, double rv);

protected:
    // Begins writing the normal appearance: into the existing stream when
    // there is one, else into a new stream of the annotation's document.
    void BeginAppearance(ElementWriterImpl& writer) const;
    // Ends the writer and stores its stream as the normal appearance, a Form
    // XObject whose bounding box is the current /Rect.
    void StoreAppearance(ElementWriterImpl& writer);
    // Line width and dash of the border, /IC as fill colour, /C as stroke
    // colour, /CA as both opacities.
    void SetMarkupState(GState& gs) const;
    // Maps (x, y) from the rectangle `from` onto `to` (both normalised).
    static void MapPoint(const Rect& from, const Rect& to, double& x, double& y);
    // Refuses a rectangle change before anything is written: `to` must be
    // finite, and when points are to be scaled along (`scales`) the old
    // rectangle `from` must have width and height, or the scale factors
    // would not be finite numbers.
    static void CheckRectChange(const Rect& from, const Rect& to, bool scales);
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
