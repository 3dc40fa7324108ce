// Geometry of an image on the device: its quadrilateral, its scale and the
// matrix of its pixels.
//
// The image matrix M maps the unit square (the image space of PDF: x to the
// right, y up, the image's top row at y = 1) to device space.
#pragma once

#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace vqz {
namespace PDF {

struct ImagePoint {
    double x = 0;
    double y = 0;
};

// The device corners of the unit square under M: top-left (0, 1), top-right
// (1, 1), bottom-right (1, 0), bottom-left (0, 0).
void GetImageQuad(const Common::Matrix2D& m, ImagePoint quad[4]);

// The bounding box of a quad.
Rect GetQuadBounds(const ImagePoint quad[4]);
// The area of a quad: half the sum of the absolute cross products of its
// triangles (0, 1, 2) and (0, 2, 3). 0 for a quad that degenerates to a line.
double GetQuadArea(const ImagePoint quad[4]);

// 1.5 times the device pixels per image pixel along the axis that is scaled
// most, for an image of w x h samples drawn on `quad` (the order of
// GetImageQuad). An upright quad is measured along the axes, any other one
// by the lengths of its edges.
double GetImageScale(const ImagePoint quad[4], double w, double h);
// The same for the unit square under M, measured without M's translation:
// where an image is placed must not move the rounding of its scale, which
// picks the mip levels (an image drawn at exactly a quarter or an eighth of
// its resolution would otherwise get other levels in another place, or in
// another band of the same page).
double GetImageScale(const Common::Matrix2D& m, double w, double h);

// M for image pixels: (column, row) with rows counted down from the top row
// of a w x h image, to device space.
Common::Matrix2D GetImagePixelMatrix(double w, double h, const Common::Matrix2D& m);

// The vertical extent (max y - min y) of the device unit square mapped
// through the inverse of `m`.
double DeviceUnitExtentY(const Common::Matrix2D& m);

} // namespace PDF
} // namespace vqz
