#include "PDF/Render/PDFAGG/PathSource.h"

namespace vqz {
namespace PDF {

void PathSource::Attach(const uint8_t* ops, size_t op_count, const double* points, size_t value_count)
{
    if (!ops)
        op_count = 0;
    if (!points)
        value_count = 0;
    // An odd trailing value is not a point.
    value_count &= ~size_t(1);
    m_op_begin = ops;
    m_op_end = ops + op_count;
    m_pt_begin = points;
    m_pt_end = points + value_count;
    Rewind();
}

void PathSource::Rewind(unsigned)
{
    m_op = m_op_begin;
    m_pt = m_pt_begin;
    m_state = 0;
}

unsigned PathSource::Vertex(double* x, double* y)
{
    switch (m_state) {
    case 1:
    case 2:
        // Second and third point of a cubic curve; three points were checked
        // to be there when the curve started.
        *x = m_pt[0];
        *y = m_pt[1];
        m_pt += 2;
        m_state = m_state == 1 ? 2 : 0;
        return kCurve4;
    case 3:
        *x = m_pt[0] + m_pt[2];
        *y = m_pt[1];
        m_state = 4;
        return kLineTo;
    case 4:
        *x = m_pt[0] + m_pt[2];
        *y = m_pt[1] + m_pt[3];
        m_state = 5;
        return kLineTo;
    case 5:
        *x = m_pt[0];
        *y = m_pt[1] + m_pt[3];
        m_state = 6;
        return kLineTo;
    case 6:
        m_pt += 4;
        m_state = 0;
        return kEndPolyClose;
    default:
        break;
    }

    while (m_op < m_op_end) {
        const uint8_t op = *m_op++;
        switch (op) {
        case 1:
        case 2:
            if (PointsLeft() < 1)
                break;
            *x = m_pt[0];
            *y = m_pt[1];
            m_pt += 2;
            return op == 1 ? kMoveTo : kLineTo;
        case 3:
            // All three points must be there: a curve cut short ends the
            // path rather than reading past the point array.
            if (PointsLeft() < 3)
                break;
            *x = m_pt[0];
            *y = m_pt[1];
            m_pt += 2;
            m_state = 1;
            return kCurve4;
        case 5:
            if (PointsLeft() < 2)
                break;
            *x = m_pt[0];
            *y = m_pt[1];
            m_state = 3;
            return kMoveTo;
        case 6:
            return kEndPolyClose;
        case 7:
            if (PointsLeft() < 1)
                break;
            m_pt += 2;
            continue;
        default:
            break;
        }
        // Unknown operator or data cut short: the path ends here.
        m_op = m_op_end;
        break;
    }
    return kStop;
}

} // namespace PDF
} // namespace vqz
