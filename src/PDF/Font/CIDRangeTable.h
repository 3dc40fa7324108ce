// Per-CID metrics given by overlapping runs of CIDs, as a CID font's W and W2
// arrays give them: a run either gives one value to every CID from its first
// to its last, or one value each from a list. Where runs overlap, the run
// added first decides.
//
// Runs are added, then Build() cuts them into disjoint segments (each
// pointing at the run that decides it), so that a lookup is one binary search
// and the table's size stays proportional to the runs, whatever CID ranges
// they span.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace vqz {
namespace PDF {
namespace Fnt {

template <class Value>
class CIDRangeTable {
public:
    // CIDs first..last all get `value` (nothing when first > last).
    void AddRange(uint32_t first, uint32_t last, const Value& value) {
        if (first > last)
            return;
        m_runs.push_back(Run{first, last, m_values.size(), true});
        m_values.push_back(value);
    }
    // CIDs first, first + 1, ... get the values in turn (the list is cut
    // where it would pass CID 0xFFFFFFFF).
    void AddList(uint32_t first, const std::vector<Value>& values) {
        if (values.empty())
            return;
        const uint64_t room = uint64_t{0xFFFFFFFFu} - first + 1;
        const size_t count = static_cast<size_t>(std::min<uint64_t>(values.size(), room));
        m_runs.push_back(Run{first, static_cast<uint32_t>(first + (count - 1)), m_values.size(),
                             false});
        m_values.insert(m_values.end(), values.begin(), values.begin() + count);
    }

    // Cuts the runs into segments; call once after the last Add.
    void Build() {
        // Starts and ends (one past the last CID) of every run, by position.
        std::vector<std::pair<uint64_t, size_t>> events;
        events.reserve(m_runs.size() * 2);
        for (size_t i = 0; i < m_runs.size(); ++i) {
            events.emplace_back(m_runs[i].first, i);
            events.emplace_back(uint64_t{m_runs[i].last} + 1, i);
        }
        std::sort(events.begin(), events.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::set<size_t> active;  // runs covering the position, first-added first
        m_segments.clear();
        for (size_t e = 0; e < events.size();) {
            const uint64_t position = events[e].first;
            for (; e < events.size() && events[e].first == position; ++e) {
                const size_t run = events[e].second;
                if (m_runs[run].first == position)
                    active.insert(run);
                else
                    active.erase(run);
            }
            if (active.empty() || e == events.size())
                continue;
            const size_t run = *active.begin();
            const auto first = static_cast<uint32_t>(position);
            const auto last = static_cast<uint32_t>(events[e].first - 1);
            if (!m_segments.empty() && m_segments.back().run == run &&
                uint64_t{m_segments.back().last} + 1 == first)
                m_segments.back().last = last;
            else
                m_segments.push_back(Segment{first, last, run});
        }
    }

    // The value of `cid`, or null when no run covers it.
    const Value* Find(uint32_t cid) const {
        auto it = std::upper_bound(m_segments.begin(), m_segments.end(), cid,
                                   [](uint32_t c, const Segment& s) { return c < s.first; });
        if (it == m_segments.begin())
            return nullptr;
        --it;
        if (cid > it->last)
            return nullptr;
        const Run& run = m_runs[it->run];
        return &m_values[run.offset + (run.constant ? 0 : cid - run.first)];
    }

    // Calls f(value) for the value of every covered CID that a list gives
    // and once for every segment of a range.
    template <class F>
    void ForEachValue(F f) const {
        for (const Segment& segment : m_segments) {
            const Run& run = m_runs[segment.run];
            if (run.constant) {
                f(m_values[run.offset]);
                continue;
            }
            for (uint64_t cid = segment.first; cid <= segment.last; ++cid)
                f(m_values[run.offset + (cid - run.first)]);
        }
    }

private:
    struct Run {
        uint32_t first;
        uint32_t last;
        size_t offset;
        bool constant;
    };
    struct Segment {
        uint32_t first;
        uint32_t last;
        size_t run;
    };

    std::vector<Run> m_runs;
    std::vector<Value> m_values;
    std::vector<Segment> m_segments;
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
