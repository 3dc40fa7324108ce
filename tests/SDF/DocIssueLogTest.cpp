// The document's issue log: off by default, codes marked, object numbers
// remembered up to a limit.
#include <gtest/gtest.h>

#include "SDF/DocIssueLog.h"
#include "SDF/Indirect.h"
#include "SDF/Null.h"
#include "SDF/SDFDocImpl.h"

namespace vqz::SDF {
namespace {

TEST(DocIssueLog, RecordsOnlyWhileOn) {
    DocImpl doc(nullptr);
    DocIssueLog& log = doc.GetIssueLog();
    log.Mark(12);
    EXPECT_FALSE(log.IsSeen(12));

    log.SetEnabled(true);
    log.Mark(12);
    EXPECT_TRUE(log.IsSeen(12));
    EXPECT_TRUE(log.GetObjNums(12).empty());

    for (int i = 0; i < 12; ++i) {
        Indirect* obj = doc.AddObj(new Null());
        log.Add(2101, obj);
        log.Add(2101, obj);  // a number is kept once
    }
    EXPECT_EQ(log.GetObjNums(2101).size(), DocIssueLog::kMaxObjectsPerCode);
    Null direct;
    log.Add(271, &direct);  // no number: only marked
    EXPECT_TRUE(log.IsSeen(271));
    log.Clear();
    EXPECT_FALSE(log.IsSeen(12));
    EXPECT_EQ(doc.GetRepairLevel(), 0);
}

} // namespace
} // namespace vqz::SDF
