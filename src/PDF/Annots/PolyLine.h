// Polyline and polygon annotations: a path through /Vertices (x0 y0 x1 y1
// ...), open with the line annotation's endings at its first and last
// vertex, or closed.
//
// The polyline is drawn as its two end pieces with their endings (for two
// vertices, the halves from the middle outwards) and the stretch between
// them, which is stroked and never filled. The polygon is one closed path,
// stroked with /C and filled with /IC by the nonzero rule, always written to
// a new appearance stream.
#pragma once

#include <cstdint>

#include "PDF/Annots/Line.h"

namespace vqz {
namespace PDF {
namespace Annots {

class PolyLine : public Line {
public:
    // A dictionary without /Vertices gets /Vertices [0 0].
    explicit PolyLine(SDF::Obj* dict);

    // The numbers of /Vertices halved, rounded down; 0 without the array.
    int32_t GetVertexCount() const;
    // Throws for an index past the last vertex.
    PointD GetVertex(uint32_t index) const;
    // Writes the vertex, padding /Vertices with zeros, and grows /Rect to it.
    void SetVertex(uint32_t index, const PointD& p);

    // Moves the vertices with the rectangle, relative to the rectangles inset
    // by half the border width; nothing without vertices.
    void ChangeRectImpl(const Rect& rect) override;
    // Nothing for fewer than two vertices.
    void RefreshAppearanceImpl() override;

protected:
    // Writes the shape of n (at least two) vertices; the state of /C, /IC,
    // /CA and the border is set.
    virtual void WriteShape(ElementWriterImpl& writer, ElementBuilder& builder, uint32_t n);
    // Whether each refresh writes a new stream rather than the existing one.
    virtual bool NewStreamEachTime() const { return false; }
};

class Polygon : public PolyLine {
public:
    explicit Polygon(SDF::Obj* dict) : PolyLine(dict) {}

protected:
    void WriteShape(ElementWriterImpl& writer, ElementBuilder& builder, uint32_t n) override;
    bool NewStreamEachTime() const override { return true; }
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
